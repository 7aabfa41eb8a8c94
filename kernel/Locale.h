#pragma once
// Switches the number separators that the program's formatter uses on this thread, for the span
// of reading or writing data files, so that data files look the same in every locale.

#include "kernel/Component.h"

class TLocale : public TComponent {
public:
    // Applies and restores once, so that the saved separators hold the current ones.
    explicit TLocale(TComponent* Owner = nullptr);

    void SetDecimal(char C) { Decimal = C; }
    void SetThousand(char C) { Thousand = C; }
    // Saves the current separators and installs Decimal and Thousand; not nested.
    void Apply();
    // Puts the separators saved by Apply back.
    void Restore();

    char SavedDecimal = '.';
    char SavedThousand = ',';
    char Decimal = '.';
    char Thousand = ',';
};
