#pragma once
// The connection manager with its list of link specifications: read from the probe file found
// on the search path, given as text, or built in; and the fallbacks tried when nothing answers.

#include "link/KyrConMan.h"

#include <cstddef>
#include <string>
#include <vector>

// The probe file's name, as the device scan and the configuration dialog use it.
inline constexpr const char* KyrProbeFileName = "korvane.prb";

class TKyrConManFile : public TKyrConMan {
public:
    // A specification line is short: a longer line (binary garbage) is skipped.
    static constexpr std::size_t MaxLineLength = 1024;
    // Lines that start after this many bytes of a probe file are skipped.
    static constexpr std::size_t MaxFileLength = 16u << 20;

    // The search path: the user configuration directory's korvane folder, the config folder of
    // "~/.korvane", then "/etc/korvane".
    TKyrConManFile();

    void AddPath(const std::string& Dir);
    // FileName := the first existing Name in the directories of the search path, else empty.
    void SetFile(const std::string& Name = {});
    // With IsText, Text holds the lines; otherwise Text names the probe file. An empty list
    // takes the built-in one and gives false.
    bool Load(const std::string& Text, bool IsText);
    // Opens up to Max links (at least the first line is tried), then the fallbacks when
    // nothing opened and Fallback is set. The number opened, or -1 when links were open.
    int Connect(int Max);
    // The directories of the search path, in order.
    std::vector<std::string> SearchDirs() const;

    std::string FileName;
    std::vector<std::string> Specs;
    std::string SearchPath;
    const std::string PathSeparator = ":";
    std::string Fallback;
    std::string BuiltIn;
};
