/*
 * Copies one frame's scale settings into another, sharing the time and channel objects by pointer.
 */
#include "acquisition/KyrFrame.h"

#include "acquisition/KyrAssign.h"

void TKyrFrame::Assign(const TComponent* Source) {
    auto* frame = dynamic_cast<const TKyrFrame*>(Source);
    if (!frame) KyrAssignError(Source);
    Time = frame->Time;
    Factor = frame->Factor;
    Offset = frame->Offset;
    Channel = frame->Channel;
}
