/*
 * Builds the table of trigger configurations a model accepts. BlocksOf lists the model's blocks;
 * the constructor expands each into four entries, one per mode, and sets the entry's number in one
 * bit set per property. Intersecting a type, mode, sub-source, source and class set thus leaves
 * the matching entries. DeviceTriggerOf and the constructor's first loop number the device
 * triggers separately, so the two must be changed together.
 */
#include "models/KyrTriggerSetup.h"
#include "models/KyrModelID.h"

#include <initializer_list>
#include <vector>

namespace {

enum : uint8_t { tMASK = 0, tBAND = 1, tCOMP = 2, tSALT = 3 };

struct TBlock {
    uint8_t Type;
    int32_t SubSource;
    int32_t Source;
    uint8_t Class;
};

// Source 4 keeps MASK blocks out of the source sets of the four channels.
constexpr TBlock Mask(uint8_t Class) {
    return {tMASK, 0, 4, Class};
}

// The device trigger that serves a block follows from its type, sub-source and source.
uint8_t DeviceTriggerOf(const TBlock& b) {
    if (b.Type == tMASK) return 0;
    // Groups of four sources run BAND, COMP, SALT, from 1 for sub-source 1 and from 13 for
    // sub-source 0. COMP with sub-source 0 and source 1 gives 4 + 13 + 1 = 18.
    const int base = (b.Type - tBAND) * 4 + (b.SubSource == 1 ? 1 : 13);
    return static_cast<uint8_t>(base + b.Source);
}

// The order of the blocks fixes the entry numbers, so moving one renumbers entries. The longest
// lists hold 17 blocks, which make 68 of the 256 possible entries.
std::vector<TBlock> BlocksOf(int32_t ModelIndex) {
    std::vector<TBlock> blocks;
    auto add = [&](std::initializer_list<TBlock> list) { blocks.insert(blocks.end(), list); };
    switch (ModelIndex) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
        add({{tCOMP, 0, 0, 2},
             {tCOMP, 0, 1, 2},
             {tSALT, 0, 0, 2},
             {tSALT, 0, 1, 2},
             Mask(0),
             Mask(1),
             {tCOMP, 0, 0, 0},
             {tCOMP, 0, 1, 0},
             {tSALT, 0, 0, 0},
             {tSALT, 0, 1, 0}});
        break;
    case 6:
        for (uint8_t c : {2, 0})
            add({{tCOMP, 1, 0, c},
                 {tBAND, 1, 0, c},
                 {tCOMP, 0, 0, c},
                 {tBAND, 0, 0, c},
                 {tCOMP, 0, 1, c},
                 {tBAND, 0, 1, c}});
        add({Mask(1), Mask(0)});
        break;
    case 7:
    case 8:
    case 16:
    case 17:
        for (uint8_t c : {0, 2}) {
            add({{tCOMP, 1, 0, c},
                 {tCOMP, 1, 1, c},
                 {tBAND, 1, 0, c},
                 {tBAND, 1, 1, c},
                 {tCOMP, 0, 0, c},
                 {tCOMP, 0, 1, c},
                 {tBAND, 0, 0, c},
                 {tBAND, 0, 1, c}});
            if (c == 0) add({Mask(0)});
        }
        break;
    case 9:
    case 10:
        add({{tBAND, 1, 0, 0}, {tBAND, 1, 1, 0}, {tBAND, 0, 0, 0}, {tBAND, 0, 1, 0}, Mask(0)});
        break;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
        add({{tCOMP, 1, 0, 0},
             {tCOMP, 1, 1, 0},
             {tBAND, 1, 0, 0},
             {tBAND, 1, 1, 0},
             {tCOMP, 0, 0, 0},
             {tCOMP, 0, 1, 0},
             {tBAND, 0, 0, 0},
             {tBAND, 0, 1, 0},
             Mask(0)});
        break;
    default: // 18 to 23
        for (uint8_t type : {tCOMP, tBAND})
            for (int32_t sub : {1, 0})
                for (int32_t source = 0; source < 4; ++source)
                    add({{type, sub, source, 0}});
        add({Mask(0)});
        break;
    }
    return blocks;
}

} // namespace

TKyrTriggerSetup::TKyrTriggerSetup(TComponent* Owner, const TKyrCapabilities&, int32_t ModelIndex)
    : TComponent(Owner) {
    ModelIndex = ValidModelIndex(ModelIndex);

    DeviceTriggers[0] = {tMASK, 0, 4};
    for (int32_t source = 0; source < 4; ++source) {
        int32_t n = 1;
        for (int32_t sub : {1, 0})
            for (uint8_t kind : {tBAND, tCOMP, tSALT}) {
                DeviceTriggers[static_cast<size_t>(n + source)] = {kind, sub, source};
                n += 4;
            }
    }

    // Exactly these models have class 2 blocks. For the others the first three slots give class 0,
    // because their class 2 set stays empty.
    const bool wideClasses = ModelIndex <= 8 || ModelIndex == 16 || ModelIndex == 17;
    ClassMap = wideClasses ? std::array<uint8_t, 8>{2, 2, 2, 0, 1, 0, 2, 0}
                           : std::array<uint8_t, 8>{0, 0, 0, 0, 1, 0, 2, 0};

    size_t e = 0;
    for (const TBlock& b : BlocksOf(ModelIndex)) {
        // Model index 4 has no SALT trigger: its SALT blocks stay in the table unreachable.
        const bool unreachable = ModelIndex == 4 && b.Type == tSALT;
        const uint8_t type = unreachable ? uint8_t{tMASK} : b.Type;
        const uint8_t device = unreachable ? 0 : DeviceTriggerOf(b);
        // Mode varies fastest, so an entry's number is four times its block's position plus the
        // mode: block 5 in mode 2 is entry 22.
        for (uint8_t mode = 0; mode < 4; ++mode, ++e) {
            Entries[e] = {type, mode, b.SubSource, b.Source, b.Class, device};
            // Leaving out the type bit hides the entry from lookups by type, while the entries
            // after it keep the numbers they have for the other models sharing this block list.
            if (!unreachable) TypeSets[type].set(e);
            ModeSets[mode].set(e);
            SubSourceSets[static_cast<size_t>(b.SubSource)].set(e);
            SourceSets[static_cast<size_t>(b.Source)].set(e);
            ClassSets[b.Class].set(e);
        }
    }
    EntryCount = static_cast<int32_t>(e);
}
