#pragma once
// A test director on a main window with the frames that the switch, the generator and the time
// base bind to, and the switch, whose scope mode the tests set.

#include "display/Scope.h"
#include "instrument/DeviceSupport.h"
#include "widgets/MainForm.h"

class TSwitchForm : public TMainForm {
public:
    TSwitchForm() {
        ModeFrame = new TFrameButtons(this);
        ToolsFrame = new TFrameButtons(this);
        CaptureFrame = new TFrameCapture(this);
        AWGFrame = new TFrameWave(this);
        TimeFrame = new TFrameTimeBase(this);
    }
};

struct SwitchFixture : ::testing::Test {
    TManualApplication App;
    TSwitchForm Form;
    TTestDirector* D = nullptr;
    TSwitch* Switch = nullptr;

    SwitchFixture() {
        SetApplicationSeam(&App);
        D = Make<TTestDirector>(nullptr, 0);
        D->Form = &Form;
        Make<TScopeColour>(D, 0);
        Switch = Make<TSwitch>(D, 0);
    }
    ~SwitchFixture() override {
        TComponent::Free(D);
        SetApplicationSeam(nullptr);
    }

    void SetMode(uint8_t Mode) {
        Switch->ScopeMode = Mode;
        Switch->SetState(ScopeModeStates[Mode], false);
    }
};
