#include "models/KyrGen.h"

#include "link/KyrLink.h"
#include "support/OwnedComponent.h"
#include "support/TestDriver.h"
#include "tests/support/FakePty.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

namespace {

// A wave of 64 samples per period with the output on.
TKyrWaveParams Wave(uint8_t Func, double Frequency, double Level, double Offset) {
    TKyrWaveParams p;
    p.Func = Func;
    p.D[0] = Frequency;
    p.D[1] = 0.5;
    p.D[6] = Level;
    p.D[7] = Offset;
    p.Flags = 1;
    p.Count = 64;
    return p;
}

// Generators on a driver whose link goes to the fake device on a pseudo-terminal, which records
// what it receives.
class KyrGenerator : public ::testing::Test {
protected:
    void SetUp() override {
        // The link waits for one byte after every chained command.
        Pty.Protocol.SetAfterBar('U');
        link = std::make_unique<TKyrLink>(TKyrLinkSpec("TTY:" + Pty.Name() + ":115200:-"));
        ASSERT_TRUE(link->Open());
        // These tests are about what is sent, not how fast: a loaded machine may echo late.
        link->ReplyTimeout = 2000;
        driver = std::make_unique<TTestDriver>(link.get());
    }
    TKyrGen_DS* BuiltIn() {
        return Make<TKyrGen_DS>(&root, driver.get(), Make<TKyrVMRCache>(&root), uint8_t{2});
    }
    TKyrGen_DWG* Module(uint8_t Kind = 0) {
        return Make<TKyrGen_DWG>(&root, driver.get(), Make<TKyrGenModel>(&root, Kind));
    }
    // Everything the device received since the last call, once it has all been echoed; with
    // Chained, the one-hop wrapping ("[xx]x" per character) taken off.
    std::string Sent(bool Chained) {
        std::string text;
        link->Read(0, 0, text);
        const std::string all = Pty.Protocol.Received();
        std::string fresh = all.substr(seen);
        seen = all.size();
        if (!Chained) return fresh;
        std::string plain;
        for (size_t i = 0; i + 5 <= fresh.size(); i += 5)
            plain += static_cast<char>(std::stoi(fresh.substr(i + 1, 2), nullptr, 16));
        return plain;
    }
    std::string Run(TKyrGenRoot* Gen, const TKyrWaveParams& P) {
        auto wave = MakeOwned<TKyrWaveTable>();
        wave->BuildShape(P);
        Gen->Manager->Assign(wave.get());
        Gen->Manager->Prepare();
        Gen->Manager->Program();
        return Sent(Gen->ChainLevel > 0);
    }
    TFakePty Pty;
    std::unique_ptr<TKyrLink> link;
    std::unique_ptr<TTestDriver> driver;
    TComponent root;
    size_t seen = 0;
};

} // namespace

// A 1 kHz square of 3.3 V around 1.65 V on the built-in generator (40 MHz, tables of 1024
// bytes). Table 1 takes the 64-sample period stretched to 1024 bytes: 512 of 255, 512 of 0.
// Table 2 is played at the smallest divider the mode allows, 40 (1 MHz): 1000 samples per
// period, so the device resamples table 1 into it at a ratio of 1024 / 1000.
TEST_F(KyrGenerator, SquareOnTheBuiltInGenerator) {
    TKyrGen_DS* gen = BuiltIn();
    const std::string program = Run(gen, Wave(1, 1000, 3.3, 1.65));
    const std::string expected =
        // Table 1 cleared: memory 1, 1024 bytes from 0, command 3 with the byte 0.
        "[46]@[00]sn[01]s[4a]@[00]sn[04]s[4e]@[00]sn[00]s00W"
        // Its two runs, 512 bytes each.
        "[4a]@[00]sn[02]s[4e]@[00]sn[00]sffW00W"
        // Play: 1000 samples, offset 0, output codes 65535 and 0, ratio 65536 x 1.024.
        "[47]@[00]s[4a]@[e8]sn[03]sn[00]sn[00]sn[00]sn[00]s[54]@[ff]sn[ff]sn[00]sn[00]s"
        "[5a]@[24]sn[06]sn[01]sn[00]sX"
        // Setup bit 2, divider 40, table length 1000, times 0 and 1, level C, command 5.
        "[48]@[04]sn[00]s[50]@[28]sn[00]sn[e8]sn[03]s[5e]@[00]sn[00]sn[01]sn[00]s"
        "[78]@[00]sn[7f]s7f."
        // Engine code 2, start.
        "[46]@[02]sZ";
    EXPECT_EQ(program, expected);
    EXPECT_EQ(gen->GetMachineState(), 3);
    auto* lite = dynamic_cast<TKyrGen_Lite*>(gen->Manager->Machines[1]);
    ASSERT_NE(lite, nullptr);
    EXPECT_EQ(lite->Engine->Table2->Count, 1000);
    EXPECT_EQ(lite->Tick->Divider, 40);

    // Nothing changed: nothing is sent again.
    EXPECT_EQ(Run(gen, Wave(1, 1000, 3.3, 1.65)), "");
}

