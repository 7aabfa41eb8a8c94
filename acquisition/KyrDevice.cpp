/*
 * Makes the time object through an overridable factory and looks up channels in the selected row,
 * returning null outside the table.
 */
#include "acquisition/KyrDevice.h"

#include "acquisition/KyrTime.h"

void TKyrDevice::AfterConstruction() {
    Time = NewTime();
}

TKyrTime* TKyrDevice::NewTime() {
    return Make<TKyrTime>(this);
}

TKyrChannel* TKyrDevice::GetChannel(int32_t Column) const {
    if (Row < 0 || static_cast<size_t>(Row) >= Channels.size()) return nullptr;
    const auto& row = Channels[static_cast<size_t>(Row)];
    if (Column < 0 || static_cast<size_t>(Column) >= row.size()) return nullptr;
    return row[static_cast<size_t>(Column)];
}
