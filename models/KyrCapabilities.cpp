/*
 * Answers which capability members a model index has, as a bit set built anew on each call from a
 * constant table. ValidModelIndex first brings the index into range, then the rows are scanned and
 * the members of the matching row are set. The indices 0 to 23 each stand in exactly one row, so a
 * set comes from one row alone.
 */
#include "models/KyrCapabilities.h"

#include "models/KyrModelID.h"

#include <initializer_list>

namespace {

struct TCapabilityRow {
    std::initializer_list<int> ModelIndices;
    // Member numbers must stay below 256, because bitset::set throws std::out_of_range beyond its
    // size.
    std::initializer_list<int> Members;
};

// Model index 0, the unrecognised model, shares the newer generation's set of 2 and 5.
const TCapabilityRow rows[] = {
    {{0, 2, 5}, {1, 4, 6, 7, 10, 13, 15, 16, 17, 18, 21, 22, 30, 32, 33, 34, 36, 37}},
    {{1}, {1, 4, 6, 10, 13, 15, 16, 17, 18, 21, 22, 30, 32, 33, 34, 35, 36, 37}},
    {{3}, {1, 4, 6, 7, 10, 13, 15, 16, 17, 18, 21, 22, 30, 32, 33, 34, 35, 36, 37}},
    {{4}, {1, 4, 6, 10, 13, 15, 16, 17, 18, 21, 22, 30, 33, 34, 35, 36}},
    {{6}, {1, 2, 4, 5, 8, 9, 15, 17, 18, 22, 23, 25, 26, 27, 29}},
    {{7, 8}, {1, 3, 8, 10, 12, 14, 15, 16, 17, 18, 19, 20, 22, 23, 24, 28, 29, 30, 31, 32}},
    {{9, 10}, {0, 1, 4}},
    {{11}, {1, 2, 4, 8, 11, 15, 17, 21}},
    {{12}, {1, 2, 4, 8, 11, 15, 17, 18, 21}},
    {{13, 14}, {1, 2, 4, 5, 8, 9, 11, 15, 17, 18, 21, 22, 23, 24, 29}},
    {{15}, {1, 2, 4, 5, 6, 8, 9, 10, 11, 15, 16, 17, 18, 21, 22, 23, 24, 29, 30, 32}},
    {{16, 17}, {1, 3, 7, 8, 10, 11, 14, 15, 16, 17, 18, 19, 20, 22, 23, 24, 29, 30, 31, 32}},
    {{18, 19}, {1, 3, 8, 15, 17, 21, 23, 24, 29}},
    {{20}, {1, 3, 8, 15, 17, 18, 19, 21, 22, 23, 24, 29}},
    {{21, 22, 23}, {1, 3, 8, 10, 15, 17, 18, 19, 21, 22, 23, 24, 29, 30, 32}},
};

} // namespace

TKyrCapabilities KyrModelCapabilities(int ModelIndex) {
    ModelIndex = ValidModelIndex(ModelIndex);
    TKyrCapabilities set;
    // Index 10 matches the row {9, 10} and yields members 0, 1 and 4.
    for (const auto& row : rows)
        for (int index : row.ModelIndices)
            if (index == ModelIndex)
                for (int member : row.Members)
                    set.set(static_cast<size_t>(member));
    return set;
}
