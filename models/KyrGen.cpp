/*
 * Builds the generator machines and carries a wave through them to the registers. A root machine,
 * built-in or module, sets up its model, tick, output, commands and register map, then makes a
 * TKyrGenMan, which holds the machines that play the different wave functions. A wave goes through
 * the manager in the order Assign, Prepare, Program: Assign selects the machine by function, and
 * the other two act on that machine. Each machine handles its own properties and hands the rest to
 * its base class. The machine state links the steps: a change sets it to 1, and TKyrGen programs
 * only in state 2.
 */
#include "models/KyrGen.h"

#include "acquisition/KyrAssign.h"

#include <stdexcept>

namespace {

// Register tables by logical register: post string, width, address, always written.
TKyrVMRTable BuiltInTable() {
    // The subscript is the logical register number; numbers not assigned below keep their default
    // entry.
    TKyrVMRTable t(32);
    t[0] = {0, 1, 70, 0};
    t[1] = {0, 1, 71, 0};
    t[2] = {0, 2, 72, 0};
    t[3] = {0, 2, 74, 0};
    t[4] = {0, 2, 76, 0};
    t[5] = {0, 2, 78, 1};
    t[6] = {0, 2, 80, 0};
    t[7] = {0, 2, 82, 0};
    t[8] = {0, 4, 90, 0};
    t[15] = {0, 2, 84, 0};
    t[16] = {0, 2, 86, 0};
    t[19] = {0, 2, 120, 0};
    t[21] = {0, 2, 94, 0};
    t[22] = {0, 2, 96, 0};
    t[31] = {0, 2, 88, 0};
    return t;
}

TKyrVMRTable ModuleTable() {
    struct TRow {
        int32_t Width, Address;
    };
    // A row's position is its logical register number, so a row inserted in the middle would
    // renumber those after it. The last row is register 30, which SelectMode sets.
    static constexpr TRow rows[31] = {
        {2, 4},  {2, 6},  {2, 8},  {2, 10},  {2, 12},  {4, 14},  {4, 18},  {4, 50},
        {4, 70}, {4, 82}, {4, 22}, {4, 26},  {4, 30},  {2, 66},  {2, 68},  {2, 34},
        {2, 36}, {2, 78}, {2, 80}, {2, 38},  {2, 40},  {4, 42},  {4, 46},  {4, 54},
        {4, 58}, {4, 62}, {4, 74}, {2, 230}, {4, 232}, {4, 236}, {2, 254},
    };
    TKyrVMRTable t;
    for (const TRow& r : rows)
        t.push_back({0, r.Width, r.Address, 0});
    t[5].Selector = 1;
    t[5].AlwaysWrite = 1;
    return t;
}

} // namespace

TKyrGen::TKyrGen(TComponent* Owner) : TKyrMachine(Owner) {
    auto* owner = dynamic_cast<TKyrGen*>(Owner);
    // A root has no generator as owner and stops here; BuildRoot gives it its tick and output
    // later. A machine made under a root copies both from it, so the root's Output must exist by
    // then.
    if (!owner) return;
    Tick = Make<TKyrGenTick>(this, 0);
    Output = owner->Output->CreateLike(this);
    TKyrGen::Assign(owner);
}

TKyrGen* TKyrGen::Of(const TComponent* Property) {
    auto* gen = dynamic_cast<TKyrGen*>(Property->GetOwner());
    if (!gen) throw std::logic_error("generator property outside a generator machine");
    return gen;
}

void TKyrGen::Assign(const TComponent* Source) {
    // TKyrGen is tested before TKyrMachine because it is one itself, and the later branch would
    // leave out the model, tick and output.
    if (auto* gen = dynamic_cast<const TKyrGen*>(Source)) {
        TKyrMachine::Assign(*gen);
        GenModel = gen->GenModel;
        if (Tick && gen->Tick) Tick->Assign(gen->Tick);
        if (Output && gen->Output) Output->Assign(gen->Output);
    } else if (dynamic_cast<const TKyrWave*>(Source)) {
        Output->Assign(Source);
    } else if (auto* machine = dynamic_cast<const TKyrMachine*>(Source)) {
        TKyrMachine::Assign(*machine);
    } else {
        KyrAssignError(Source);
    }
}