// The square of the test above with the engine's own shapes (flags2 bit 1) and symmetry 0.25:
// table 1 is not uploaded; register 8 := rint(65535 x 0.25) = 16384 and register 1 := 3 (STEP),
// engine command 8; then the play step as above.
TEST_F(KyrGenerator, DirectModeOnTheBuiltInGenerator) {
    TKyrGen_DS* gen = BuiltIn();
    TKyrWaveParams p = Wave(1, 1000, 3.3, 1.65);
    p.D[1] = 0.25;
    p.Flags2 = 2;
    const std::string expected =
        // Registers 0 and 1, register 8 (four bytes), command 8.
        "[46]@[00]sn[03]s[5a]@[00]sn[40]sn[00]sn[00]sY"
        // Play: register 1 back to 0, 1000 samples, output codes, ratio 65536 x 1.024, command 7.
        "[47]@[00]s[4a]@[e8]sn[03]sn[00]sn[00]sn[00]sn[00]s[54]@[ff]sn[ff]sn[00]sn[00]s"
        "[5a]@[24]sn[06]sn[01]sn[00]sX"
        "[48]@[04]sn[00]s[50]@[28]sn[00]sn[e8]sn[03]s[5e]@[00]sn[00]sn[01]sn[00]s"
        "[78]@[00]sn[7f]s7f."
        "[46]@[02]sZ";
    EXPECT_EQ(Run(gen, p), expected);
    EXPECT_EQ(gen->GetMachineState(), 3);
}

// The same square at 4 V around 0 V on module kind 0 (30 MHz, compact registers one hop down
// the chain). The phase accumulator runs at the smallest divider of its mode, 15 (2 MHz), over
// the 1024-byte table: a step of 2^32 x 1000 / 2 MHz = 2147484. Table 1 (512 bytes) is
// uploaded, table 2 filled by the device at a ratio of 512 / 1024. The module's output codes
// are 8-bit: amplitude 4 x 255 / 10 = 102, offset (2.5 + 2) x 255 / 10 = 114.
TEST_F(KyrGenerator, SquareOnAModule) {
    TKyrGen_DWG* gen = Module();
    const std::string program = Run(gen, Wave(1, 1000, 4.0, 0.0));
    const std::string expected =
        // Phase offset 0 and step, chirp 0, factor 1 and table 1 cleared: memory 0, 512 bytes.
        "04@00sn00sn00sn00s0a@00sn02s0e@00sn00sn00sn00s1a@00sn00sn00sn00s"
        "36@00sn00sn00sn00sn9csnc4sn20sn00sn00sn00sn00sn00sn01sn00s>00W"
        // Its two runs of 256 bytes.
        "0a@00sn01s0e@00sn00sn00sn00s>ffW00W"
        // Play: sub-mode 1, 1024 samples, ratio 32768.
        "06@01sn00s0a@00sn04sn00sn00sn00sn00sn00sn00s46@00sn80sn00sn00s>X"
        // Setup bit 2, divider 15, times, output control and levels, table length 1024.
        "08@04sn00s12@0fsn00sn00sn00sn01sn00sn00sn00s"
        "1e@00sn00sn00sn00sn66sn00sn72sn00sn00sn7fsn75sn00sn00sn00sn00sn00sn01sn00sn00sn00sn"
        "00sn04sn00sn00s4e@00sn7fsn00sn7fsn01sn00sn00sn00s7fV"
        // Engine code 3, start.
        "04@03sn00sn00sn00sG";
    EXPECT_EQ(program, expected);
    EXPECT_EQ(gen->GetMachineState(), 3);
    auto* phase = dynamic_cast<TKyrGen_Phase*>(gen->Manager->Machines[1]);
    ASSERT_NE(phase, nullptr);
    EXPECT_EQ(phase->Phase->PhaseStep, 2147484u);
    EXPECT_EQ(phase->Engine->Ratio, 0.5);
}

