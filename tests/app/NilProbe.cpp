// Every POWER of the app suites scans the probe file of a user folder of their own, which names
// one simulated device: no test reaches a port or the network.
#include "link/KyrConManFile.h"
#include "support/Environment.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

namespace {

class TNilProbe : public ::testing::Environment {
public:
    void SetUp() override {
        const std::string dir = Temp / "xdg/korvane";
        std::filesystem::create_directories(dir);
        std::ofstream(dir + "/" + KyrProbeFileName) << "NIL:QM022600\n";
        Home = std::make_unique<TEnvironment>("HOME", (Temp / "home").c_str());
        Config = std::make_unique<TEnvironment>("XDG_CONFIG_HOME", (Temp / "xdg").c_str());
    }
    void TearDown() override {
        Config.reset();
        Home.reset();
    }

private:
    TTempDir Temp;
    std::unique_ptr<TEnvironment> Home;
    std::unique_ptr<TEnvironment> Config;
};

const auto* const Registered = ::testing::AddGlobalTestEnvironment(new TNilProbe);

} // namespace
