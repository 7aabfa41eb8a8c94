// The add-on generator module bound to the device's registers: outputs by module kind, the mode
// pair registers, and the module attached over a pseudo-terminal.

#include "acquisition/KyrGenDWG.h"

#include "acquisition/Korvane.h"
#include "acquisition/KyrCapture.h"
#include "link/KyrMachine.h"
#include "models/KyrGenModel.h"
#include "models/KyrModel.h"
#include "models/KyrRegister.h"
#include "tests/support/DriverWire.h"
#include "tests/support/OwnedComponent.h"

#include <gtest/gtest.h>

#include <typeinfo>

namespace {

// Reads the value held in the capture's register map, which works for the drivers below that are
// built without a link.
int32_t DeviceRegister(TKorvane& Driver, int32_t Register) {
    return Driver.Capture->FRegisters->Map->Get(Register);
}

} // namespace

// Kinds 0 and 1 get an output that writes device registers 71, 72 and 75; kind 3 gets the plain
// output, whose Program must leave those registers alone.
TEST(KyrGenDWG, OutputsOfTheModuleKinds) {
    struct {
        uint8_t kind;
        bool deviceOutput;
    } const cases[] = {{0, true}, {1, true}, {3, false}};
    for (const auto& c : cases) {
        // A new driver for each kind keeps the codes programmed for one from showing up in the
        // registers of the next.
        TKorvane driver(nullptr, 7);
        auto gen = MakeOwned<TKyrGenDWG>(&driver, c.kind);
        EXPECT_EQ(gen->GenModel->Kind, c.kind);
        EXPECT_EQ(gen->Mode, 1);
        auto* output = dynamic_cast<TKyrOutput*>(gen->Output);
        ASSERT_EQ(output != nullptr, c.deviceOutput) << int(c.kind);
        TKyrGenOutput& out = *gen->Output;
        if (output) {
            EXPECT_EQ(output->DeviceRegisters, driver.Capture->FRegisters);
        } else {
            // The exact type is compared because the failed cast only rules out TKyrOutput, not
            // other derived outputs.
            EXPECT_EQ(typeid(out), typeid(TKyrGenOutput));
        }
        // Taken before Program runs, as the reference for the kind that must not change them.
        const int32_t offset = DeviceRegister(driver, 71), level = DeviceRegister(driver, 72),
                      flags = DeviceRegister(driver, 75);
        out.OffsetCode = 12;
        out.AmplitudeCode = 34;
        // Bit 0x80 of register 75 needs both this flag and an enabled machine: below, disabling
        // the machine clears the bit although OutputOn stays true.
        out.OutputOn = true;
        gen->SetEnabled(true);
        out.Program();
        if (c.deviceOutput) {
            EXPECT_EQ(DeviceRegister(driver, 71), 12);
            EXPECT_EQ(DeviceRegister(driver, 72), 34);
            EXPECT_EQ(DeviceRegister(driver, 75) & 0x80, 0x80);
            // A disabled machine switches the output off at the next pass.
            gen->SetEnabled(false);
            out.Program();
            EXPECT_EQ(DeviceRegister(driver, 75) & 0x80, 0);
        } else {
            EXPECT_EQ(DeviceRegister(driver, 71), offset);
            EXPECT_EQ(DeviceRegister(driver, 72), level);
            EXPECT_EQ(DeviceRegister(driver, 75), flags);
        }
    }
}

TEST(KyrGenDWG, AssignAndCopiesOfTheOutput) {
    TKorvane driver(nullptr, 7);
    auto gen = MakeOwned<TKyrGenDWG>(&driver, uint8_t{0});
    auto& output = dynamic_cast<TKyrOutput&>(*gen->Output);
    output.OffsetCode = 12;
    output.AmplitudeCode = 34;
    // A copy by value, so that the comparison after Assign is against the old limits.
    const TKyrOutputLimits limits = output.Limits;
    // From a register writer only the writer changes.
    TComponent other;
    auto* registers = Make<TKyrRegister>(&other, driver.Model);
    output.Assign(registers);
    EXPECT_EQ(output.DeviceRegisters, registers);
    EXPECT_EQ(output.OffsetCode, 12);
    EXPECT_EQ(output.AmplitudeCode, 34);
    EXPECT_EQ(output.Limits, limits);
    // A copy for a machine below writes the same device registers.
    TComponent below;
    auto* like = dynamic_cast<TKyrOutput*>(output.CreateLike(&below));
    ASSERT_NE(like, nullptr);
    EXPECT_EQ(like->DeviceRegisters, registers);
    // The copy is pointed at another writer first, so that assigning it back to the output has a
    // visible effect.
    like->Assign(driver.Capture->FRegisters);
    output.Assign(like);
    EXPECT_EQ(output.DeviceRegisters, driver.Capture->FRegisters);
}

