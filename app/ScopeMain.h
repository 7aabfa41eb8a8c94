#pragma once
// The running instrument: created by POWER, freed when POWER is released.

#include "kernel/Component.h"

class TFormQel;

class TScope : public TComponent {
public:
    explicit TScope(TFormQel* AForm) : Form(AForm) {}
    TFormQel* GetForm() const { return Form; }

private:
    TFormQel* Form;
};
