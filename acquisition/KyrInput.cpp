/*
 * Keeps one settings record per channel and a parallel list of offset objects, which may hold
 * nulls. Channel lookups are bounds-checked, so a bad channel reads as a default and writes
 * nothing. The base class stores source and range indexes as given, while the logic front end
 * limits them to its model's setup first. Calibrate moves a channel's stored offset into its
 * offset object.
 */
#include "acquisition/KyrInput.h"

#include "acquisition/KyrAssign.h"
#include "acquisition/KyrOffset.h"
#include "models/KyrCapabilities.h"
#include "models/KyrInputSetup.h"
#include "models/KyrModel.h"
#include "models/KyrRegister.h"

#include <algorithm>

// A negative Count gives no channels. Offsets takes its size from Records, so Records must stay
// declared before it in the class.
TKyrInput::TKyrInput(TComponent* Owner, int32_t Count, TKyrModel* AModel)
    : TComponent(Owner), Model(AModel), Records(static_cast<size_t>(std::max(Count, 0))),
      Offsets(Records.size(), nullptr) {}

TKyrInputRecord* TKyrInput::Find(int32_t Channel) {
    return Channel >= 0 && Channel < GetCount() ? &Records[static_cast<size_t>(Channel)] : nullptr;
}

const TKyrInputRecord* TKyrInput::Find(int32_t Channel) const {
    // Casting const away only reuses the other lookup; the result is const again on return.
    return const_cast<TKyrInput*>(this)->Find(Channel);
}

const TKyrSourceRecord* TKyrInput::SourceOf(const TKyrChannelSetup& Setup, int32_t Source) {
    if (Setup.GetSourceCount() == 0) return nullptr;
    // The pointer refers into Setup and lasts no longer than it does. With 3 sources, index 7
    // gives source 2 and index -1 gives source 0.
    return &Setup.GetSource(std::clamp(Source, 0, Setup.GetSourceCount() - 1));
}

int32_t TKyrInput::LimitRange(const TKyrSourceRecord* Source, int32_t RangeIndex) {
    const auto count = Source ? static_cast<int32_t>(Source->Ranges.size()) : 0;
    // An empty list is handled apart because std::clamp needs an upper bound that is not below the
    // lower one, and count - 1 would be -1.
    return count ? std::clamp(RangeIndex, 0, count - 1) : 0;
}

double TKyrInput::RangeOf(const TKyrSourceRecord* Source, int32_t RangeIndex) {
    if (!Source || Source->Ranges.empty()) return 0.0;
    return Source->Ranges[static_cast<size_t>(LimitRange(Source, RangeIndex))];
}

// An owner that is not a TKyrInputOwner gives false here and in OwnerCopiesOffsets too, so neither
// answer is the negation of the other.
bool TKyrInput::OwnerSharesOffsets() const {
    auto* owner = dynamic_cast<const TKyrInputOwner*>(GetOwner());
    return owner && owner->SharesOffsets();
}

bool TKyrInput::OwnerCopiesOffsets() const {
    auto* owner = dynamic_cast<const TKyrInputOwner*>(GetOwner());
    return owner && !owner->SharesOffsets();
}

void TKyrInput::SetSource(int32_t Channel, int32_t SourceIndex) {
    if (TKyrInputRecord* r = Find(Channel)) r->Source = SourceIndex;
}

int32_t TKyrInput::GetRangeIndex(int32_t Channel) const {
    const TKyrInputRecord* r = Find(Channel);
    return r ? r->RangeIndex : 0;
}

void TKyrInput::SetRangeIndex(int32_t Channel, int32_t Index) {
    if (TKyrInputRecord* r = Find(Channel)) r->RangeIndex = Index;
}

void TKyrInput::SetEnabled(int32_t Channel, bool Flag) {
    if (TKyrInputRecord* r = Find(Channel)) r->Enabled = Flag;
}

double TKyrInput::GetOffset(int32_t Channel) const {
    const TKyrInputRecord* r = Find(Channel);
    return r ? r->Offset : 0.0;
}

TKyrOffset* TKyrInput::GetOffsetObject(int32_t Channel) const {
    // The bound is the size of Offsets, not of Records, because Assign can bring in a different
    // number of records and leaves Offsets alone.
    return Channel >= 0 && Channel < GetOffsetCount() ? Offsets[static_cast<size_t>(Channel)]
                                                      : nullptr;
}

TKyrInputRecord TKyrInput::GetRecord(int32_t Channel) const {
    const TKyrInputRecord* r = Find(Channel);
    return r ? *r : TKyrInputRecord{};
}

bool TKyrInput::IsEnabled(int32_t Channel) const {
    const TKyrInputRecord* r = Find(Channel);
    return r && r->Enabled;
}

int32_t TKyrInput::GetSourceIndex(int32_t Channel) const {
    const TKyrInputRecord* r = Find(Channel);
    return r ? r->Source : 0;
}

int32_t TKyrInput::GetDC(int32_t Channel) const {
    const TKyrInputRecord* r = Find(Channel);
    return r ? r->DC : 0;
}

void TKyrInput::SetOffset(int32_t Channel, double Volts) {
    if (TKyrInputRecord* r = Find(Channel)) r->Offset = Volts;
}

