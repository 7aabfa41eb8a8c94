/*
 * Turns a model index into the description of a device: capabilities, setups, fixed numbers and
 * the table that maps logical registers to addresses. The constructor fills the fields in an order
 * that matters, since the capabilities feed the input and trigger setups and BuildRegisters reads
 * both Capabilities and Index. BuildRegisters starts from an empty table and adds rows according
 * to generation, capability members and model index. AttachGenerator may later replace the output
 * limits.
 */
#include "models/KyrModel.h"

#include "models/KyrClocksModal.h"
#include "models/KyrClocksTable.h"
#include "models/KyrGenModel.h"
#include "models/KyrInputSetup.h"
#include "models/KyrModelID.h"
#include "models/KyrTraceModes.h"
#include "models/KyrTriggerSetup.h"

#include <initializer_list>
#include <stdexcept>
#include <string>

namespace {

struct TRegisterRow {
    int32_t Register, Address, Width, Selector;
    bool Always;
};

// Rows of both generations.
constexpr TRegisterRow commonRows[] = {
    {5, 7, 1, 1, false},   {41, 55, 1, 0, false}, {42, 56, 1, 0, false}, {27, 44, 1, 0, false},
    {28, 45, 1, 0, false}, {47, 61, 1, 0, false}, {48, 62, 1, 0, false},
};

// Newer generation. Registers 26 and 27 both start at address 44: 26 is the pair, 27 its low
// byte.
// clang-format off
constexpr TRegisterRow newerRows[] = {
    // register address width selector always
    { 0,   8, 3, 1, true},
    { 3,   5, 1, 1, false},
    { 4,   6, 1, 1, false},
    { 9,  30, 1, 0, false},
    {10,  48, 1, 0, false},
    {11,  24, 2, 0, false},
    {12,  26, 2, 0, false},
    {13,  28, 2, 0, false},
    {14,  22, 2, 0, false},
    {15,  54, 1, 0, false},
    {20,  33, 1, 0, false},
    {21,  34, 4, 0, false},
    {23,  38, 2, 0, false},
    {24,  42, 2, 0, false},
    {26,  44, 2, 0, false},
    {29,  49, 1, 0, false},
    {33,  46, 2, 0, false},
    {34,  20, 2, 0, false},
    {43,  57, 1, 0, false},
    {44,  58, 2, 0, false},
    {45,  50, 2, 0, false},
    {46,  52, 2, 0, false},
    {59, 102, 2, 2, false},
    {60, 100, 2, 2, false},
    {61, 104, 2, 2, false},
    {66,  68, 2, 0, false},
    {86, 123, 1, 2, false},
    {87, 124, 1, 2, false},
    {89, 250, 1, 2, false},
    {90, 251, 1, 2, false},
    {91, 252, 1, 2, false},
};
// clang-format on

struct TOutputLimitRow {
    std::initializer_list<int32_t> ModelIndices;
    double Max, Min, OffsetLow, Span, OffsetHigh;
};

// Used for models with member 11; such a model without a row keeps limits of 0.0.
const TOutputLimitRow outputLimitRows[] = {
    {{11, 12}, 5.0, -5.0, -5.6, 10.0, -0.6},
    {{13}, 5.0, -4.2, -4.2, 10.0, 0.8},
    {{14, 15}, 5.0, -5.0, -7.4, 10.0, 2.6},
    {{16, 17}, 5.0, -5.0, -7.5, 10.0, 2.5},
};

constexpr std::array<int32_t, TKyrModel::ConstantCount> baseConstants{
    0,   0,  1,  2,  2,  3,  0,  2,  2,  4,  4, 25, 7, // 0 to 12
    0,   0,  0,  0,  0,  0,  0,  0,  0,  0,  0,        // 13 to 23
    127, 83, 40, 27, 25, 15, 18, 11, 17, 10,           // 24 to 33
};

constexpr std::array<int32_t, 2> slowClocks{1000000, 2000000};

} // namespace

