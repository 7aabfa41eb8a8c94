// The idle hook and the idle clock on the real Qt loop (offscreen platform). The suite also runs
// with QT_NO_GLIB set, on Qt's own dispatcher.
#include "app/QtApplication.h"

#include "kernel/Clock.h"
#include "kernel/Idle.h"
#include "support/TestDirector.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace {

// Keeps one posted event pending at all times.
class TPoster : public QObject {
public:
    int Delivered = 0;
    bool Repost = true;
    bool event(QEvent* Event) override {
        if (Event->type() != QEvent::User) return QObject::event(Event);
        ++Delivered;
        if (Repost) QCoreApplication::postEvent(this, new QEvent(QEvent::User));
        return true;
    }
};

// Writes down the clock's Count on every tick that reaches it.
class TTickLog : public TActor {
public:
    using TActor::TActor;
    TClock* Clock = nullptr;
    std::vector<int32_t> Counts;
    void Update(TActor* Sender, TActorEvent Event) override {
        if (Sender == Clock && Event == evReset) Clock->Subscribe(this, true);
        TActor::Update(Sender, Event);
        if (Sender == Clock && Event == Clock->Kind) Counts.push_back(Clock->Count);
    }
};

struct QtIdleLoop : ::testing::Test {
    TQtApplication Seam{nullptr};
    TTestDirector* D = Make<TTestDirector>(nullptr, 0);
    TIdleClock* Clock = nullptr;
    TTickLog* Log = nullptr;

    QtIdleLoop() {
        Make<TIdle>(D, 0)->SetEnabled(true);
        Clock = Make<TIdleClock>(D, 0);
        Clock->SetInterval(5);
        Log = Make<TTickLog>(D, 0);
        Log->Clock = Clock;
        D->Activate();
        RecordProperty("dispatcher",
                       QAbstractEventDispatcher::instance()->metaObject()->className());
    }
    ~QtIdleLoop() override { TComponent::Free(D); }

    static void RunFor(int Milliseconds) {
        QEventLoop loop;
        QTimer::singleShot(Milliseconds, &loop, &QEventLoop::quit);
        loop.exec();
    }
};

} // namespace

TEST_F(QtIdleLoop, DispatcherIsTheOneAsked) {
    const bool glib = QByteArray(QAbstractEventDispatcher::instance()->metaObject()->className())
                          .contains("Glib");
    EXPECT_EQ(glib, qEnvironmentVariableIsEmpty("QT_NO_GLIB"));
}

TEST_F(QtIdleLoop, BusyLoopGivesNoIdleTicks) {
    // A zero-time timer doing work, then posted events always pending.
    QTimer work;
    int rounds = 0;
    QObject::connect(&work, &QTimer::timeout, [&] { ++rounds; });
    work.start(0);
    RunFor(200);
    work.stop();
    EXPECT_GT(rounds, 40);
    EXPECT_EQ(Clock->Count, 0);

    TPoster poster;
    QCoreApplication::postEvent(&poster, new QEvent(QEvent::User));
    RunFor(200);
    poster.Repost = false;
    EXPECT_GT(poster.Delivered, 40);
    EXPECT_EQ(Clock->Count, 0);

    // Once the load is gone the clock goes on.
    RunFor(100);
    EXPECT_GT(Clock->Count, 0);
}

TEST_F(QtIdleLoop, IdleLoopTicksAtTheClocksRate) {
    RunFor(500);
    // 100 timer intervals; a loaded test machine may lose some.
    EXPECT_GE(Clock->Count, 50);
    EXPECT_LE(Clock->Count, 101);
    EXPECT_EQ(static_cast<int>(Log->Counts.size()), Clock->Count) << "every tick signals";
}

TEST_F(QtIdleLoop, StallIsCaughtUpInOneTick) {
    Clock->RealTime = true;
    Clock->ResetTime();
    RunFor(50);
    const size_t before = Log->Counts.size();
    ASSERT_GT(before, 0u);
    QTimer::singleShot(0, [] { std::this_thread::sleep_for(std::chrono::milliseconds(100)); });
    RunFor(150);
    ASSERT_GT(Log->Counts.size(), before + 1);
    const int32_t jump = Log->Counts[before] - Log->Counts[before - 1];
    EXPECT_GE(jump, 19) << "about 20 intervals in one tick";
    EXPECT_LE(jump, 40);
}
