/*
 * Builds the input description of a model from constant tables: sources with their voltage ranges,
 * the reference of the analog offset, the offset DAC and the calibration points. TKyrInputSetup
 * makes the three sub-setups, then adds its own numbers. Rows are picked by model index, and an
 * index outside 0 to 23 is treated as 0. Calibration points name sources by their position in the
 * analog setup, so the order of sources in analogRows and the pairs in OffsetsOf must change
 * together.
 */
#include "models/KyrInputSetup.h"

#include "models/KyrModelID.h"

#include <initializer_list>
#include <stdexcept>
#include <string>

namespace {

struct TSourceRow {
    uint8_t Code;
    int32_t Select;
    double Scale;
    int32_t ScaleIndex;
};

struct TAnalogRow {
    std::initializer_list<int32_t> ModelIndices;
    int32_t Count;
    std::initializer_list<TSourceRow> Sources;
    std::initializer_list<double> BaseRanges;
    std::initializer_list<uint8_t> OffsetSources;
};

// The first record carries the base ranges; the others divide them by their scale, except
// ground, which keeps them.
const TAnalogRow analogRows[] = {
    {{0, 1, 3, 4}, 2, {{asPOD, 0, 1.0, 0}}, {0.52, 1.1, 3.5, 5.2, 11.0}, {asPOD, asBNC}},
    {{2, 5}, 2, {{asPOD, 0, 1.0, 0}}, {1.1, 3.5, 5.2, 9.2}, {asPOD, asBNC}},
    {{6},
     2,
     {{asBNC, 0, 1.0, 1}, {asPOD, 0, 1.921956902, 0}, {asPRE, 1, 10.0, 1}},
     {1.026737968, 4.705882353, 9.411764706, 21.64705882},
     {asBNC, asPRE}},
    {{7, 22},
     2,
     {{asBNC, 1, 1.0, 1},
      {asPOD, 3, 2.173913043, 0},
      {asPRE, 2, 10.09090909, 1},
      {asGND, 0, 0.0, 1}},
     {1.138339921, 5.217391304, 10.43478261, 23.63171355},
     {asBNC, asPRE}},
    {{8, 16, 17, 23},
     2,
     {{asBNC, 1, 1.0, 1},
      {asPOD, 3, 2.173913043, 0},
      {asP20, 2, 20.60784314, 1},
      {asGND, 0, 0.0, 1}},
     {2.012422360, 5.217391304, 10.43478261, 23.63171355},
     {asBNC, asPRE}},
    {{9, 10}, 2, {{asBNC, 0, 1.0, 1}, {asPOD, 0, 0.1696928559, 0}}, {0.262, 1.2, 2.4, 6.328}, {}},
    {{11, 12}, 2, {{asBNC, 0, 1.0, 1}, {asPOD, 0, 1.0, 0}}, {0.524, 2.4, 4.8, 11.04}, {}},
    {{13, 14, 15},
     2,
     {{asBNC, 0, 1.0, 1},
      {asPOD, 0, 1.960784314, 0},
      {asPRE, 1, 10.0, 1},
      {asP50, 2, 50.0, 1},
      {asGND, 3, 0.0, 1}},
     {1.026737968, 4.705882353, 9.411764706, 21.64705882},
     {asBNC, asPRE, asP50}},
    {{18, 19},
     4,
     {{asBNC, 1, 1.0, 1},
      {asPOD, 2, 0.2056962025, 0},
      {asGND, 0, 0.0, 1},
      {asALT, 3, 0.1769230769, 1}},
     {0.26, 1.2, 2.4, 6.32},
     {}},
    {{20, 21},
     4,
     {{asBNC, 1, 1.0, 1},
      {asPOD, 3, 1.960784314, 0},
      {asPRE, 2, 10.09090909, 1},
      {asGND, 0, 0.0, 1}},
     {1.026737968, 4.705882353, 9.411764706, 21.31487889},
     {asBNC, asPRE}},
};

using P = std::pair<int32_t, int32_t>;

// Calibration points by model index; record 0 is the ground point and has no table entries.
std::vector<TKyrOffsetRecord> OffsetsOf(int32_t ModelIndex) {
    const auto ground = [](int32_t Source, int32_t Range) {
        TKyrOffsetRecord r;
        r.Source = Source;
        r.Range = Range;
        return r;
    };
    // Source 0 is the BNC input on models from 6 up, and source 2 is asPRE, or asP20 on models 8,
    // 16, 17 and 23.
    const TKyrOffsetRecord bncRanges{2, 0, 1, {P{0, 0}, {0, 1}, {0, 2}, {0, 3}}};
    const TKyrOffsetRecord preRanges{3, 2, 1, {P{2, 0}, {2, 1}, {2, 2}, {2, 3}}};
    if (ModelIndex <= 5)
        return {ground(0, 0), {1, 0, 0, {P{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}}}};
    if (ModelIndex == 6)
        return {ground(1, 1), {1, 1, 0, {P{0, 0}, {1, 0}, {2, 0}}}, bncRanges, preRanges};
    // Source 3 is asGND in the analog rows of these models. The record of Kind 1 takes range 0 of
    // all four sources, ground first.
    if (IsIn(ModelIndex, {7, 8, 16, 17, 20, 21, 22, 23}))
        return {ground(3, 1), {1, 3, 0, {P{3, 0}, {0, 0}, {1, 0}, {2, 0}}}, bncRanges, preRanges};
    if (IsIn(ModelIndex, {9, 10, 11, 12}))
        return {ground(1, 1), {1, 1, 0, {P{1, 0}, {0, 0}}}, bncRanges};
    if (IsIn(ModelIndex, {13, 14, 15}))
        return {ground(4, 1),
                {1, 4, 0, {P{4, 0}, {0, 0}, {1, 0}, {2, 0}, {2, 0}}},
                bncRanges,
                preRanges,
                {4, 3, 1, {P{3, 0}, {3, 1}, {3, 2}, {3, 3}}}};
    // 18, 19
    return {ground(2, 1), {1, 2, 0, {P{0, 0}, {1, 0}, {2, 0}, {3, 0}}}, bncRanges};
}

// Offset DAC of the models with member 22: span (volts per 32768 codes), fine-bit mask, step.
struct TOffsetDacRow {
    std::initializer_list<int32_t> ModelIndices;
    double Span;
    int32_t Mask;
    double Step;
};

const TOffsetDacRow offsetDacRows[] = {
    {{6}, 4.084967320261438, 255, 0.0},
    {{7, 8, 16, 17}, 6.038647342995169, 63, 0.0},
    {{13, 14, 15}, 8.169934640522875, 255, 0.78125},
    {{20, 21}, 8.169934640522875, 15, 0.0},
    {{22, 23}, 6.038647342995169, 15, 0.0},
};

} // namespace