TKyrModel::TKyrModel(TComponent* Owner, int32_t ModelIndex) : TComponent(Owner) {
    const int32_t m = ValidModelIndex(ModelIndex);
    Index = static_cast<uint8_t>(m);
    IdentCheck = m != 2 && m != 5;
    // A model index that several IDs share gets the ID of its first row, which may differ from the
    // one the device reported; index 0 gets an empty ID.
    ModelID = KyrModelIDOf(m);

    Capabilities = KyrModelCapabilities(m);
    const bool newer = Capabilities.test(KyrNewerGeneration);

    TraceModes = Make<TKyrTraceModes>(this, m);
    BlockSize = newer ? 65536 : 256;

    MaxRate = newer ? 50000000.0 : 100000000.0;
    SlowClockSelect = 0;
    SlowRateCount = 9;
    AuxCount = 2;
    Constants = baseConstants;
    // Constants 10 to 12 have the same values as HighDivisor of trace modes 10 to 12 on the models
    // from 6 up: 4, 25 and 7, or 4, 50 and 8 on these two.
    if (m == 22 || m == 23) {
        Constants[11] = 50;
        Constants[12] = 8;
    }

    if (Capabilities.test(11)) {
        OutputKind = m == 16 || m == 17 ? 7 : 2;
        for (const auto& row : outputLimitRows)
            if (IsIn(m, row.ModelIndices)) {
                OutputMax = row.Max;
                OutputMin = row.Min;
                OffsetLow = row.OffsetLow;
                OutputSpan = row.Span;
                OffsetHigh = row.OffsetHigh;
            }
    }

    DelayMin = 800;
    DelayLead = 3400;
    // GetSlowClock reads SlowClockSelect, so that must be set by now: 2000000 / 1000000 = 2. A
    // later change of the select doesn't update DelayUnit.
    DelayUnit = 2000000 / GetSlowClock();
    DelayTail = 2000;
    PlayMax = m == 11 ? 11600 : IsIn(m, {6, 12, 13, 14, 15}) ? 12800 : 1600;
    AuxCode = m <= 5 || m == 9 || m == 10 ? 0 : m == 11 || m == 12 ? 59 : 51;
    // Index into the table of GetBufferBits: models 13 to 15 get class 2 and so 18 bits, models 16
    // and 17 class 3 and 20 bits.
    BufferClass = IsIn(m, {13, 14, 15})       ? 2
                  : IsIn(m, {20, 21, 22, 23}) ? 1
                  : IsIn(m, {16, 17})         ? 3
                                              : 0;
    MaxSumCount = m == 9 || m == 10 ? 8 : 256;

    InputSetup = Make<TKyrInputSetup>(this, Capabilities, m);
    TriggerSetup = Make<TKyrTriggerSetup>(this, Capabilities, m);
    ModelFlag = m != 9;
    Interleave = Capabilities.test(25) && m == 6 ? 2 : 1;

    if (m <= 5)
        Clocks = Make<TKyrClocksModal>(this, m);
    else
        Clocks = Make<TKyrClocksTable>(this, m);

    BuildRegisters();
}