int32_t TKyrGen::Prepare() {
    // A state above 1 means there is nothing to prepare again until a change sets it back to 1.
    if (GetMachineState() > 1) return GetMachineState();
    Tick->Prepare();
    Output->Prepare();
    return TKyrMachine::Prepare();
}

void TKyrGen::Program() {
    if (GetMachineState() != 2) return;
    Tick->Program();
    Output->Program();
    TKyrMachine::Program();
}

void TKyrGenRoot::BuildRoot(TKyrGenModel* Model) {
    Register0Value = 0;
    GenModel = Model;
    if (!Tick) {
        Tick = Make<TKyrGenTick>(this, 0);
        Tick->Clock = Model->ClockRate;
    }
    if (!Output) Output = Make<TKyrGenOutput>(this, 0);
    // Also an output made before takes the model's limits: without them it has no span.
    Output->Assign(Model);
    TKyrCmdTable commands;
    // The position of a character in CommandMap becomes its command number.
    for (char c : Model->CommandMap)
        commands.emplace_back(1, c);
    Commands = Make<TKyrVMCmd>(this, commands);
    Memory->SetTable(Model->Memories);
}

TKyrGen_DS::TKyrGen_DS(TComponent* Owner, TKyrDriver* ADriver, TKyrVMRCache* Cache, uint8_t Kind)
    : TKyrGenRoot(Owner) {
    BuildRoot(Make<TKyrGenModel>(this, Kind));
    Driver = ADriver;
    ChainLevel = 0;
    RegMap = Make<TKyrVMRMap>(this, Cache, BuiltInTable());
    // Comes after BuildRoot because the manager reads GenModel->Flags, and the machines it makes
    // copy this root's model, tick and output.
    Manager = Make<TKyrGenMan>(this, this);
    SetEnabled(true);
}

TKyrGen_DWG::TKyrGen_DWG(TComponent* Owner, TKyrDriver* ADriver, TKyrGenModel* Model)
    : TKyrGenRoot(Owner) {
    BuildModule(ADriver, Model);
}

void TKyrGen_DWG::BuildModule(TKyrDriver* ADriver, TKyrGenModel* Model) {
    BuildRoot(Model);
    Driver = ADriver;
    ChainLevel = 1;
    RegMap = Make<TKyrVMRMap>(this, nullptr, ModuleTable());
    // The map was given no cache, yet its Cache is used here, so the map has to provide one
    // itself.
    RegMap->Cache->Compact = true;
    Manager = Make<TKyrGenMan>(this, this);
    SetEnabled(true);
}

void TKyrGen_DWG::SelectMode(uint8_t Index) {
    // An index beyond the model's mode codes is ignored, and so is the mode already selected,
    // which saves a needless register change.
    if (Index >= GenModel->ModeCodes.size() || Index == Mode) return;
    RegMap->Set(30, GenModel->ModeCodes[Index]);
    // No command 30: only the register change is sent.
    Command(30);
    Mode = Index;
}

TKyrGenWave::TKyrGenWave(TComponent* Owner)
    : TKyrGen(Owner), Wave(Make<TKyrWave>(this)), Setup(Make<TKyrGenSetup>(this, 0)) {}

bool TKyrGenWave::IsEnabled() const {
    // Without AlwaysEnabled the machine is enabled only while its wave is a table.
    return TKyrGen::IsEnabled() && (Wave->IsTable() || AlwaysEnabled);
}

void TKyrGenWave::Assign(const TComponent* Source) {
    if (dynamic_cast<const TKyrWave*>(Source)) {
        Wave->Assign(Source);
        // State 1 makes the next Prepare take up the new wave; an unchanged wave leaves the state
        // as it was, so the work is not repeated.
        if (Wave->GetChanges() != 0) SetMachineState(1);
        Setup->Assign(Source);
    }
    TKyrGen::Assign(Source);
}

int32_t TKyrGenWave::Prepare() {
    if (!IsPreparable()) return GetMachineState();
    TKyrGen::Prepare();
    // The changes count as handled once the base has prepared; left set, they would put the state
    // back to 1 at the next Assign.
    Wave->ClearChanges();
    Setup->Prepare();
    return GetMachineState();
}

void TKyrGenWave::Program() {
    if (!IsProgrammable()) return;
    Setup->Program();
    TKyrGen::Program();
}

TKyrGen_Modulo::TKyrGen_Modulo(TComponent* Owner)
    : TKyrGenWave(Owner), Engine(Make<TKyrGenEngine>(this, 0)) {
    Register0Value = 2;
}

