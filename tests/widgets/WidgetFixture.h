#pragma once
// Widget test fixtures: a shown top-level window whose mouse input goes through its QWindow, the
// way the platform delivers it (implicit grab, double-click events, context menu on a right
// press), a root director on it that records what reaches it, and widgets bound to a given control.

#include "kernel/Director.h"

#include <QTest>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

struct TShownWindow {
    QWidget Top;

    TShownWindow() {
        Top.resize(300, 200);
        Top.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&Top));
    }
    QWindow* Window() { return Top.windowHandle(); }
    QPoint At(QWidget* Control, int X = 5, int Y = 5) { return Control->mapTo(&Top, QPoint(X, Y)); }
    void Click(QWidget* Control, Qt::MouseButton Button = Qt::LeftButton) {
        QTest::mouseClick(Window(), Button, {}, At(Control));
    }
};

class TFormDirector : public TDirector {
public:
    explicit TFormDirector(QWidget* Window) : TDirector(nullptr, -1) { Form = Window; }

    std::vector<std::pair<TActor*, TActorEvent>> Received;
    // Called with each event once the director has dispatched it; it may free the sender.
    std::function<void(TActor*, TActorEvent)> OnEvent;

    int Count(const TActor* Sender, TActorEvent Event) const {
        int n = 0;
        for (const auto& [sender, event] : Received)
            n += sender == Sender && event == Event;
        return n;
    }
    void Update(TActor* Sender, TActorEvent Event) override {
        Received.emplace_back(Sender, Event);
        TDirector::Update(Sender, Event);
        if (OnEvent) OnEvent(Sender, Event);
    }

protected:
    void Create(TComponent* Owner, int32_t AIndex) override {
        TDirector::Create(Owner, AIndex);
        Handler = this;
    }
};

// W bound to the control it is given, as a concrete widget picks its frame's control.
template <class W> class TBound : public W {
public:
    TBound(TComponent* Owner, int AIndex, QWidget* Target) : W(Owner, AIndex), To(Target) {}
    void Bind() override {
        if (To) this->SetControl(To);
        W::Bind();
    }

private:
    QWidget* To;
};
