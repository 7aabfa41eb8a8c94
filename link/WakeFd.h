#pragma once
// An eventfd that, once raised, makes every poll that includes it return at once; it is how a
// close or an abort wakes a thread blocked on a descriptor.

class TWakeFd {
public:
    TWakeFd();
    TWakeFd(const TWakeFd&) = delete;
    TWakeFd& operator=(const TWakeFd&) = delete;
    ~TWakeFd();
    void Raise();
    void Lower();
    int Handle() const { return Fd; }

private:
    int Fd;
};
