/*
 * Sets and reads a terminal's baud rate as a plain number through the kernel's termios2 calls.
 */
#include "link/SerialBaud.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

bool SetSerialBaud(int Handle, int Baud) {
    struct termios2 tio {};
    if (Baud <= 0 || ioctl(Handle, TCGETS2, &tio) != 0) return false;
    // Both directions' rate bits are cleared first, since leftover bits would mix with BOTHER and
    // select another rate.
    tio.c_cflag &= ~static_cast<tcflag_t>(CBAUD | (CBAUD << IBSHIFT));
    tio.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
    tio.c_ispeed = static_cast<speed_t>(Baud);
    tio.c_ospeed = static_cast<speed_t>(Baud);
    return ioctl(Handle, TCSETS2, &tio) == 0;
}

int GetSerialBaud(int Handle) {
    struct termios2 tio {};
    if (ioctl(Handle, TCGETS2, &tio) != 0) return -1;
    return static_cast<int>(tio.c_ospeed);
}
