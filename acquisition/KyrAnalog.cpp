/*
 * Keeps the settings of the analog channels and turns them into register values for several kinds
 * of front end. CreateAnalogInput picks the class from the model's capability members, and its
 * Program writes the stored settings to the registers. Which channel is Primary and which is
 * Selected follows from Mode, the trigger channel and the enabled channels; the setters for
 * channels end in ResolveChannels, which settles both before Program reads them. Offsets pass
 * through a correction from GetRange on their way to a code, and the derived classes limit or
 * quantize them to what the registers can hold.
 */
#include "acquisition/KyrAnalog.h"

#include "acquisition/KyrOffset.h"
#include "kernel/Rounding.h"
#include "models/KyrInputSetup.h"
#include "models/KyrModel.h"
#include "models/KyrRegister.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {} // namespace

TKyrAnalog::TKyrAnalog(TComponent* Owner, TKyrModel* AModel)
    : TKyrInput(Owner, AModel->InputSetup->Analog->Count, AModel) {}

void TKyrAnalog::AfterConstruction() {
    // A plain request or result gets the offset objects of the front end it is assigned from.
    if (OwnerSharesOffsets()) return;
    for (int32_t c = 0; c < GetCount(); ++c)
        Offsets[static_cast<size_t>(c)] = Make<TKyrAnalogOffset>(this, Model, c);
}

bool TKyrAnalog::Has(int Member) const {
    return Model && Model->Capabilities.test(Member);
}

const TKyrSourceRecord* TKyrAnalog::Src(int32_t Channel) const {
    return SourceOf(*Model->InputSetup->Analog, GetSourceIndex(Channel));
}

int32_t TKyrAnalog::GetScaleIndex(int32_t Channel) const {
    const TKyrSourceRecord* source = Src(Channel);
    return source ? std::clamp(source->ScaleIndex, 0, 1) : 0;
}

double TKyrAnalog::GetScale(int32_t Channel) const {
    if (Channel < 0 || Channel >= static_cast<int32_t>(Scales.size())) return 1.0;
    return Scales[static_cast<size_t>(Channel)][static_cast<size_t>(GetScaleIndex(Channel))];
}

int32_t TKyrAnalog::SetScale(int32_t Channel, double Value) {
    const int32_t index = GetScaleIndex(Channel);
    if (Channel >= 0 && Channel < static_cast<int32_t>(Scales.size()))
        Scales[static_cast<size_t>(Channel)][static_cast<size_t>(index)] = Value;
    // The index is returned even for a channel outside the table, where nothing is stored.
    return index;
}

double TKyrAnalog::GetFactor(int32_t Channel) const {
    return RangeOf(Src(Channel), GetRangeIndex(Channel));
}

void TKyrAnalog::SetRangeIndex(int32_t Channel, int32_t Index) {
    if (GetCount() == 0) return;
    Channel = std::clamp(Channel, 0, GetCount() - 1);
    TKyrInput::SetRangeIndex(Channel, LimitRange(Src(Channel), Index));
}

void TKyrAnalog::SetEnabled(int32_t Channel, bool Flag) {
    TKyrInput::SetEnabled(Channel, Flag);
    ResolveChannels();
}

double TKyrAnalog::GetRange(int32_t Channel) const {
    const TKyrReferenceSetup& ref = *Model->InputSetup->Reference;
    const TKyrOffset* o = GetOffsetObject(Channel);
    const double ground = o ? o->Ground : 0.0;
    double t = -ground;
    // Makes up for the fraction that truncation in DacCode loses. With a span of 1000 and ground
    // plus reference offset at 0.5004, x is 500.4 and t is 0.4 * 2 / 1000 = 0.0008, which the
    // channel's factor then scales. Without a span the whole ground value is taken back instead.
    if (ref.ReferenceSpan > 0) {
        const double x = (ground + ref.ReferenceOffset) * ref.ReferenceSpan;
        t = (x - std::trunc(x)) * 2.0 / ref.ReferenceSpan;
    }
    const double zero = o ? o->GetEntry(GetSourceIndex(Channel), GetRangeIndex(Channel)) : 0.0;
    return zero + GetFactor(Channel) * t;
}