const TKyrSourceRecord& TKyrChannelSetup::GetSource(int32_t Index) const {
    // The check runs on the signed index; after the cast a negative one would turn into a huge
    // offset.
    if (Index < 0 || Index >= GetSourceCount())
        throw std::out_of_range("source index " + std::to_string(Index));
    return Sources[static_cast<size_t>(Index)];
}

// Codes are checked against the seven map entries before the lookup; entries that no source
// claimed still hold -1.
int32_t TKyrChannelSetup::GetSourceIndex(int32_t Code) const {
    if (Code < 0 || Code >= static_cast<int32_t>(SourceMap.size())) return -1;
    return SourceMap[static_cast<size_t>(Code)];
}

// Capabilities and model index go unused: all models get a Count of 1 and a single 5 V range.
TKyrLogicSetup::TKyrLogicSetup(TComponent* Owner, const TKyrCapabilities&, int32_t)
    : TKyrChannelSetup(Owner) {
    Count = 1;
    Sources.push_back({asPOD, 0, 1.0, 0, {5.0}});
    SourceMap[asPOD] = 0;
}

TKyrAnalogSetup::TKyrAnalogSetup(TComponent* Owner, const TKyrCapabilities&, int32_t ModelIndex)
    : TKyrChannelSetup(Owner) {
    ModelIndex = ValidModelIndex(ModelIndex);
    for (const TAnalogRow& row : analogRows) {
        if (!IsIn(ModelIndex, row.ModelIndices)) continue;
        // Models 22 and 23 share their rows with models whose Count is 2, so their 4 is set here.
        Count = ModelIndex == 22 || ModelIndex == 23 ? 4 : row.Count;
        const std::vector<double> base(row.BaseRanges);
        for (const TSourceRow& s : row.Sources) {
            TKyrSourceRecord r{s.Code, s.Select, s.Scale, s.ScaleIndex, base};
            // A scale of 0.0 would divide by zero. Otherwise each source scales its own copy of
            // the base: on model 7 the first range of asPOD is 1.138339921 / 2.173913043 = 0.5236
            // V. A scale below 1 widens the ranges, as on model 9, where 0.262 / 0.1696928559
            // gives 1.544 V.
            if (s.Scale != 0.0)
                for (double& v : r.Ranges)
                    v /= s.Scale;
            // The map takes the size before the push, which is the index the new record is about
            // to get.
            SourceMap[s.Code] = static_cast<int32_t>(Sources.size());
            Sources.push_back(std::move(r));
        }
        // Codes become bits: asBNC and asPRE give 2 | 16 = 18.
        for (uint8_t code : row.OffsetSources)
            OffsetSources |= 1u << code;
    }
    if (ModelIndex <= 5) {
        // The second channel input is a copy of the first, code included; the BNC code leads
        // to the copy.
        Sources.push_back(Sources.front());
        SourceMap[asPOD] = 0;
        SourceMap[asBNC] = 1;
    }
}

