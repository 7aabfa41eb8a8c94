/*
 * Tests when a widget passes its enabled state on to its control. A widget bound to its own
 * control mirrors the state, whereas one that borrows its owner's control or falls back on the
 * director's window leaves that control alone. The director has no owner, so the fixture frees it.
 */
#include "widgets/Widget.h"

#include "kernel/Director.h"

#include <QWidget>
#include <gtest/gtest.h>

namespace {

class TTestDirector : public TDirector {
public:
    TTestDirector(QWidget* Window) : TDirector(nullptr, -1) { Form = Window; }

protected:
    void Create(TComponent* Owner, int32_t AIndex) override {
        TDirector::Create(Owner, AIndex);
        Handler = this;
    }
};

// Binds to the control it is given, as a concrete widget picks its frame's control.
class TBoundWidget : public TWidget {
public:
    TBoundWidget(TComponent* Owner, int Index, QWidget* Target)
        : TWidget(Owner, Index), To(Target) {}
    // The control is set before the base class binds, so that Bind finds one and has no need to
    // borrow.
    void Bind() override {
        if (To) SetControl(To);
        TWidget::Bind();
    }

private:
    QWidget* To;
};

// The window comes first because the button and the director are built on it. The destructor body
// frees the director while both still exist.
struct Fixture {
    QWidget window;
    QWidget* button = new QWidget(&window);
    TTestDirector* director = Make<TTestDirector>(&window);
    ~Fixture() { TComponent::Free(director); }
};

} // namespace

TEST(Widget, OwnedControlMirrorsEnabledWhileActive) {
    Fixture f;
    auto* w = Make<TBoundWidget>(f.director, 0, f.button);
    EXPECT_TRUE(w->OwnControl);
    EXPECT_TRUE(f.button->isEnabled());
    w->SetEnabled(false);
    EXPECT_FALSE(f.button->isEnabled());
    w->SetEnabled(true);
    f.director->Activate();
    EXPECT_TRUE(w->Active);
    EXPECT_TRUE(f.button->isEnabled());
    f.director->Deactivate();
    // The widget itself is still enabled; being inactive is enough to disable its control.
    EXPECT_FALSE(f.button->isEnabled());
}

TEST(Widget, BorrowedControlAndWindowAreNeverMirrored) {
    Fixture f;
    auto* outer = Make<TBoundWidget>(f.director, 0, f.button);
    // No target, so it takes over its owner's button as a borrowed control.
    auto* inner = Make<TBoundWidget>(outer, -1, nullptr);
    EXPECT_EQ(inner->Control, f.button);
    EXPECT_FALSE(inner->OwnControl);
    inner->SetEnabled(false);
    EXPECT_TRUE(f.button->isEnabled());

    // No owner widget with a control either, so the director's Form is used.
    auto* top = Make<TBoundWidget>(f.director, 0, nullptr);
    EXPECT_EQ(top->Control, &f.window);
    EXPECT_FALSE(top->OwnControl);
    top->SetEnabled(false);
    EXPECT_TRUE(f.window.isEnabled());
}