void TKyrGen_Modulo::Assign(const TComponent* Source) {
    // The engine plays tables only; a plain wave leaves it unloaded.
    if (dynamic_cast<const TKyrWaveTable*>(Source)) Engine->Assign(Source);
    TKyrGenWave::Assign(Source);
}

int32_t TKyrGen_Modulo::Prepare() {
    if (!IsPreparable()) return GetMachineState();
    TKyrGenWave::Prepare();
    // When the engine fails, state 1 keeps TKyrGen::Program from sending anything and leaves the
    // machine to be prepared again.
    if (!Engine->Prepare()) SetMachineState(1);
    return GetMachineState();
}

void TKyrGen_Modulo::Program() {
    if (!IsProgrammable()) return;
    // Each level programs its own parts before calling its base, so the order is engine, setup,
    // tick, output and then the machine itself.
    Engine->Program();
    TKyrGenWave::Program();
}

TKyrGen_Lite::TKyrGen_Lite(TComponent* Owner) : TKyrGen_Modulo(Owner) {
    AlwaysEnabled = true;
}

int32_t TKyrGen_Lite::Prepare() {
    if (!IsPreparable()) return GetMachineState();
    // Bit 0 of the wave's flags selects 2, otherwise 1; this has to be settled before the base
    // prepares.
    SetRegister0Value((Wave->GetParams().Flags & 1) ? 2 : 1);
    return TKyrGen_Modulo::Prepare();
}

TKyrGen_Phase::TKyrGen_Phase(TComponent* Owner)
    : TKyrGen_Modulo(Owner), Phase(Make<TKyrGenPhase>(this, 0)), Chirp(Make<TKyrGenChirp>(this, 0)),
      Factor(Make<TKyrGenFactor>(this, 0)) {
    Factor->Assign(Engine->Table2);
    Phase->Assign(Engine->Table2);
    Chirp->Assign(Engine->Table2);
    // Through the override, so that the engine is sized for the phase accumulator from the
    // start, as it is after any later change of code.
    SetRegister0Value(3);
}

void TKyrGen_Phase::SetRegister0Value(int32_t V) {
    // TKyrGen_Modulo leaves the value at 2, so the constructor's call with 3 passes this test and
    // sizes the wave table.
    if (V == Register0Value) return;
    TKyrGen_Modulo::SetRegister0Value(V);
    // The engine's wave table takes its size from Table1 for value 2 and from Table2 for other
    // values.
    if (V == 2) {
        Engine->WaveTable->SetCount(Engine->Table1->Spec.Size);
    } else {
        Engine->WaveTable->SetCount(Engine->Table2->Spec.Size);
        Engine->Table2->Spec.Fixed = 0;
    }
}

int32_t TKyrGen_Phase::Prepare() {
    if (!IsPreparable()) return GetMachineState();
    const TKyrWaveParams& p = Wave->GetParams();
    // The first matching flag decides, so 0x180 is handled as 0x100. Flags of 0x210 give register
    // values 2 and 3; with none of the three flags, a nonzero D[8] or D[16] gives 4 instead of 3.
    if (p.Flags & 0x100) {
        SetRegister0Value(2);
        SetRegister1Value(1);
    } else if (p.Flags & 0x200) {
        SetRegister0Value(2);
        SetRegister1Value((p.Flags & 0x10) ? 3 : 2);
    } else if (p.Flags & 0x80) {
        SetRegister0Value(3);
        SetRegister1Value(2);
    } else {
        SetRegister0Value(p.D[8] != 0 || p.D[16] != 0 ? 4 : 3);
        SetRegister1Value(0);
    }
    // The register values come first because they can resize the wave table that the engine
    // prepares. Chirp and factor come afterwards, as they are assigned from that table.
    TKyrGen_Modulo::Prepare();
    if (Register0Value == 3 || Register0Value == 4) Phase->Prepare();
    if (Register0Value == 4) {
        Chirp->Assign(Engine->WaveTable);
        Chirp->Prepare();
    }
    Factor->Assign(Engine->WaveTable);
    Factor->Prepare();
    return GetMachineState();
}

void TKyrGen_Phase::Program() {
    if (!IsProgrammable()) return;
    RegMap->Invalidate();
    Phase->Program();
    Chirp->Program();
    Factor->Program();
    TKyrGen_Modulo::Program();
}

