#pragma once
// The data-side device of a capture result: its time object and a table of channel rows.

#include "acquisition/KyrActor.h"

#include <vector>

class TKyrChannel;
class TKyrTime;

class TKyrDevice : public TKyrActor {
public:
    using TKyrActor::TKyrActor;

    virtual int32_t GetRowCount() const = 0;
    virtual int32_t GetChannelCount() const = 0;

    int32_t GetRow() const { return Row; }
    // Selects a row inside the table; any other value changes nothing.
    void SetRow(int32_t ARow) {
        if (ARow >= 0 && ARow < GetRowCount()) Row = ARow;
    }
    // Channel Column of the selected row; none outside the table.
    TKyrChannel* GetChannel(int32_t Column) const;
    TKyrTime* GetTime() const { return Time; }

protected:
    // Makes the time object first, so that the channels a subclass makes then can refer to it.
    void AfterConstruction() override;
    virtual TKyrTime* NewTime();

    int32_t Row = 0;
    TKyrTime* Time = nullptr;
    std::vector<std::vector<TKyrChannel*>> Channels;
};
