// Probe files: the valid specifications found in a text are those of parsing each of its lines
// alone, so that no line changes another's meaning.

#include "fuzz/Check.h"
#include "link/KyrConManFile.h"
#include "link/KyrSpec.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

// The canonical texts of the valid specifications among Lines.
std::vector<std::string> ValidTexts(TKyrLinkSpec& Spec, const std::vector<std::string>& Lines) {
    std::vector<std::string> texts;
    for (const std::string& line : Lines) {
        Spec.Parse(line);
        if (Spec.Valid) texts.push_back(Spec.GetFullText());
    }
    return texts;
}

// The lines of Text split at LF, CR LF and CR, each without its end.
std::vector<std::string> SplitLines(const std::string& Text) {
    std::vector<std::string> lines;
    std::string line;
    for (size_t i = 0; i < Text.size(); ++i) {
        const char c = Text[i];
        if (c != '\r' && c != '\n') {
            line += c;
            continue;
        }
        if (c == '\r' && i + 1 < Text.size() && Text[i + 1] == '\n') ++i;
        lines.push_back(line);
        line.clear();
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    static TKyrConManFile file;
    static TKyrConManFile alone;
    static TKyrLinkSpec spec;
    const std::string text(reinterpret_cast<const char*>(Data), Size);
    const bool found = file.Load(text, true);
    const std::vector<std::string> whole =
        found ? ValidTexts(spec, file.Specs) : std::vector<std::string>();
    std::vector<std::string> each;
    for (const std::string& line : SplitLines(text)) {
        if (!alone.Load(line, true)) continue;
        Check(alone.Specs.size() == 1, "one line read as several", line);
        Check(alone.Specs[0] == line, "a line read alone changes", line);
        const std::vector<std::string> valid = ValidTexts(spec, alone.Specs);
        each.insert(each.end(), valid.begin(), valid.end());
    }
    Check(whole == each, "the valid lines differ from those of each line alone", text);
    return 0;
}
