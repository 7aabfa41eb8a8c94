/*
 * Samples a wave into byte tables, uploads them to generator memory and starts the engine that
 * plays them. The engine hands shape changes to Table1 and period changes to Table2, prepares
 * whichever changed, and derives from both the step that reads the first table into the second.
 * Programming loads or selects the shape, issues the play command and then programs Table2. The
 * Uploaded flag keeps samples from being sent again until new values are set.
 */
#include "models/KyrGenTable.h"

#include "acquisition/KyrAssign.h"
#include "kernel/Rounding.h"
#include "models/KyrGen.h"
#include "models/KyrGenTick.h"

#include <algorithm>
#include <cmath>
#include <limits>

TKyrGenTable::TKyrGenTable(TComponent* Owner, int32_t AIndex)
    : TKyrGenTickProp(Owner, AIndex), WaveTable(Make<TKyrWaveTable>(this)) {}

void TKyrGenTable::SetSpec(const TKyrGenTableSpec& ASpec) {
    Spec = ASpec;
    SetCount(Spec.Size);
}

void TKyrGenTable::SetCount(int32_t N) {
    Count = std::max(N, 1);
}

int32_t TKyrGenTable::PlayEntry() const {
    return (Gen()->GenModel->Flags & gfBuiltIn) ? 4 : 2;
}

void TKyrGenTable::SetValues(const std::vector<double>& V) {
    Values.resize(V.size());
    for (size_t i = 0; i < V.size(); ++i)
        Values[i] =
            static_cast<uint8_t>(std::clamp(RoundToInt((V[i] + 1) * Spec.Scale / 2), 0, 255));
    Uploaded = false;
}

void TKyrGenTable::SetPhase(double X) {
    // Written so that NaN is refused along with negative phases; the old phase then stays.
    if (!(X >= 0)) return;
    // The phase is a fraction of one period, and Decimation is the number of periods in the table:
    // 0.25 with 1000 samples and 4 periods gives 62. Whole turns wrap by the modulo.
    const int64_t samples = TruncToInt<int64_t>(X * Count / std::max(Decimation, 1));
    PhaseCount = static_cast<int32_t>(samples % Count);
}

void TKyrGenTable::SetRate(double X) {
    Rate = X;
    // With Fixed at 0 the wave is spread over the full Spec.Size, and the rate is scaled by the
    // same ratio so that its duration stays the same.
    if (Spec.Fixed == 0) {
        Decimation = 1;
        if (Count != Spec.Size) Rate = Spec.Size * X / Count;
        SetCount(Spec.Size);
        return;
    }
    TKyrGenTick* tick = Gen()->Tick;
    tick->SetRate(X);
    const double t = tick->Rate();
    // Samples of one period at the tick rate. A period longer than the table (a wave of 0 Hz
    // included) fills the whole table once: the slowest wave the table holds at this tick.
    const double period = X > 0 ? t * Count / X : std::numeric_limits<double>::infinity();
    // As many whole periods as fit are stored. With a size of 1024, a multiple of 2 and 301
    // samples per period, 3 periods give 903 samples, rounded down to 902.
    Decimation = std::max(TruncToInt(Spec.Size / period), 1);
    Rate = t;
    const double samples = std::min(period * Decimation, static_cast<double>(Spec.Size));
    SetCount(TruncToInt(samples));
    const int32_t m = Gen()->GenModel->CountMultiple;
    if (m > 1) {
        SetCount(m * (Count / m));
        if (Count < m) SetCount(m);
    }
}

bool TKyrGenTable::Prepare() {
    if (!TKyrGenTickProp::Prepare()) return false;
    SetCount(WaveTable->GetCount());
    // SetRate can change Count, Rate and Decimation, so resampling and the phase have to follow
    // it.
    SetRate(WaveTable->GetRate());
    SetValues(WaveTable->Resample(Count, Rate));
    SetPhase(WaveTable->GetParams().D[2]);
    Symmetry = WaveTable->GetParams().D[1];
    WaveTable->ClearChanges();
    return true;
}

void TKyrGenTable::Program() {
    TKyrGen* gen = Gen();
    if (!Uploaded) {
        TKyrMachineMemory* memory = gen->Memory;
        memory->Select(Spec.MemoryIndex);
        memory->SetOffset(Spec.Offset);
        // Zeroing the whole area first leaves no remains of a longer table behind a shorter one.
        memory->Fill(Spec.Size, 0);
        memory->SetOffset(Spec.Offset);
        memory->Write(Values);
        Uploaded = true;
    }
    if (Spec.MemoryIndex == PlayEntry()) gen->RegMap->Set(7, Count);
}

