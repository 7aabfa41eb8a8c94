/*
 * Holds a channel's zero levels in a table whose shape is fixed from the owner and model at
 * construction. The analog kind passes its version and calibration text to a codec that it owns.
 * Reading through GetEntry always lands on some entry if there is one, while FindEntry refuses bad
 * indexes so that a write cannot reach a neighbouring entry.
 */
#include "acquisition/KyrOffset.h"

#include "acquisition/KyrAssign.h"
#include "acquisition/KyrInput.h"
#include "acquisition/KyrOffsetCodec.h"
#include "models/KyrInputSetup.h"
#include "models/KyrModel.h"

#include <algorithm>

TKyrOffset::TKyrOffset(TComponent* Owner, TKyrModel* AModel, int32_t AIndex)
    : TComponent(Owner), Model(AModel), Index(AIndex) {
    // The 1 x 1 shape also serves when there is no model or input setup.
    size_t rows = 1, entries = 1;
    if (!dynamic_cast<TKyrLogic*>(Owner) && Model && Model->InputSetup) {
        const TKyrAnalogSetup& analog = *Model->InputSetup->Analog;
        rows = static_cast<size_t>(analog.GetSourceCount());
        // Without sources there is no source 0 to ask. Two sources, the first with 10 ranges, give
        // a 2 x 10 table.
        entries = rows ? analog.GetSource(0).Ranges.size() : 0;
    }
    Table.assign(rows, std::vector<double>(entries, 0.0));
}

int32_t TKyrOffset::GetEntryCount(int32_t Row) const {
    if (Row < 0 || Row >= GetRowCount()) return 0;
    return static_cast<int32_t>(Table[static_cast<size_t>(Row)].size());
}

double TKyrOffset::GetEntry(int32_t Source, int32_t Range) const {
    if (Table.empty()) return 0.0;
    const auto& row = Table[static_cast<size_t>(std::clamp(Source, 0, GetRowCount() - 1))];
    if (row.empty()) return 0.0;
    return row[static_cast<size_t>(std::clamp(Range, 0, static_cast<int32_t>(row.size()) - 1))];
}

double* TKyrOffset::FindEntry(int32_t Source, int32_t Range) {
    // GetEntryCount gives 0 for a bad row, so this test covers both indexes. The pointer holds
    // only until Table is resized or replaced.
    if (Range < 0 || Range >= GetEntryCount(Source)) return nullptr;
    return &Table[static_cast<size_t>(Source)][static_cast<size_t>(Range)];
}

void TKyrOffset::Assign(const TComponent* Source) {
    auto* offset = dynamic_cast<const TKyrOffset*>(Source);
    if (!offset) KyrAssignError(Source);
    Model = offset->Model;
    Ground = offset->Ground;
    Index = offset->Index;
    // The table takes the source's shape as well as its values.
    Table = offset->Table;
}

TKyrAnalogOffset::TKyrAnalogOffset(TComponent* Owner, TKyrModel* AModel, int32_t AIndex)
    : TKyrOffset(Owner, AModel, AIndex), Codec(Make<TKyrOffsetCodec>(this)) {}

int32_t TKyrAnalogOffset::GetVersion() const {
    return Codec->GetVersion();
}

void TKyrAnalogOffset::SetVersion(int32_t Version) {
    Codec->SetVersion(Version);
}

void TKyrAnalogOffset::GetCalibration(std::string& Text) const {
    Codec->Encode(*this, Text);
}

bool TKyrAnalogOffset::SetCalibration(std::string_view Text) {
    return Codec->Decode(*this, Text);
}
