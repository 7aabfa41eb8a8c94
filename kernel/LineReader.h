#pragma once
// Reads text lines from a C stream; a line ends with LF, CR LF or CR. A NUL byte marks a binary
// file, which is refused.

#include <cstdio>
#include <string>

enum class TLineResult { Line, End, Error };

// On Error, errno holds the cause (EILSEQ for binary bytes).
TLineResult ReadTextLine(std::FILE* File, std::string& Line);
