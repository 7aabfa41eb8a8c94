/*
 * Drives a serial device through a non-blocking descriptor, with poll doing the waiting. Write and
 * Receive watch the wake descriptor beside the port, so another thread can end a wait. Outcomes go
 * to one shared error code, which Receive sets even when it returns bytes. Line errors are found
 * by comparing the driver's counters with those saved at the last check.
 */
#include "link/SerialPort.h"

#include "link/SerialBaud.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

int TSerialPort::FromErrno(int Errno) const {
    switch (Errno) {
    // A closed port holds descriptor -1, on which system calls fail with EBADF; that is how
    // BytesWaiting comes to report seNotOpen.
    case EBADF:
        return seNotOpen;
    case EAGAIN:
        return seTimeOut;
    default:
        return Errno;
    }
}

bool TSerialPort::Open(const std::string& Name, int Baud, bool HardwareFlow) {
    Close();
    const int fd = ::open(Name.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        SetError(FromErrno(errno));
        return false;
    }
    termios tio{};
    bool ok = ioctl(fd, TIOCEXCL) == 0 && tcgetattr(fd, &tio) == 0;
    if (ok) {
        cfmakeraw(&tio);
        // CLOCAL ignores the modem control lines, so a cable without carrier detect still works;
        // CREAD turns the receiver on.
        tio.c_cflag |= CLOCAL | CREAD | CS8;
        tio.c_cflag &= ~static_cast<tcflag_t>(PARENB | CSTOPB);
        tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
        if (HardwareFlow)
            tio.c_cflag |= CRTSCTS;
        else
            tio.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
        tio.c_cc[VMIN] = 0;
        tio.c_cc[VTIME] = 0;
        ok = tcsetattr(fd, TCSANOW, &tio) == 0 && SetSerialBaud(fd, Baud);
    }
    if (!ok) {
        SetError(FromErrno(errno));
        ::close(fd);
        return false;
    }
    // Bytes queued before the settings took effect are dropped, so they cannot pass for a reply.
    tcflush(fd, TCIOFLUSH);
    serial_icounter_struct counts{};
    // Drivers without these counters fail the call, and line error checks are then skipped. The
    // saved values keep errors from before this open out of later checks.
    Counters = ioctl(fd, TIOCGICOUNT, &counts) == 0;
    Frames = counts.frame;
    Overruns = counts.overrun;
    Parities = counts.parity;
    BufferOverruns = counts.buf_overrun;
    SetError(seNone);
    // The descriptor is published last, so other threads see the port open only once it is
    // configured.
    Fd.store(fd, std::memory_order_release);
    return true;
}

void TSerialPort::Close() {
    // The exchange gives the descriptor to one caller only, so two concurrent calls cannot close
    // it twice.
    const int fd = Fd.exchange(-1, std::memory_order_acq_rel);
    if (fd < 0) return;
    // The claim is ours only while we hold the port: with another holder left (the far side of
    // a terminal pair, a modem manager) the flag would outlive us and shut every user out.
    ioctl(fd, TIOCNXCL);
    ::close(fd);
}

void TSerialPort::CheckLineErrors() {
    serial_icounter_struct counts{};
    if (!Counters || ioctl(Fd.load(std::memory_order_acquire), TIOCGICOUNT, &counts) != 0) return;
    if (counts.frame != Frames)
        SetError(seFraming);
    else if (counts.overrun != Overruns)
        SetError(seOverrun);
    else if (counts.buf_overrun != BufferOverruns)
        SetError(seRxOverflow);
    else if (counts.parity != Parities)
        SetError(seParity);
    // Every saved count moves on, though one code at most was set: if framing and parity errors
    // both rose, seFraming is reported and the parity rise is not reported later.
    Frames = counts.frame;
    Overruns = counts.overrun;
    Parities = counts.parity;
    BufferOverruns = counts.buf_overrun;
}

int TSerialPort::Write(const char* Bytes, std::size_t Len, int Timeout) {
    using Clock = std::chrono::steady_clock;
    // One deadline covers the whole text, however many partial writes it takes. With Timeout 0 the
    // port still gets one attempt before seTxFull.
    const auto deadline = Clock::now() + std::chrono::milliseconds(Timeout);
    const int fd = Fd.load(std::memory_order_acquire);
    if (fd < 0) {
        SetError(seNotOpen);
        return seNotOpen;
    }
    std::size_t done = 0;
    while (done < Len) {
        const ssize_t n = ::write(fd, Bytes + done, Len - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR) {
            SetError(FromErrno(errno));
            return LastError();
        }
        const auto now = Clock::now();
        if (now >= deadline) {
            SetError(seTxFull);
            return seTxFull;
        }
        // Rounding up turns a remaining 0.4 ms into 1; rounded down to 0, poll would return at
        // once and the loop would spin until the deadline.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
        pollfd fds[2] = {{fd, POLLOUT, 0}, {WakeFd.Handle(), POLLIN, 0}};
        if (poll(fds, 2, static_cast<int>(left.count())) < 0 && errno != EINTR) {
            SetError(FromErrno(errno));
            return LastError();
        }
        // A wake ends the write as seNotOpen, even if part of the text has already gone out.
        if (fds[1].revents) {
            SetError(seNotOpen);
            return seNotOpen;
        }
        if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) {
            SetError(seHangUp);
            return seHangUp;
        }
    }
    return seNone;
}

int TSerialPort::BytesWaiting() {
    int n = 0;
    if (ioctl(Fd.load(std::memory_order_acquire), FIONREAD, &n) != 0) {
        SetError(FromErrno(errno));
        return 0;
    }
    return n;
}

int TSerialPort::Receive(char* Buffer, int Max, int Wait) {
    const int fd = Fd.load(std::memory_order_acquire);
    if (fd < 0) {
        SetError(seNotOpen);
        return 0;
    }
    pollfd fds[2] = {{fd, POLLIN, 0}, {WakeFd.Handle(), POLLIN, 0}};
    const int rc = poll(fds, 2, Wait);
    if (rc < 0) {
        SetError(errno == EINTR ? seTimeOut : FromErrno(errno));
        return 0;
    }
    // A wake looks like a timeout to the caller, and bytes that have arrived stay in the driver
    // for a later call.
    if (rc == 0 || fds[1].revents) {
        SetError(seTimeOut);
        return 0;
    }
    if (fds[0].revents & POLLNVAL) {
        SetError(seNotOpen);
        return 0;
    }
    const ssize_t n = ::read(fd, Buffer, static_cast<std::size_t>(Max));
    if (n > 0) {
        // The code is cleared before the counters are checked, so a line error remains in
        // LastError although the bytes are returned.
        SetError(seNone);
        CheckLineErrors();
        return static_cast<int>(n);
    }
    // Readable with nothing to read is a hang-up (the far end has gone).
    SetError(n == 0 ? seHangUp : errno == EAGAIN ? seTimeOut : FromErrno(errno));
    // With a hang-up or error flagged, poll would keep returning at once; reporting a timeout
    // would leave the caller retrying without end.
    if (n < 0 && errno == EAGAIN && (fds[0].revents & (POLLHUP | POLLERR))) SetError(seHangUp);
    return 0;
}
