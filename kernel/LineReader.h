#pragma once
// The one rule for text lines, for files read line by line and files read whole: a line ends with
// LF, CR LF or CR, and the last line needs no end. A NUL byte marks a binary file, which is
// refused.

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

enum class TLineResult { Line, End, Error };

// The next line of File. On Error, errno holds the cause (EILSEQ for binary bytes). A line longer
// than Limit bytes is passed over whole, never held.
TLineResult ReadTextLine(std::FILE* File, std::string& Line, size_t Limit = std::string::npos);
// The next line of Text from Position, which moves past the line's end.
TLineResult ReadTextLine(std::string_view Text, size_t& Position, std::string& Line);
// Every line of Text; false, with errno EILSEQ and no lines, when it holds binary bytes.
bool SplitTextLines(std::string_view Text, std::vector<std::string>& Lines);