void TKyrInput::SetDC(int32_t Channel, int32_t Value) {
    if (TKyrInputRecord* r = Find(Channel)) r->DC = Value;
}

void TKyrInput::SetAC(int32_t Channel, bool Flag) {
    if (TKyrInputRecord* r = Find(Channel)) r->AC = Flag;
}

int32_t TKyrInput::GetEnabledCount() const {
    return static_cast<int32_t>(
        std::count_if(Records.begin(), Records.end(), [](const auto& r) { return r.Enabled; }));
}

void TKyrInput::Calibrate(int32_t Channel, bool Ground, bool Reset) {
    TKyrInputRecord* record = Find(Channel);
    TKyrOffset* o = GetOffsetObject(Channel);
    // An empty table must leave here, since the row limit below would otherwise be -1.
    if (!record || !o || o->Table.empty()) return;
    // The row and entries to change, limited to the table.
    const int32_t s = std::clamp(record->Source, 0, o->GetRowCount() - 1);
    auto& row = o->Table[static_cast<size_t>(s)];
    if (row.empty()) return;
    const auto last = static_cast<int32_t>(row.size()) - 1;
    // The newer generation changes every entry of the row and takes entry 0 as the reference;
    // other models change only the entry of the channel's current range.
    const bool wholeRow = Model && Model->Capabilities.test(KyrNewerGeneration);
    const int32_t first = wholeRow ? 0 : std::clamp(GetRangeIndex(Channel), 0, last);
    const int32_t end = wholeRow ? last : first;
    const double entry = row[static_cast<size_t>(first)];

    double v = 0.0;
    if (!Reset && !Ground) {
        // Setting the zero subtracts the stored offset from the reference entry: entry 0.25 and
        // offset 0.10 give 0.15.
        v = entry - record->Offset;
    } else if (!Reset) {
        const double factor = GetFactor(Channel);
        // The ground value is a fraction of twice the factor. With Ground 0.01, offset 0.3, entry
        // 0.1 and factor 5, v is 0.01 + 0.2 / 10 = 0.03. A zero factor keeps the old ground value
        // instead of dividing by it.
        v = factor != 0.0 ? o->Ground + (record->Offset - entry) / (2.0 * factor) : o->Ground;
    }
    // Both formulas above read the stored offset, so it may be cleared only after them. A reset
    // clears it as well.
    record->Offset = 0.0;
    // A ground command also zeroes the selected entries, whether it sets or resets; a zero command
    // leaves Ground as it was.
    if (Ground) o->Ground = v;
    for (int32_t r = first; r <= end; ++r)
        row[static_cast<size_t>(r)] = Ground ? 0.0 : v;
}

void TKyrInput::Assign(const TComponent* Source) {
    auto* input = dynamic_cast<const TKyrInput*>(Source);
    if (!input) KyrAssignError(Source);
    // Offsets is left out, so a caller that needs the offset objects shared or copied has to see
    // to that itself.
    Model = input->Model;
    Records = input->Records;
}

// AModel and its logic setup are read before the body runs, so neither may be null. Two ports give
// 16 channels.
TKyrLogic::TKyrLogic(TComponent* Owner, TKyrModel* AModel)
    : TKyrInput(Owner, 8 * AModel->InputSetup->Logic->Count, AModel) {}

void TKyrLogic::AfterConstruction() {
    for (int32_t c = 0; c < GetCount(); ++c) {
        // This front end owns the offset objects, and being a TKyrLogic it makes each one get a 1
        // x 1 table.
        Offsets[static_cast<size_t>(c)] = Make<TKyrOffset>(this, Model, c);
        SetEnabled(c, true);
    }
}

const TKyrSourceRecord* TKyrLogic::Src(int32_t Channel) const {
    return SourceOf(*Model->InputSetup->Logic, GetSourceIndex(Channel));
}

double TKyrLogic::GetFactor(int32_t Channel) const {
    return RangeOf(Src(Channel), GetRangeIndex(Channel));
}

void TKyrLogic::SetSource(int32_t Channel, int32_t SourceIndex) {
    // The lower limit of 0 keeps the clamp bounds in order for a setup without sources.
    const int32_t last = std::max(Model->InputSetup->Logic->GetSourceCount() - 1, 0);
    TKyrInput::SetSource(Channel, std::clamp(SourceIndex, 0, last));
}

void TKyrLogic::SetRangeIndex(int32_t Channel, int32_t Index) {
    // The limit comes from the source selected now, so set the source first. A later change of
    // source does not adjust the stored index, but GetFactor limits it again when it reads the
    // range.
    TKyrInput::SetRangeIndex(Channel, LimitRange(Src(Channel), Index));
}

void TKyrLogic::Program(TKyrRegister& Registers) {
    // Each port has its own register: 16 channels make ports 0 and 1, which use registers 82 and
    // 83.
    for (int32_t p = 0; p < GetCount() / 8; ++p)
        Registers.SetRegisterFlag(82 + p, 5, GetEnabledCount() > 0);
}

TKyrInput* CreateLogicInput(TComponent* Owner, TKyrModel* Model) {
    return Make<TKyrLogic>(Owner, Model);
}