TEST(KyrGenTick, RateNeverAboveTheRequest) {
    const struct {
        double rate;
        int32_t divider;
    } cases[] = {
        {1000, 10000}, {3, 16384}, {3e6, 4}, // 3.33 MHz would be too fast
        {1e9, 1},      {0, 16384}, {-5, 16384}, {std::nan(""), 16384},
    };
    for (const auto& c : cases) {
        auto tick = MakeOwned<TKyrGenTick>(0);
        tick->SetMax(16384);
        tick->SetRate(c.rate);
        EXPECT_EQ(tick->Divider, c.divider) << c.rate;
    }
    auto tick = MakeOwned<TKyrGenTick>(0);
    tick->SetMax(100);
    tick->SetMin(0); // counts as 1: the rate never divides by 0
    tick->SetDivider(-3);
    EXPECT_EQ(tick->Divider, 1);
    tick->SetMin(50);
    EXPECT_EQ(tick->Divider, 50);
    tick->SetMax(20);
    EXPECT_EQ(tick->Divider, 20);
}

TEST_F(KyrGenerator, OutputCodes) {
    TKyrGen_DS* builtIn = BuiltIn();
    TKyrGen_DWG* module = Module();
    const struct {
        TKyrGen* gen;
        double level, offset, d3;
        int32_t amplitude, offsetCode, levelA;
    } cases[] = {
        // Built-in: amplitude of 65535 at the full 3.3 V; the offset is relative to the level.
        {builtIn, 3.3, 1.65, 0.0, 65535, 0, 0x7F00},
        {builtIn, 3.3 / 2, 3.3, 1.0, 32767, 16383, 0xFF00},
        {builtIn, 5.0, 0.0, -1.0, 65535, 16879, 0},
        {builtIn, -1.0, 9.0, 7.0, 0, 32767, 0xFF00},
        // Module: 8-bit codes over its 10 V span and an offset range of -7.5 to 2.5 V.
        {module, 4.0, 0.0, 0.0, 102, 114, 0x7F00},
        {module, 10.0, 0.0, 0.0, 255, 191, 0x7F00},
        {module, 10.0, 5.0, 0.0, 127, 63, 0x7F00},
        {module, -4.0, -20.0, 0.0, 0, 255, 0x7F00},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.level << " V, " << c.offset << " V");
        TKyrGen* machine = dynamic_cast<TKyrGenRoot*>(c.gen)->Manager->Machines[0];
        TKyrWaveParams p = Wave(0, 1000, c.level, c.offset);
        p.D[3] = c.d3;
        auto wave = MakeOwned<TKyrWave>();
        wave->SetParams(p);
        machine->Output->Assign(wave.get());
        EXPECT_TRUE(machine->Output->Prepare());
        EXPECT_EQ(machine->Output->AmplitudeCode, c.amplitude);
        EXPECT_EQ(machine->Output->OffsetCode, c.offsetCode);
        EXPECT_EQ(machine->Output->LevelA, c.levelA);
        EXPECT_EQ(machine->Output->Control, 117);
        // An unchanged wave leaves the codes as they are.
        machine->Output->Assign(wave.get());
        EXPECT_FALSE(machine->Output->Prepare());
    }
}

TEST_F(KyrGenerator, TableBytesAreClampedToTheirRange) {
    auto* lite = dynamic_cast<TKyrGen_Lite*>(BuiltIn()->Manager->Machines[0]);
    ASSERT_NE(lite, nullptr);
    TKyrGenTable* table = lite->Engine->Table1;
    EXPECT_EQ(table->Count, 1024);
    table->SetValues({-1, 0, 1, 3, -7, std::nan("")});
    EXPECT_EQ(table->Values, (std::vector<uint8_t>{0, 128, 255, 255, 0, 0}));
}

