/*
 * Cuts text into lines with one template, ReadLine, that pulls bytes from a stdio stream or from a
 * string in memory through two adapters with the same calls. Each ReadTextLine call goes on where
 * the last one stopped, by the stream's own position or the caller's Position. SplitTextLines
 * repeats the in-memory form until it reports something other than a line.
 */
#include "kernel/LineReader.h"

#include <cerrno>

namespace {

class TFileBytes {
public:
    explicit TFileBytes(std::FILE* AFile) : File(AFile) {}
    // Takes no stream lock, so no other thread may use File during the read.
    int Get() { return getc_unlocked(File); }
    // Takes the next byte when it is C.
    bool Skip(int C) {
        const int next = getc_unlocked(File);
        if (next == C) return true;
        if (next != EOF) ungetc(next, File);
        return false;
    }
    bool Failed() const { return std::ferror(File) != 0; }

private:
    std::FILE* File;
};

class TTextBytes {
public:
    TTextBytes(std::string_view AText, size_t& APosition) : Text(AText), Position(APosition) {}
    int Get() {
        // The cast keeps a byte 0xFF apart from EOF, which is negative.
        return Position < Text.size() ? static_cast<unsigned char>(Text[Position++]) : EOF;
    }
    bool Skip(int C) {
        if (Position >= Text.size() || static_cast<unsigned char>(Text[Position]) != C)
            return false;
        ++Position;
        return true;
    }
    bool Failed() const { return false; }

private:
    std::string_view Text;
    size_t& Position;
};

template <class Bytes>
TLineResult ReadLine(Bytes& In, std::string& Line, size_t Limit = std::string::npos) {
    Line.clear();
    bool over = false;
    for (;;) {
        const int c = In.Get();
        if (c == EOF) {
            if (In.Failed()) {
                // Callers look for the cause in errno, so it must not stay 0.
                if (errno == 0) errno = EIO;
                return TLineResult::Error;
            }
            // Text that ends with a line end has no extra empty line: "a\n" is one line.
            return Line.empty() ? TLineResult::End : TLineResult::Line;
        }
        if (c == '\n' || c == '\r') {
            if (c == '\r') In.Skip('\n');
            if (!over) return TLineResult::Line;
            // The overlong line is over and reading goes on with the next: with Limit 3,
            // "abcd\nxy" returns "xy".
            over = false;
            continue;
        }
        // Tested before the skipping below, so a NUL inside an overlong line is refused too.
        if (c == '\0') {
            errno = EILSEQ;
            return TLineResult::Error;
        }
        if (over) continue;
        if (Line.size() >= Limit) {
            over = true;
            // Swapping releases the memory, which clear() may keep.
            std::string().swap(Line);
            continue;
        }
        Line.push_back(static_cast<char>(c));
    }
}

} // namespace

TLineResult ReadTextLine(std::FILE* File, std::string& Line, size_t Limit) {
    TFileBytes bytes(File);
    return ReadLine(bytes, Line, Limit);
}

TLineResult ReadTextLine(std::string_view Text, size_t& Position, std::string& Line) {
    TTextBytes bytes(Text, Position);
    return ReadLine(bytes, Line);
}

bool SplitTextLines(std::string_view Text, std::vector<std::string>& Lines) {
    Lines.clear();
    size_t position = 0;
    std::string line;
    TLineResult result;
    while ((result = ReadTextLine(Text, position, line)) == TLineResult::Line)
        Lines.push_back(line);
    if (result == TLineResult::End) return true;
    Lines.clear();
    return false;
}