void TKyrModel::BuildRegisters() {
    // Registers that no call below maps keep the default entry, and writes to them are ignored.
    // That lets TKyrRegister write its start values without asking which registers a model has.
    Registers.assign(RegisterCount, TKyrVMREntry{});
    // A later call for the same register replaces the earlier entry, so the order of the blocks
    // below counts. A register number of RegisterCount or more throws through at().
    auto set = [this](int32_t Register, int32_t Address, int32_t Width = 1, int32_t Selector = 0,
                      bool Always = false) {
        // The entry takes selector, width and address in the reverse of the parameter order.
        Registers.at(static_cast<size_t>(Register)) = {Selector, Width, Address, Always ? 1 : 0};
    };
    const auto has = [this](int Member) { return Capabilities.test(static_cast<size_t>(Member)); };
    const int32_t m = Index;

    for (const auto& r : commonRows)
        set(r.Register, r.Address, r.Width, r.Selector, r.Always);

    if (has(KyrNewerGeneration)) {
        for (const auto& r : newerRows)
            set(r.Register, r.Address, r.Width, r.Selector, r.Always);
        // commonRows and newerRows hold the complete table of the newer generation; the rest is
        // for the older one.
        return;
    }

    if (has(15)) set(10, 48);
    if (has(32)) set(15, 28);

    set(3, 5, 1, 1);
    set(4, 6, 1, 1);
    set(20, 33);
    set(21, 34, 4);
    set(25, 42, 2);
    set(14, 23);
    set(9, 24);
    set(11, 25);
    set(12, 26);
    set(13, 27);
    set(8, 15);
    if (has(31)) set(7, 14);
    set(22, 38, 4);

    if (IsIn(m, {6, 9, 10, 11, 12}))
        set(0, 3, 2, 1, true);
    else
        set(0, 8, 3, 1, true);

    // Registers 7 and 6 both lead to address 14, each under its own member.
    if (has(4)) set(6, 14);
    if (has(10)) {
        set(30, 21, 1, 1);
        set(31, 22, 1, 1);
    }
    if (has(8)) set(32, 49, 1, 1);
    if (has(20)) set(36, 50, 1, 1);

    if (has(17)) {
        set(38, 52);
        // Address 104 belongs to register 62 with member 19 and to register 61 without it.
        // TKyrRegister writes the same 163 to registers 61 to 65, so the address starts alike
        // either way.
        if (has(19)) {
            set(62, 104, 1, 2);
            set(63, 105, 1, 2);
            if (IsIn(m, {20, 21, 22, 23})) {
                set(64, 106, 1, 2);
                set(65, 107, 1, 2);
            }
        } else {
            set(61, 104, 1, 2);
        }
    }

    if (has(12)) {
        set(72, 121, 1, 2);
        set(71, 120, 1, 2);
        set(75, 122, 1, 2);
    }

    // Runs after the block for member 12 and wins if a model has both. On models 16 and 17 the two
    // blocks give the same addresses.
    if (has(11)) {
        set(39, 53);
        set(40, 54);
        const bool module = m == 16 || m == 17;
        set(72, module ? 121 : 106, 1, 2);
        set(71, module ? 120 : 105, 1, 2);
        set(75, module ? 122 : 107, 1, 2);
    }

    if (has(18)) set(44, 59, 2);

    if (has(21)) {
        if (has(4)) {
            set(54, 100, 1, 2);
        } else {
            set(55, 100, 1, 2);
            set(56, 101, 1, 2);
            set(57, 102, 1, 2);
            set(58, 103, 1, 2);
        }
    }

    if (has(22)) {
        set(76, 108, 2, 2);
        set(77, 110, 2, 2);
        set(78, 112, 2, 2);
        set(79, 114, 2, 2);
    }

    // The list names the models without this register, so a new model gets it unless added here.
    if (!IsIn(m, {6, 9, 10, 11, 12, 13, 14, 15, 18})) set(82, 116, 1, 2);

    if (has(23)) {
        set(50, 96, 1, 2);
        set(51, 97, 1, 2);
        if (!has(4)) {
            set(52, 98, 1, 2);
            set(53, 99, 1, 2);
        }
    }

    if (has(16)) {
        set(49, 63);
        set(86, 123, 1, 2);
        set(87, 124, 1, 2);
        set(88, 125, 1, 2);
    }
}

// A SlowClockSelect above 1 throws std::out_of_range.
int32_t TKyrModel::GetSlowClock() const {
    return slowClocks.at(SlowClockSelect);
}

int32_t TKyrModel::GetConstant(uint8_t AIndex) const {
    if (AIndex >= Constants.size())
        throw std::out_of_range("model constant " + std::to_string(AIndex));
    return Constants[AIndex];
}

int32_t TKyrModel::GetBufferBits() const {
    constexpr std::array<int32_t, 4> bits{16, 17, 18, 20};
    return bits.at(BufferClass);
}

void TKyrModel::AttachGenerator(TKyrGenModel* GenModel) {
    Generator = GenModel;
    // A null generator is stored too, but the limits in force stay as they are.
    if (!GenModel || Capabilities.test(11)) return;
    const TKyrOutputLimits& Limits = GenModel->Limits;
    // Limits is ordered span, minimum, maximum, low, high, unlike the fields of TOutputLimitRow.
    OutputSpan = Limits[0];
    OutputMin = Limits[1];
    OutputMax = Limits[2];
    OffsetLow = Limits[3];
    OffsetHigh = Limits[4];
}
