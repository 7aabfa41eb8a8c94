#pragma once
// The four build-identification texts shown on the configuration dialog's System page, each
// naming a revision, its number, the branch and the build code of this build.

#include <array>
#include <string>

struct TBuildText {
    const char* Label; // "Assembler", "Compiler", "Library", "Comms"
    std::string Text;
};

const std::array<TBuildText, 4>& BuildTexts();
