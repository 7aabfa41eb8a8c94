#pragma once
// Register writer of an acquisition: the model's logical registers 0 to 91 over a register map
// of its own, filled with the power-on values the device receives with the first command.

#include "kernel/Component.h"

#include <cstdint>
#include <string>

class TKyrModel;
class TKyrVMRMap;

class TKyrRegister : public TComponent {
public:
    TKyrRegister(TComponent* Owner, TKyrModel* Model);

    // Register numbers are taken as one byte; a number beyond the model's table is an error
    // (std::out_of_range), an unmapped register is ignored.
    void SetValue(int32_t Reg, int32_t Value);
    void SetRegisterFlag(int32_t Reg, int32_t Position, bool On);
    void SetField(int32_t Reg, int32_t Shift, int32_t Value, int32_t Bits);
    void Reset();
    std::string Flush();

    TKyrVMRMap* Map;
    TKyrModel* Model;
};
