#pragma once
// The frames of the main window: panels designed once and placed several times. Each frame is a
// panel of its designed size named after its place; its controls are laid out inside it.

#include "widgets/Controls.h"

class TFrame : public TPanel {
    Q_OBJECT
public:
    TFrame(QWidget* Owner, int Width, int Height);
};

class TFrameButtons : public TFrame {
    Q_OBJECT
public:
    explicit TFrameButtons(QWidget* Owner) : TFrame(Owner, 115, 24) {}
};

class TFrameChannel : public TFrame {
    Q_OBJECT
public:
    explicit TFrameChannel(QWidget* Owner) : TFrame(Owner, 136, 112) {}
};

class TFrameCursor : public TFrame {
    Q_OBJECT
public:
    explicit TFrameCursor(QWidget* Owner) : TFrame(Owner, 172, 110) {}
};

class TFrameTimeBase : public TFrame {
    Q_OBJECT
public:
    explicit TFrameTimeBase(QWidget* Owner) : TFrame(Owner, 172, 110) {}
};

class TFrameTrigger : public TFrame {
    Q_OBJECT
public:
    explicit TFrameTrigger(QWidget* Owner) : TFrame(Owner, 172, 224) {}
};

class TFrameBand : public TFrame {
    Q_OBJECT
public:
    explicit TFrameBand(QWidget* Owner) : TFrame(Owner, 172, 98) {}
};

class TFrameCapture : public TFrame {
    Q_OBJECT
public:
    explicit TFrameCapture(QWidget* Owner) : TFrame(Owner, 172, 110) {}
};

class TFrameWave : public TFrame {
    Q_OBJECT
public:
    explicit TFrameWave(QWidget* Owner) : TFrame(Owner, 174, 224) {}
};