// The table fits one period at the tick rate and never divides by a decimation of 0: a wave
// longer than the table at the slowest tick fills the whole table.
TEST_F(KyrGenerator, FixedTableRates) {
    auto* lite = dynamic_cast<TKyrGen_Lite*>(BuiltIn()->Manager->Machines[0]);
    ASSERT_NE(lite, nullptr);
    TKyrGenTable* table = lite->Engine->Table2; // 1024 bytes, divider 40..16384 at 40 MHz
    lite->SetRegister0Value(2);
    const struct {
        double frequency;
        int32_t divider, decimation, count;
        double rate;
    } cases[] = {
        {1000, 40, 1, 1000, 1e6},
        {100, 391, 1, 1022, 40e6 / 391},   // 1023.02 samples, cut to an even count
        {5, 7813, 1, 1022, 40e6 / 7813},   // the divider 7812 would be a little fast
        {1, 16384, 1, 1024, 40e6 / 16384}, // 2441 samples would not fit
        {0, 16384, 1, 1024, 40e6 / 16384}, // no period at all
        {2e7, 40, 20480, 1024, 1e6},       // 0.05 samples a period
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frequency);
        table->TKyrGenTickProp::Prepare();
        table->SetCount(1024);
        table->SetRate(1024 * c.frequency);
        EXPECT_EQ(lite->Tick->Divider, c.divider);
        EXPECT_EQ(table->Decimation, c.decimation);
        EXPECT_EQ(table->Count, c.count);
        EXPECT_DOUBLE_EQ(table->Rate, c.rate);
    }
}

TEST_F(KyrGenerator, NoiseSeedAndSubModes) {
    auto* noise = dynamic_cast<TKyrGen_Noise*>(Module()->Manager->Machines[4]);
    ASSERT_NE(noise, nullptr);
    auto seed = [&](double Fraction) {
        TKyrWaveParams p = Wave(4, 1000, 1, 0);
        p.D[10] = Fraction;
        auto wave = MakeOwned<TKyrWave>();
        wave->SetParams(p);
        noise->NoiseProp->Assign(wave.get());
        noise->NoiseProp->Prepare();
        return noise->NoiseProp->Seed;
    };
    EXPECT_EQ(seed(0.5), (1 << 30) - 1);
    EXPECT_EQ(seed(0.5), (1 << 30) - 1);
    for (double fraction : {0.0, 1.0, -0.5, 1e-12}) {
        const int32_t s = seed(fraction);
        EXPECT_GT(s, 0) << fraction;
        EXPECT_LT(s, std::numeric_limits<int32_t>::max()) << fraction;
    }

    const struct {
        uint32_t flags;
        double duration;
        int32_t subMode;
    } cases[] = {
        {0x1, 0.5, 2}, {0x1, 0, 3},   {0x81, 0, 1},  {0x83, 0, 3}, {0x101, 0, 6},
        {0x103, 0, 3}, {0x201, 0, 4}, {0x211, 0, 5}, {0x5, 0, 0},
    };
    for (const auto& c : cases) {
        TKyrWaveParams p = Wave(4, 1000, 1, 0);
        p.Flags = c.flags;
        p.D[16] = c.duration;
        auto wave = MakeOwned<TKyrWave>();
        wave->SetParams(p);
        noise->NoiseProp->Assign(wave.get());
        noise->NoiseProp->Prepare();
        EXPECT_EQ(noise->Register1Value, c.subMode) << std::hex << c.flags;
    }
}

