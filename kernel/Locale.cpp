/*
 * Swaps the current number format's separators for this object's pair; a second Apply before
 * Restore would overwrite the saved ones with that pair.
 */
#include "kernel/Locale.h"

#include "kernel/Number.h"

TLocale::TLocale(TComponent* Owner) : TComponent(Owner) {
    Apply();
    Restore();
}

void TLocale::Apply() {
    TNumberFormat& format = CurrentNumberFormat();
    SavedDecimal = format.Decimal;
    SavedThousand = format.Thousand;
    format.Decimal = Decimal;
    format.Thousand = Thousand;
}

void TLocale::Restore() {
    TNumberFormat& format = CurrentNumberFormat();
    format.Decimal = SavedDecimal;
    format.Thousand = SavedThousand;
}