void TKyrGenTable::Assign(const TComponent* Source) {
    if (dynamic_cast<const TKyrWaveTable*>(Source)) WaveTable->Assign(Source);
    TKyrGenProp::Assign(Source);
}

int32_t TKyrGenTable::Remaining() const {
    // Samples after the symmetry point: 1000 samples at 0.3 leave 700.
    return Count - RoundToInt(Count * Symmetry);
}

TKyrGenEngine::TKyrGenEngine(TComponent* Owner, int32_t AIndex)
    : TKyrMachineProperty(Owner, AIndex), WaveTable(Make<TKyrWaveTable>(this)),
      Table1(Make<TKyrGenTable>(Owner, 1)), Table2(Make<TKyrGenTable>(Owner, 2)) {
    // The machine needs its model before the engine is made, since the table sizes come from it.
    const TKyrGenModel* model = TKyrGen::Of(this)->GenModel;
    Table1->SetSpec(model->TableSpecs[0]);
    Table2->SetSpec(model->TableSpecs[static_cast<size_t>(Table2->PlayEntry())]);
    WaveTable->SetCount(Table1->Count);
}

void TKyrGenEngine::Assign(const TComponent* Source) {
    if (!dynamic_cast<const TKyrWaveTable*>(Source)) KyrAssignError(Source);
    WaveTable->Assign(Source);
    const uint32_t changes = WaveTable->GetChanges();
    if (changes & wcShape) Table1->Assign(WaveTable);
    if (changes & wcPeriod) Table2->Assign(WaveTable);
}

bool TKyrGenEngine::Prepare() {
    const uint32_t changes = WaveTable->GetChanges();
    if (changes & wcShape) Table1->Prepare();
    if (changes & wcPeriod) Table2->Prepare();
    WaveTable->ClearChanges();
    if (SingleTable) return Table2->IsLoaded();
    if (!Table1->IsLoaded() || !Table2->IsLoaded()) return false;
    // Counts and decimations are at least 1.
    const double ratio = static_cast<double>(Table1->Count) * Table2->Decimation /
                         (static_cast<double>(Table1->Decimation) * Table2->Count);
    if (ratio > 0) Ratio = ratio;
    return true;
}

void TKyrGenEngine::Program() {
    if (!SingleTable && Table1->IsLoaded()) {
        if (IsDirect())
            ProgramDirect();
        else
            Table1->Program();
        // This marks Table2 as uploaded, so it has to come before Table2's Program, which then
        // writes only the count.
        ProgramPlay();
    }
    if (Table2->IsLoaded()) Table2->Program();
}

bool TKyrGenEngine::IsDirect() const {
    return (TKyrGen::Of(this)->GenModel->Flags & gfBuiltInOutput) && WaveTable->HasEngineFlag();
}

void TKyrGenEngine::ProgramDirect() {
    static constexpr int32_t Shapes[4] = {0, 3, 1, 2}; // TONE, STEP, RAMP, DAMP
    const TKyrWaveParams& p = WaveTable->GetParams();
    TKyrVMRMap* map = TKyrGen::Of(this)->RegMap;
    // The shape goes out as a code, so no samples need to be written for Table1.
    Table1->Uploaded = true;
    map->Set(8, RoundToInt(65535 * p.D[1]));
    map->Set(1, Shapes[p.Func & 3]);
    EngineCommand(8);
}

void TKyrGenEngine::ProgramPlay() {
    const TKyrWaveParams& p = WaveTable->GetParams();
    TKyrVMRMap* map = TKyrGen::Of(this)->RegMap;
    map->Set(5, TruncToInt(Table1->Count * p.D[2]));
    // The ratio goes out with 16 fractional bits: 2 becomes 131072.
    map->Set(8, TruncToInt(65536 * Ratio));
    map->Set(4, 0);
    map->Set(3, Table2->Count);
    EngineCommand(7);
    // The device fills the second table from the first.
    Table2->Uploaded = true;
}

void TKyrGenEngine::EngineCommand(int32_t N) {
    TKyrGen* gen = TKyrGen::Of(this);
    const uint32_t flags = gen->GenModel->Flags;
    gen->RegMap->Set(0, 0);
    // Command 8 leaves register 1 alone, because ProgramDirect has put the shape code there.
    if (N == 7) {
        gen->RegMap->Set(1, (flags & gfBuiltInOutput) ? 0 : 1);
        if (flags & gfEngineOutput) {
            // These codes come from the output's last Prepare, which has to run before the engine
            // is programmed.
            gen->RegMap->Set(15, gen->Output->AmplitudeCode);
            gen->RegMap->Set(16, gen->Output->OffsetCode);
        }
    }
    gen->Command(N);
}