// Module kind 0 at 30 MHz: above 30 MHz / 10 the clock has no high and low times (sub-mode 2);
// below 30 MHz / 16384 it counts ticks of the divided clock (sub-mode 1); in between the
// divider itself sets the period (sub-mode 0).
TEST_F(KyrGenerator, ClockSubModesAndMinimumTimes) {
    const struct {
        double frequency, symmetry;
        int32_t subMode;
        uint32_t high, low;
    } cases[] = {
        {1e5, 0.5, 0, 150, 150},               // divider 300
        {1e5, 0.0, 0, 3, 303},                 // the minimum high count
        {1e5, 1.0, 0, 305, 5},                 // the minimum low count
        {1e5, 7.0, 0, 305, 5},                 // symmetry beyond 1 counts as 1
        {1000, 0.5, 1, 750, 750},              // 1500 ticks of 1.5 MHz
        {0, 0.5, 1, 2147483648u, 2147483647u}, // the longest period the counters hold
        {5e6, 0.5, 2, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frequency << " Hz, symmetry " << c.symmetry);
        TKyrGen_DWG* gen = Module();
        TKyrWaveParams p = Wave(5, c.frequency, 1, 0);
        p.D[1] = c.symmetry;
        Run(gen, p);
        auto* clock = dynamic_cast<TKyrGen_Clock*>(gen->Manager->Machines[5]);
        ASSERT_NE(clock, nullptr);
        EXPECT_EQ(clock->Register1Value, c.subMode);
        EXPECT_EQ(clock->ClockProp->High, c.high);
        EXPECT_EQ(clock->ClockProp->Low, c.low);
        EXPECT_EQ(static_cast<uint32_t>(gen->RegMap->Get(21)), c.high);
        EXPECT_EQ(static_cast<uint32_t>(gen->RegMap->Get(22)), c.low);
        // Without a period the wave is no table: the machine is programmed but not started.
        EXPECT_EQ(gen->GetMachineState(), c.frequency > 0 ? 3 : 4);
    }
    // Sub-mode 2 leaves the times of the clock before.
    TKyrGen_DWG* gen = Module();
    Run(gen, Wave(5, 1000, 1, 0));
    Run(gen, Wave(5, 5e6, 1, 0));
    EXPECT_EQ(gen->Manager->Machines[5]->Register1Value, 2);
    EXPECT_EQ(gen->RegMap->Get(21), 750);
    EXPECT_EQ(gen->RegMap->Get(22), 750);
}

// A tone with a sweep and a phase on module kind 0: the phase engine's sweep mode (code 4)
// has a divider range from 20, and kind 0 counts one more.
TEST_F(KyrGenerator, PhaseAndSweepOnAModule) {
    TKyrGen_DWG* gen = Module();
    TKyrWaveParams p = Wave(0, 1000, 4, 0);
    p.D[2] = 0.75;
    p.D[8] = 1;
    p.D[11] = 2;
    Run(gen, p);
    auto* phase = dynamic_cast<TKyrGen_Phase*>(gen->Manager->Machines[0]);
    ASSERT_NE(phase, nullptr);
    EXPECT_EQ(phase->Register0Value, 4);
    EXPECT_EQ(phase->Tick->Divider, 20);
    EXPECT_EQ(gen->RegMap->Get(6), 21);
    // 768 of 1024 samples in the upper half-word.
    EXPECT_EQ(static_cast<uint32_t>(gen->RegMap->Get(23)), 0xC0000000u);
    // 2^32 x 1.024 MHz / (1.5 MHz x 1024) per tick, and twice that as the sweep.
    EXPECT_EQ(gen->RegMap->Get(24), 2863312);
    EXPECT_EQ(gen->RegMap->Get(25), 5726623);
    EXPECT_EQ(gen->RegMap->Get(13), 2);
    EXPECT_EQ(gen->GetMachineState(), 3);
}

TEST_F(KyrGenerator, ModeSelectionSendsOnlyChanges) {
    TKyrGen_DWG* gen = Module();
    gen->SelectMode(1);
    EXPECT_EQ(Sent(true), "fe@20sn00s");
    gen->SelectMode(1);
    EXPECT_EQ(Sent(true), "");
    gen->SelectMode(4);
    EXPECT_EQ(Sent(true), "fe@0esn00s");
    gen->SelectMode(5);
    EXPECT_EQ(gen->Mode, 4);
    EXPECT_EQ(Sent(true), "");
}

TEST_F(KyrGenerator, BuiltInLacksTheModuleRegisters) {
    TKyrGen_DS* gen = BuiltIn();
    for (int32_t r : {9, 10, 11, 12, 13, 14, 17, 18, 20, 23, 24, 25, 26, 27, 28, 29, 30})
        gen->RegMap->Set(r, 0x55);
    EXPECT_EQ(gen->RegMap->Flush(), "");
    gen->RegMap->Set(31, 0x1234);
    EXPECT_EQ(gen->RegMap->Flush(), "[58]@[34]sn[12]s");
}

