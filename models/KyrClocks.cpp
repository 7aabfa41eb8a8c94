#include "models/KyrClocks.h"

TKyrClocks::TKyrClocks(TComponent* Owner, int32_t) : TComponent(Owner) {}
