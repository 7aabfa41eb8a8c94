#include "kernel/Thread.h"

#include <cstring>
#include <stdexcept>
#include <string>

TThread::TThread(std::function<void()> Body_, bool Suspended, std::size_t StackSize_)
    : Body(std::move(Body_)), StackSize(StackSize_) {
    if (!Suspended) Resume();
}

TThread::~TThread() {
    Terminate();
    WaitFor();
}

void TThread::Resume() {
    if (Running) return;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, StackSize);
    const int rc = pthread_create(&Handle, &attr, &TThread::Entry, this);
    pthread_attr_destroy(&attr);
    if (rc != 0) throw std::runtime_error(std::string("pthread_create: ") + std::strerror(rc));
    Running = true;
}

void TThread::WaitFor() {
    if (!Running || Joined) return;
    pthread_join(Handle, nullptr);
    Joined = true;
}

bool TThread::IsCurrent() const { return Running && pthread_equal(Handle, pthread_self()); }

void* TThread::Entry(void* Self) {
    // An exception must not leave a thread function; bodies catch their own, this is the fence.
    try {
        static_cast<TThread*>(Self)->Body();
    } catch (...) {
    }
    return nullptr;
}