int32_t TKyrAnalog::DacCode(int32_t Channel) const {
    const TKyrReferenceSetup& ref = *Model->InputSetup->Reference;
    const TKyrOffset* o = GetOffsetObject(Channel);
    const double ground = o ? o->Ground : 0.0;
    return TruncToInt((ground + ref.ReferenceOffset) * ref.ReferenceSpan + ref.ReferenceBase);
}

void TKyrAnalog::SetMode(uint8_t AMode) {
    Mode = AMode;
    // With member 4 the present primary channel becomes the trigger channel and the selection is
    // resolved under the new mode. Without it just Mode changes, and Primary and Selected stay
    // until another setter resolves them.
    if (Has(4)) {
        SetTriggerChannel(Primary);
        SelectChannel(Selected);
    }
}

void TKyrAnalog::SetTriggerChannel(int32_t Channel) {
    TriggerChannel = Channel;
    ResolveChannels();
}

void TKyrAnalog::SelectChannel(int32_t Channel) {
    if (IsEnabled(Channel)) Selected = Channel;
    ResolveChannels();
}

void TKyrAnalog::ResolveChannels() {
    const bool first = IsEnabled(0), second = IsEnabled(1);
    if (Mode == 3) {
        // Both channels on: the selected one is the partner of the primary, so trigger channel 0
        // gives Primary 0 and Selected 1. A trigger channel of -1 means none is set and keeps the
        // former primary.
        if (first && second) {
            if (TriggerChannel != -1) Primary = TriggerChannel;
            Selected = FloorMod(Primary + 1, 2);
        } else {
            if (first)
                Selected = 0;
            else if (second)
                Selected = 1;
            Primary = TriggerChannel != -1 ? TriggerChannel : Selected;
        }
    } else if (Mode == 2) {
        Primary = TriggerChannel != -1 ? TriggerChannel : Selected;
    } else {
        // Primary can become -1 here; TKyrAnalogLegacy::Program reads that as channel 0.
        Primary = TriggerChannel;
        // Models that switch between one and two channels by themselves (no member 4, so
        // SetMode does not come back here).
        if (Has(7) && !Has(4) && (Mode == 1 || Mode == 4)) {
            // Mode 1 is needed when both channels are on, or when the trigger sits on the one that
            // is off. With channel 0 alone on, trigger channel 1 gives mode 1 and trigger channel
            // 0 gives mode 4.
            const bool two = first && second;
            const bool other = (first && !second && TriggerChannel == 1) ||
                               (second && !first && TriggerChannel == 0);
            SetMode(two || other ? 1 : 4);
        }
    }
}

bool TKyrAnalog::StepChannel() {
    const int32_t n = Model->InputSetup->Analog->Count;
    if (Mode == 3 || n <= 0) return false;
    int32_t a = Selected;
    // At most one round, also from a selection outside the channels.
    for (int32_t i = 0; i < n; ++i) {
        a = FloorMod(a + 1, n);
        if (IsEnabled(a) || a == Selected) break;
    }
    if (!IsEnabled(a) || a == Selected) return false;
    const int32_t before = Selected;
    SelectChannel(a);
    // An unset trigger channel is pinned to the first channel stepped to; later steps move the
    // selection and leave it there.
    if (TriggerChannel == -1) SetTriggerChannel(Selected);
    // True just for a step upward. With channels 0 and 2 of 4 on, going from 0 to 2 returns true;
    // going from 2 back to 0 returns false although the selection has moved, which marks the end
    // of a round.
    return before < a;
}

bool TKyrAnalog::IsPairTriggered() const {
    return TriggerPair && Mode == 2 && TriggerChannel != Selected;
}