TKyrReferenceSetup::TKyrReferenceSetup(TComponent* Owner, const TKyrCapabilities& Capabilities,
                                       int32_t ModelIndex)
    : TKyrInputSetupCustom(Owner) {
    ModelIndex = ValidModelIndex(ModelIndex);
    // Without member 21 all four reference values stay 0.0, and TKyrRegister works out 0 for the
    // reference registers.
    if (!Capabilities.test(21)) return;
    ReferenceOffset = 0.5;
    if (IsIn(ModelIndex, {11, 12})) {
        ReferenceBase = 768.0 / 13.0;
        ReferenceSpan = 256.0 - ReferenceBase;
    } else if (IsIn(ModelIndex, {13, 14, 15, 18, 19, 20, 21, 22, 23})) {
        ReferenceBase = 51.2;
        ReferenceSpan = 256.0 - 51.2;
    } else if (ModelIndex <= 5) {
        // The scale is 3.3 * 1000 / 180 = 18.33 and the offset (18.33 - 3.3) / 36.67 = 0.41 in
        // place of 0.5. Base and span stay 0.0 here.
        const double v = 3.3, r1 = 180.0, r2 = 820.0;
        ReferenceScale = v * (r1 + r2) / r1;
        ReferenceOffset = (ReferenceScale - v) / (2.0 * ReferenceScale);
    }
}

TKyrInputSetup::TKyrInputSetup(TComponent* Owner, const TKyrCapabilities& Capabilities,
                               int32_t ModelIndex)
    : TKyrInputSetupCustom(Owner), Logic(Make<TKyrLogicSetup>(this, Capabilities, ModelIndex)),
      Analog(Make<TKyrAnalogSetup>(this, Capabilities, ModelIndex)),
      Reference(Make<TKyrReferenceSetup>(this, Capabilities, ModelIndex)) {
    // The sub-setups above were given the raw index and validate it themselves where they use it;
    // this is for the lookups below.
    ModelIndex = ValidModelIndex(ModelIndex);
    DelayConstant = Capabilities.test(1) ? 3.0 : 0.0;
    // Without member 22, or for a model in no row, span and step stay 0.0 and the mask stays 255.
    // The loop has no break, so a model listed twice would take the later row.
    if (Capabilities.test(22))
        for (const TOffsetDacRow& row : offsetDacRows)
            if (IsIn(ModelIndex, row.ModelIndices)) {
                OffsetSpan = row.Span;
                OffsetMask = row.Mask;
                OffsetStep = row.Step;
            }
    Offsets = OffsetsOf(ModelIndex);
}

const TKyrOffsetRecord& TKyrInputSetup::GetOffset(int32_t Index) const {
    if (Index < 0 || Index >= GetOffsetCount())
        throw std::out_of_range("offset record " + std::to_string(Index));
    return Offsets[static_cast<size_t>(Index)];
}
