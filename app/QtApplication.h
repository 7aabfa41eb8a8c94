#pragma once
// The kernel's application seam on Qt: idle passes from the event dispatcher's aboutToBlock,
// timers on QTimer, the application's active state and the main window's minimised state.

#include "kernel/ApplicationSeam.h"

#include <QObject>

class QWidget;

class TQtApplication : public QObject, public TApplicationSeam {
    Q_OBJECT
public:
    // Window: the window whose minimising is reported.
    explicit TQtApplication(QWidget* Window);
    ~TQtApplication() override;

    void SetIdleHandler(TIdleHandler Handler) override;
    void SetApplicationHandlers(TApplicationHandlers Handlers) override;
    bool IsApplicationActive() const override;
    std::unique_ptr<TApplicationTimer> CreateTimer(std::function<void()> OnTick) override;
    int64_t NowMicroseconds() const override;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void AboutToBlock();
    void StateChanged(Qt::ApplicationState State);

    QWidget* Window;
    TIdleHandler Idle;
    TApplicationHandlers Handlers;
    bool InIdle = false;
    bool Minimized = false;
    int64_t EpochAtStart;
    QMetaObject::Connection IdleConnection;
};

// Runs a GUI-side handler so that no exception leaves the event loop; failures are reported.
void RunGuarded(const char* Where, const std::function<void()>& Handler);