void TKyrAnalog::Assign(const TComponent* Source) {
    TKyrInput::Assign(Source);
    auto* analog = dynamic_cast<const TKyrAnalog*>(Source);
    if (!analog) return;
    if (OwnerCopiesOffsets()) {
        const auto n = std::min(Offsets.size(), analog->Offsets.size());
        for (size_t c = 0; c < n; ++c)
            if (Offsets[c] && analog->Offsets[c]) Offsets[c]->Assign(analog->Offsets[c]);
    } else if (OwnerSharesOffsets()) {
        // Shares the pointers, not the values: the offset objects still belong to the input that
        // made them, so a change there shows here too.
        Offsets = analog->Offsets;
    }
    Scales = analog->Scales;
    Mode = analog->Mode;
    TriggerPair = analog->TriggerPair;
    TriggerChannel = analog->TriggerChannel;
    Primary = analog->Primary;
    // Comes last so that it resolves against the copied mode and trigger channel. If the source's
    // selected channel is not enabled, the former selection stays.
    SelectChannel(analog->Selected);
}

TKyrAnalog10::TKyrAnalog10(TComponent* Owner, TKyrModel* AModel)
    : TKyrAnalog(Owner, AModel), Shaped(AModel->Index == 2 || AModel->Index == 5) {}

double TKyrAnalog10::GetOffset(int32_t Channel) const {
    const TKyrReferenceSetup& ref = *Model->InputSetup->Reference;
    double v = TKyrAnalog::GetOffset(Channel);
    const double h = GetFactor(Channel) / 2.0;
    const double p = ref.ReferenceOffset * ref.ReferenceScale;
    const double q = ref.ReferenceScale - p;
    // Keeps the window of height 2h inside the reference scale. With a scale of 10, a reference
    // offset of 0.5 and a factor of 4, p and q are 5 and h is 2, so an offset of 4 becomes 3 and
    // -4 becomes -3.
    if (v > 0 && h + v > p) v = p - h;
    if (v < 0 && h - v > q) v = h - q;
    return v;
}

void TKyrAnalog10::WindowCodes(int32_t Channel) {
    const TKyrReferenceSetup& ref = *Model->InputSetup->Reference;
    const double inverse = ref.ReferenceScale != 0 ? 1.0 / ref.ReferenceScale : 0.0;
    // Works in fractions of the reference scale: x is the window's centre and s its height. Scale
    // 10, reference offset 0.5, factor 4 and no offset or correction give x 0.5 and s 0.4, hence
    // edges at 0.7 and 0.3.
    const double x = ref.ReferenceOffset - (GetOffset(Channel) - GetRange(Channel)) * inverse;
    const double s = GetFactor(Channel) * inverse;
    double hi = x + s / 2.0;
    double lo = x - s / 2.0;
    if (Shaped) {
        const double a = 12.0 * (2.0 * hi - 1.0) * (2.0 * hi - 1.0) + 16.0;
        const double b = 12.0 * (1.0 - 2.0 * lo) * (1.0 - 2.0 * lo) + 16.0;
        // Both results need the unshaped hi and lo, so these are replaced after the second
        // formula. Edges of 0.3 and 0.7 move to about 0.294 and 0.706.
        const double h = ((2.0 * a + 300.0) * hi - (lo + 1.0) * a) / 300.0;
        const double l = ((2.0 * b + 300.0) * lo - hi * b) / 300.0;
        hi = h;
        lo = l;
    }
    const double top = lo > hi ? lo : std::min(hi, 1.0);
    const double bottom = lo < 0 ? 0.0 : std::min(lo, hi);
    // One less than the scaled edge, so that a top of 1.0 gives 65535 and stays within 16 bits.
    // Edges of 0.7 and 0.3 give 45874 and 19660.
    CodeHigh = NarrowToInt<int32_t>(TruncToInt<int64_t>(65536.0 * top) - 1);
    CodeLow = NarrowToInt<int32_t>(TruncToInt<int64_t>(65536.0 * bottom));
}

