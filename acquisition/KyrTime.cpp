/*
 * Copies count and stamp between time objects; other sources, null included, go to KyrAssignError.
 */
#include "acquisition/KyrTime.h"

#include "acquisition/KyrAssign.h"

void TKyrTime::Assign(const TComponent* Source) {
    auto* time = dynamic_cast<const TKyrTime*>(Source);
    if (!time) KyrAssignError(Source);
    Count = time->Count;
    Stamp = time->Stamp;
}
