// Runs the program against the scripted fake device on a pseudo-terminal: a four-channel model
// with a sine, square, triangle and ramp on A to D, named by the probe file of a private config
// home. Arguments after the first are passed on to the program.
#include "link/KyrConManFile.h"
#include "tests/support/CaptureWire.h"
#include "tests/support/FakePty.h"
#include "tests/support/TempDir.h"

#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr uint8_t FourChannelModel = 18;

} // namespace

// The program takes this process (a screenshot finds its window by it); the device lives in a
// child that ends, and removes the config home, once the program's end closes the pipe.
int main(int argc, char** argv) {
    TTempDir temp;
    const std::string config = temp / "xdg";
    std::filesystem::create_directories(config + "/korvane");
    std::filesystem::create_directories(temp / "home");
    int ready[2], alive[2];
    if (pipe(ready) != 0 || pipe(alive) != 0) return 1;
    const pid_t device = fork();
    if (device < 0) return 1;
    if (device == 0) {
        close(ready[0]);
        close(alive[1]);
        TFakePty pty;
        LoadFourWaveDevice(pty.Protocol, FourChannelModel);
        std::ofstream(config + "/korvane/" + KyrProbeFileName) << "TTY:" << pty.Name() << "\n";
        const char go = 1;
        if (write(ready[1], &go, 1) != 1) return 1;
        char none = 0;
        while (read(alive[0], &none, 1) != 0 && errno == EINTR) {
        }
        return 0;
    }
    close(ready[1]);
    close(alive[0]);
    char go = 0;
    if (read(ready[0], &go, 1) != 1) return 1;
    // The child removes the folder.
    temp.Path.clear();
    const std::string program =
        (std::filesystem::path(argv[0]).parent_path() / "korvane-qel").string();
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    setenv("HOME", (std::filesystem::path(config).parent_path() / "home").c_str(), 1);
    std::vector<char*> args{const_cast<char*>(program.c_str())};
    for (int i = 1; i < argc; ++i)
        args.push_back(argv[i]);
    args.push_back(nullptr);
    execv(program.c_str(), args.data());
    std::perror(program.c_str());
    return 127;
}
