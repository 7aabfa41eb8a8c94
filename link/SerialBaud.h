#pragma once
// Baud rates through termios2 with BOTHER, so that rates without a B constant (1250000) work.
// Kept apart because the kernel's termios2 header cannot share a unit with <termios.h>.

bool SetSerialBaud(int Handle, int Baud);
// The output rate the driver holds, or -1.
int GetSerialBaud(int Handle);
