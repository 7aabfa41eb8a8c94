#pragma once
// Runs a Python script on a file, as an outside reader of the program's files would.

#include <cstdio>
#include <cstdlib>
#include <string>

struct TPythonRun {
    bool Available = false;
    int Status = -1;
    // Standard output and error together.
    std::string Output;
};

inline TPythonRun RunPython(const std::string& Script, const std::string& Argument) {
    TPythonRun run;
    run.Available = std::system("command -v python3 >/dev/null 2>&1") == 0;
    if (!run.Available) return run;
    std::FILE* python = popen(("python3 " + Script + " " + Argument + " 2>&1").c_str(), "r");
    if (!python) return run;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, python))
        run.Output += buffer;
    run.Status = pclose(python);
    return run;
}