TEST(KyrGenDWG, ModePairsOnADeviceThatMapsTheirRegisters) {
    TKorvane driver(nullptr, 7);
    // No model maps registers 47 and 48; this one does, at addresses of its own.
    TKyrModel& model = *driver.Model;
    // The addresses are set before the new register writer is made, and the writer before the
    // generator, whose construction already stores a mode pair in it.
    model.Registers[47].Address = 250;
    model.Registers[48].Address = 251;
    driver.Capture->FRegisters = Make<TKyrRegister>(driver.Capture, driver.Model);
    auto gen = MakeOwned<TKyrGenDWG>(&driver, uint8_t{0});
    // No mode has been selected yet: these are the values of the starting mode 1, the second pair
    // in the table below.
    EXPECT_EQ(DeviceRegister(driver, 47), 40);
    EXPECT_EQ(DeviceRegister(driver, 48), 27);
    // The mode is the row index; the first column goes to register 47 and the second to 48, so
    // mode 3 gives 18 and 11.
    const int32_t pairs[5][2] = {{127, 83}, {40, 27}, {25, 15}, {18, 11}, {17, 10}};
    for (uint8_t mode = 0; mode < 5; ++mode) {
        gen->SelectMode(mode);
        EXPECT_EQ(gen->Mode, mode);
        EXPECT_EQ(DeviceRegister(driver, 47), pairs[mode][0]) << int(mode);
        EXPECT_EQ(DeviceRegister(driver, 48), pairs[mode][1]) << int(mode);
    }
    // An index without a pair changes nothing.
    gen->SelectMode(5);
    // Mode and registers both keep the last valid choice, mode 4 with 17 in register 47.
    EXPECT_EQ(gen->Mode, 4);
    EXPECT_EQ(DeviceRegister(driver, 47), 17);
}

TEST(KyrGenDWG, AttachedBehindModel7OverAPseudoTerminal) {
    TFakeLink w(OverPty);
    ASSERT_TRUE(w.Opened);
    w.Link->ReplyTimeout = 2000;
    // The module has to be on the chain before the driver is constructed, since the driver already
    // has its generator when the constructor returns.
    TFakeProtocol& module = w.Protocol->AddModule("QW041000");
    TKorvane driver(w.Link.get(), 7);
    auto* gen = dynamic_cast<TKyrGenDWG*>(driver.Generator);
    ASSERT_NE(gen, nullptr);
    EXPECT_EQ(gen->GenModel->Kind, 0);
    EXPECT_NE(dynamic_cast<TKyrOutput*>(gen->Output), nullptr);
    // The capture is given the generator's manager, not the generator object itself.
    EXPECT_EQ(driver.Capture->FGenerator, gen->Manager);
    // Lets outstanding traffic finish before the logs are compared; otherwise late bytes from the
    // driver's setup could be taken for an effect of SelectMode.
    const auto settle = [&] {
        std::string none;
        w.Link->Read(0, 2000, none);
    };
    settle();
    // The current mode again: no traffic at all.
    const std::string device = w.Protocol->Received(), heard = module.Received();
    // Mode 1 is what a new generator starts in, so this selection has nothing to send on either
    // the device or the module.
    gen->SelectMode(1);
    settle();
    EXPECT_EQ(w.Protocol->Received(), device);
    EXPECT_EQ(module.Received(), heard);
    // Another mode reaches the module.
    gen->SelectMode(2);
    settle();
    // Only the fact that the module heard something is checked, not the bytes.
    EXPECT_NE(module.Received(), heard);
}