TKyrGen_Clock::TKyrGen_Clock(TComponent* Owner)
    : TKyrGenWave(Owner), NoiseProp(Make<TKyrGenNoise>(this, 0)),
      ClockProp(Make<TKyrGenClock>(this, 0)) {
    Register0Value = 1;
}

void TKyrGen_Clock::Assign(const TComponent* Source) {
    if (dynamic_cast<const TKyrWave*>(Source)) {
        ClockProp->Assign(Source);
        NoiseProp->Assign(Source);
    }
    TKyrGenWave::Assign(Source);
}

int32_t TKyrGen_Clock::Prepare() {
    if (!IsPreparable()) return GetMachineState();
    // The && stops at the first failure: the base is then not prepared, and the caller gets the
    // unchanged state.
    if (ClockProp->Prepare() && NoiseProp->Prepare()) TKyrGenWave::Prepare();
    return GetMachineState();
}

void TKyrGen_Clock::Program() {
    if (!IsProgrammable()) return;
    ClockProp->Program();
    NoiseProp->Program();
    TKyrGenWave::Program();
}

TKyrGen_Noise::TKyrGen_Noise(TComponent* Owner)
    : TKyrGenWave(Owner), NoiseProp(Make<TKyrGenNoise>(this, 0)),
      Factor(Make<TKyrGenFactor>(this, 0)) {
    Register0Value = 5;
}

void TKyrGen_Noise::Assign(const TComponent* Source) {
    // A source that is not a wave, such as another generator, goes to the base class alone.
    if (dynamic_cast<const TKyrWave*>(Source)) {
        Factor->Assign(Source);
        NoiseProp->Assign(Source);
    }
    TKyrGenWave::Assign(Source);
}

int32_t TKyrGen_Noise::Prepare() {
    if (!IsPreparable()) return GetMachineState();
    // As in TKyrGen_Clock, the base prepares only when both properties succeed.
    if (NoiseProp->Prepare() && Factor->Prepare()) TKyrGenWave::Prepare();
    return GetMachineState();
}

void TKyrGen_Noise::Program() {
    if (!IsProgrammable()) return;
    Factor->Program();
    NoiseProp->Program();
    TKyrGenWave::Program();
}

TKyrGenMan::TKyrGenMan(TComponent* Owner, TKyrGenRoot* Root) : TComponent(Owner) {
    if (Root->GenModel->Flags & gfBuiltIn) {
        Machines[0] = Make<TKyrGen_Lite>(Root);
        Machines[0]->SetEnabled(true);
        // On the built-in generator the root itself plays functions 4 and 5, so preparing those
        // works on the root's own tick and output.
        Machines[4] = Root;
        Machines[5] = Root;
    } else {
        Machines[0] = Make<TKyrGen_Phase>(Root);
        Machines[5] = Make<TKyrGen_Clock>(Root);
        Machines[4] = Make<TKyrGen_Noise>(Root);
        for (size_t i : {0, 4, 5})
            Machines[i]->SetEnabled(true);
    }
    // The remaining functions share the machine of function 0, so a wave assigned for function 2
    // replaces one assigned for function 0.
    for (size_t i : {1, 2, 3, 6, 7})
        Machines[i] = Machines[0];
}

void TKyrGenMan::Assign(TKyrWave* Wave) {
    const uint8_t func = Wave->GetParams().Func;
    // A function number without a slot is ignored, and the machine selected before stays in use.
    if (func >= Machines.size()) return;
    // Another function means another machine, which may have handled these same settings earlier;
    // the mark has to be set before Assign so that it prepares again.
    if (func != Mode) Wave->MarkChanged();
    Mode = func;
    TKyrGen* machine = Machines[Mode];
    machine->Assign(Wave);
    // The root serves noise and clock on the built-in generator but has no wave of its own to
    // go back to preparing on a change, as the engine machines do.
    if (!dynamic_cast<TKyrGenWave*>(machine) && machine->Output->Wave->GetChanges() != 0)
        machine->SetMachineState(1);
}

int32_t TKyrGenMan::Prepare() {
    // Only the machine chosen by the last Assign is prepared, and its state is the result.
    return Machines[Mode]->Prepare();
}

void TKyrGenMan::Program() {
    Machines[Mode]->Program();
}
