// Offset calibration text from device memory: a text of the wrong length changes nothing; one
// of the right length is taken, and what it decodes to encodes to a text that decodes and
// encodes to itself.
//
// Input: a byte choosing the model, a byte with the codec version, then the text.

#include "acquisition/KyrAnalog.h"
#include "acquisition/KyrOffset.h"
#include "fuzz/Check.h"
#include "models/KyrInputSetup.h"
#include "models/KyrModel.h"
#include "models/KyrModelID.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    static std::array<TKyrAnalog*, KyrModelIndexHigh + 1> inputs{};
    if (Size < 2) return 0;
    const int m = Data[0] % (KyrModelIndexHigh + 1);
    if (!inputs[m]) inputs[m] = CreateAnalogInput(nullptr, Make<TKyrModel>(nullptr, m));
    TKyrOffset* offset = inputs[m]->GetOffsetObject(0);
    if (!offset) return 0;
    offset->SetVersion(Data[1]);
    const std::string text(reinterpret_cast<const char*>(Data + 2), Size - 2);
    const size_t records = offset->Model->InputSetup->Offsets.size();

    offset->Ground = 0.5;
    for (auto& row : offset->Table)
        std::fill(row.begin(), row.end(), 0.25);
    const std::vector<std::vector<double>> before = offset->Table;
    const bool taken = offset->SetCalibration(text);
    Check(taken == (text.size() == records), "taken by its length only", text);
    if (!taken) {
        Check(offset->Table == before && offset->Ground == 0.5, "a refused text changed", text);
        return 0;
    }
    std::string once, twice;
    offset->GetCalibration(once);
    Check(once.size() == records, "encoded length", text);
    Check(offset->SetCalibration(once), "an encoded text refused", once);
    offset->GetCalibration(twice);
    Check(twice == once, "encoding is not stable", text);
    return 0;
}