TEST_F(KyrGenerator, FunctionChangeReprogramsTheServingMachine) {
    TKyrGen_DWG* module = Module();
    Run(module, Wave(0, 1000, 4, 0));
    auto wave = MakeOwned<TKyrWaveTable>();
    wave->BuildShape(Wave(4, 1000, 4, 0));
    module->Manager->Assign(wave.get());
    EXPECT_TRUE(wave->GetChanges() & wcForced);
    EXPECT_EQ(module->Manager->Mode, 4);
    EXPECT_EQ(module->Manager->Prepare(), 2);
    module->Manager->Program();
    const std::string noise = Sent(true);
    EXPECT_EQ(module->GetMachineState(), 3);
    EXPECT_TRUE(noise.ends_with("04@05sn00sn03sn00sG")) << noise;

    // On the built-in generator the root serves noise itself.
    TKyrGen_DS* builtIn = BuiltIn();
    Run(builtIn, Wave(0, 1000, 3.3, 1.65));
    // Its own tick (divider 1), its output's command and engine code 0.
    EXPECT_EQ(Run(builtIn, Wave(4, 1000, 3.3, 1.65)), "[50]@[01]sn[00]s7f.[46]@[00]sZ");
    EXPECT_EQ(builtIn->GetMachineState(), 3);
    EXPECT_EQ(Run(builtIn, Wave(4, 1000, 3.3, 1.65)), "");
}

TEST_F(KyrGenerator, EngineWithoutTablesStaysUnprepared) {
    TKyrGen_DWG* gen = Module();
    // A user function has no built shape, so the engine has nothing to play.
    EXPECT_EQ(Run(gen, Wave(6, 1000, 4, 0)), "");
    EXPECT_EQ(gen->GetMachineState(), 1);
}

// Every function at the panel's extreme frequencies, symmetries and levels, output on and off,
// and on the built-in generator with and without its engine's own shapes: each gives a program
// of the register language, and the tables stay inside their memories. (Kind 1 has the values
// of kind 0.)
TEST_F(KyrGenerator, EveryPanelWaveGivesAValidProgram) {
    const double frequencies[] = {0, 1, 1000, 2e7, 1e9};
    const struct {
        double symmetry, level, offset;
    } shapes[] = {{0, 0, 0}, {0.5, 3.3, 1.65}, {1, 10, -5}};
    for (uint8_t kind : {0, 2, 3}) {
        TKyrGenRoot* gen = kind == 2 ? static_cast<TKyrGenRoot*>(BuiltIn()) : Module(kind);
        const std::string alphabet = "0123456789abcdef[]@sn>U" + gen->GenModel->CommandMap;
        int round = 0;
        for (uint8_t func = 0; func < 8; ++func)
            for (double f : frequencies)
                for (const auto& s : shapes)
                    for (uint32_t flags2 : {0u, 2u}) {
                        if (flags2 && kind != 2) continue;
                        SCOPED_TRACE(testing::Message()
                                     << "kind " << int(kind) << ", func " << int(func) << ", " << f
                                     << " Hz, " << s.symmetry << ", " << flags2);
                        TKyrWaveParams p = Wave(func, f, s.level, s.offset);
                        p.D[1] = s.symmetry;
                        p.Flags = ++round % 3 ? 1 : 0;
                        p.Flags2 = flags2;
                        const std::string program = Run(gen, p);
                        EXPECT_EQ(program.find_first_not_of(alphabet), std::string::npos)
                            << program;
                        const int32_t state = gen->GetMachineState();
                        EXPECT_TRUE(state == 1 || state == 3 || state == 4) << state;
                        auto* machine = gen->Manager->Machines[func];
                        EXPECT_GE(machine->Tick->Divider, 1);
                        EXPECT_LE(machine->Tick->Divider, 16384);
                        auto* modulo = dynamic_cast<TKyrGen_Modulo*>(machine);
                        if (!modulo) continue;
                        for (const TKyrGenTable* t :
                             {modulo->Engine->Table1, modulo->Engine->Table2}) {
                            EXPECT_GE(t->Count, 1);
                            EXPECT_LE(t->Count, std::max(t->Spec.Size, 2));
                            EXPECT_GE(t->Decimation, 1);
                            EXPECT_TRUE(t->Values.empty() || t->IsLoaded());
                        }
                        EXPECT_TRUE(std::isfinite(modulo->Engine->Ratio));
                        EXPECT_GT(modulo->Engine->Ratio, 0);
                    }
    }
}

