/*
 * Base defaults: the model index is unused and every mode request yields 0.
 */
#include "models/KyrClocks.h"

TKyrClocks::TKyrClocks(TComponent* Owner, int32_t) : TComponent(Owner) {}

int32_t TKyrClocks::GetModeAt(int32_t, int32_t) const {
    return 0;
}