void TKyrAnalog10::Program(TKyrRegister& R) {
    // Cleared first because mode 2 writes the selected channel's bit alone; the bits of the other
    // channels must not survive from an earlier mode.
    R.SetValue(41, 0);
    R.SetRegisterFlag(5, 1, IsPairTriggered());
    if (Mode == 2) {
        R.SetRegisterFlag(41, Selected, IsEnabled(Selected));
    } else {
        for (int32_t c = 0; c < GetCount(); ++c)
            R.SetRegisterFlag(41, c, IsEnabled(c));
    }
    // Leaves its results in CodeHigh and CodeLow, so it has to run before the two writes below.
    WindowCodes(Selected);
    R.SetValue(59, CodeHigh);
    R.SetValue(60, CodeLow);
    R.SetValue(91, IsEnabled(0) ? 192 : 0);
    R.SetValue(90, IsEnabled(1) ? 64 : 0);
    R.SetRegisterFlag(87, 7, (Mode == 0 || Mode == 2) && GetDC(Selected) != 0);
}

int32_t TKyrAnalogLegacy::OffsetCode(int32_t Channel) const {
    const TKyrInputSetup& set = *Model->InputSetup;
    if (!(set.OffsetSpan > 0)) return 0;
    // Calls the base GetOffset by name: the override calls this method and would recurse without
    // end.
    const double x =
        std::clamp(32768.0 * (TKyrAnalog::GetOffset(Channel) - GetRange(Channel)) / set.OffsetSpan,
                   -32768.0, 32767.0);
    const int32_t e = RoundToInt(x);
    const int32_t mask = set.OffsetMask;
    // The bits under the mask are rescaled, the rest kept. With mask 255 and step 0.5, 1000 splits
    // into 768 and 232, and the code is 768 + 116 = 884.
    return (e & ~mask) + RoundToInt((e & mask) * set.OffsetStep);
}

double TKyrAnalogLegacy::GetOffset(int32_t Channel) const {
    const TKyrInputSetup& set = *Model->InputSetup;
    const double z = GetRange(Channel);
    const TKyrSourceRecord* source = Src(Channel);
    // The code is checked against 32 before it is used as a shift count. A source without an
    // offset of its own reports the correction alone.
    if (!source || source->Code >= 32 || !(set.Analog->OffsetSources & (1u << source->Code)))
        return z;
    if (!(set.OffsetSpan > 0)) return TKyrAnalog::GetOffset(Channel) + z;
    const int32_t k = OffsetCode(Channel);
    const int32_t mask = set.OffsetMask;
    // Undoes the rescaling in OffsetCode, so the caller gets the offset the device can really set:
    // code 884 with mask 255 and step 0.5 gives 232 + 768 = 1000 again.
    const int32_t n = set.OffsetStep > 0 ? RoundToInt((k & mask) / set.OffsetStep) : 0;
    return (n + (k & ~mask)) * set.OffsetSpan / 32768.0 + z;
}

void TKyrAnalogLegacy::Program(TKyrRegister& R) {
    const int32_t p = Primary == -1 ? 0 : Primary;
    const int32_t q =
        Mode == 1 && Model->InputSetup->Analog->Count == 2 ? FloorMod(p + 1, 2) : Selected;
    R.SetRegisterFlag(6, 2, p == 0);
    R.SetRegisterFlag(6, 6, q == 0);
    R.SetField(6, 0, GetRangeIndex(p), 2);
    R.SetField(6, 4, GetRangeIndex(q), 2);
    R.SetRegisterFlag(6, 3, true);
    R.SetRegisterFlag(6, 7, true);
    if (Has(4) && !Has(6)) {
        // Without member 24 both flags go to bit 3 and the later write, for q, stands. With it
        // they get separate bits: q on channel 1 uses bit 2 and p bit 3, otherwise the other way
        // round.
        int32_t h = 3, g = 3;
        if (Has(24) && q != 1)
            h = 2;
        else if (Has(24))
            g = 2;
        R.SetRegisterFlag(5, h, GetSourceIndex(p) == 0);
        R.SetRegisterFlag(5, g, GetSourceIndex(q) == 0);
    }
    R.SetValue(54, DacCode(q));
    for (int32_t c = 0; c < GetCount(); ++c) {
        const int32_t n = 50 + c;
        R.SetRegisterFlag(n, 4, GetRecord(c).AC);
        R.SetField(n, 2, Src(c) ? Src(c)->Select : 0, 2);
        R.SetField(n, 0, GetRangeIndex(c), 2);
        if (Has(6)) R.SetRegisterFlag(n, 5, GetSourceIndex(c) == 0);
        R.SetValue(76 + c, OffsetCode(c));
    }
}