// Setup timers at a tick of 1 MHz (kind 0 at 30 MHz, divider 30), on the phase engine (code 3)
// and on the clock engine (code 1, which has no edge, one-shot or times 4 and 2).
TEST_F(KyrGenerator, SetupTimers) {
    const struct {
        bool clock;
        uint32_t flags;
        double d12, d13, d14, d15, d17;
        int32_t time1, time2, time3, time4, prescale, cycles, control;
    } cases[] = {
        {false, 0x09, 5e-6, 300e-6, 0, 2e-6, 3.7, 5, 300, 1, 2, 0, 3, 0x0006},
        {false, 0x21, -1, 1e-3, 7e-6, 1e-7, 0, 1, 1000, 7, 1, 3, 0, 0x4004},
        {false, 0xA1, 0, 100e-6, 0, -1, 0, 1, 100, 1, 0, 30, 0, 0x4004},
        {false, 0x33, 0, 100e-6, 0, 0, 0, 1, 100, 1, 0, 1, 0, 0x4001},
        {false, 0x41, 0, 0, 0, 1e-6, 0, 1, 1, 1, 1, 0, 0, 0x8004},
        {false, 0x41, 0, 0, 0, 0, 0, 1, 1, 1, 0, 0, 0, 0x0004},
        {true, 0x43, 0, 0, 0, 1e-6, 0, 1, 1, 1, 1, 0, 0, 0x0004},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.flags << (c.clock ? " clock" : ""));
        TKyrGen_DWG* gen = Module();
        auto* machine = dynamic_cast<TKyrGenWave*>(gen->Manager->Machines[c.clock ? 5 : 0]);
        ASSERT_NE(machine, nullptr);
        machine->Tick->SetMax(16384);
        machine->Tick->SetDivider(30);
        TKyrWaveParams p = Wave(0, 1000, 1, 0);
        p.Flags = c.flags;
        p.D[12] = c.d12;
        p.D[13] = c.d13;
        p.D[14] = c.d14;
        p.D[15] = c.d15;
        p.D[17] = c.d17;
        auto wave = MakeOwned<TKyrWave>();
        wave->SetParams(p);
        TKyrGenSetup* setup = machine->Setup;
        setup->Assign(wave.get());
        EXPECT_TRUE(setup->Prepare());
        EXPECT_EQ(setup->Time1, c.time1);
        EXPECT_EQ(setup->Time2, c.time2);
        EXPECT_EQ(setup->Time3, c.time3);
        EXPECT_EQ(setup->Time4, c.time4);
        EXPECT_EQ(setup->Prescale, c.prescale);
        EXPECT_EQ(setup->Cycles, c.cycles);
        setup->Program();
        TKyrVMRMap* map = gen->RegMap;
        EXPECT_EQ(map->Get(2), c.control);
        EXPECT_EQ(map->Get(14), c.prescale);
        EXPECT_EQ(map->Get(9), c.time1);
        EXPECT_EQ(map->Get(10), c.time3);
        EXPECT_EQ(map->Get(12), c.cycles);
        EXPECT_EQ(map->Get(21), c.clock ? 0 : c.time4);
        EXPECT_EQ(map->Get(22), c.clock ? 0 : c.time2);
    }
}

// On the module's modulo sub-mode 1 the factor scales with the table's samples per decimated
// period; elsewhere it is the rounded setting, never 0.
TEST_F(KyrGenerator, FactorValues) {
    const struct {
        int32_t code0, code1;
        double d11;
        int32_t factor;
    } cases[] = {
        {2, 1, 3, 375},  // 1000 x 3 / (2 x 4)
        {2, 1, 1e-3, 1}, // 0.375 rounds to 0
        {2, 2, 2.5, 2},  // ties to even
        {3, 0, 3.5, 4},  {4, 0, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.code0 << ", " << c.code1 << ", " << c.d11);
        auto* phase = dynamic_cast<TKyrGen_Phase*>(Module()->Manager->Machines[0]);
        ASSERT_NE(phase, nullptr);
        phase->SetRegister0Value(c.code0);
        phase->SetRegister1Value(c.code1);
        phase->Engine->Table2->Count = 1000;
        phase->Engine->Table2->Decimation = 4;
        TKyrWaveParams p = Wave(0, 1000, 1, 0);
        p.D[11] = c.d11;
        auto wave = MakeOwned<TKyrWave>();
        wave->SetParams(p);
        phase->Factor->Assign(wave.get());
        phase->Factor->Prepare();
        EXPECT_EQ(phase->Factor->FactorValue, c.factor);
    }
}
