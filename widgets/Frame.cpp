#include "widgets/Frame.h"

TFrame::TFrame(QWidget* Owner, int Width, int Height) : TPanel(Owner) {
    resize(Width, Height);
}