void TKyrAnalog50::Program(TKyrRegister& R) {
    TKyrAnalogLegacy::Program(R);
    const TKyrSourceRecord* source = Src(Selected);
    // Must follow the base Program, which sets these two bits from the channel numbers.
    if (source && source->Select != 0) {
        R.SetRegisterFlag(6, 2, false);
        R.SetRegisterFlag(6, 6, false);
    }
}

void TKyrAnalogMulti::Program(TKyrRegister& R) {
    const int32_t m = Model->Index;
    // For other model indexes no register is written.
    if (!(m == 7 || m == 8 || (m >= 16 && m <= 23))) return;
    const bool fourInputs = m == 18 || m == 19;
    for (int32_t d = 0; d < GetCount(); ++d) {
        const int32_t n = 50 + d;
        const TKyrSourceRecord* source = Src(d);
        const bool on = IsEnabled(d);
        R.SetField(n, 0, GetRangeIndex(d), 2);
        R.SetField(n, 2, source ? source->Select : 0, 2);
        R.SetRegisterFlag(n, 4, GetRecord(d).AC);
        if (!fourInputs) {
            // A channel without a source counts as asPOD, which is not among the front codes, so
            // bit 6 stays clear.
            const uint8_t code = source ? source->Code : static_cast<uint8_t>(asPOD);
            const bool front = code == asBNC || code == asPRE || code == asP20 || code == asP50;
            R.SetRegisterFlag(n, 5, on);
            R.SetRegisterFlag(n, 6, on && front);
            R.SetRegisterFlag(n, 7, false);
            if (d < 2) R.SetRegisterFlag(88, d, on);
            if (Has(7)) {
                int32_t w = 0;
                if (Mode == 1) {
                    w = 2;
                } else if (Mode == 4 && d == 1 && on) {
                    w = 1;
                    // Register 50 belongs to channel 0, whose own pass has already written bit 5;
                    // setting it here in the pass of channel 1 overrides that.
                    R.SetRegisterFlag(50, 5, true);
                }
                // Written once per channel: the last channel's value stands.
                R.SetField(88, 2, w, 2);
            }
        } else {
            R.SetRegisterFlag(n, 5, TriggerChannel == d);
            R.SetRegisterFlag(n, 6, false);
            R.SetRegisterFlag(n, 7, false);
        }
        R.SetValue(55 + d, DacCode(d));
        R.SetValue(76 + d, OffsetCode(d));
    }
}

TKyrAnalog* CreateAnalogInput(TComponent* Owner, TKyrModel* Model) {
    const TKyrCapabilities& caps = Model->Capabilities;
    // Member 34 is tested first and wins over member 4; member 27 matters just together with
    // member 4.
    if (caps.test(34)) return Make<TKyrAnalog10>(Owner, Model);
    if (caps.test(4))
        return caps.test(27) ? static_cast<TKyrAnalog*>(Make<TKyrAnalog50>(Owner, Model))
                             : Make<TKyrAnalogLegacy>(Owner, Model);
    return Make<TKyrAnalogMulti>(Owner, Model);
}
