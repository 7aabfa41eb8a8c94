#include "kernel/LineReader.h"

#include <cerrno>

TLineResult ReadTextLine(std::FILE* File, std::string& Line) {
    Line.clear();
    for (;;) {
        const int c = getc_unlocked(File);
        if (c == EOF) {
            if (std::ferror(File)) {
                if (errno == 0) errno = EIO;
                return TLineResult::Error;
            }
            return Line.empty() ? TLineResult::End : TLineResult::Line;
        }
        if (c == '\n') return TLineResult::Line;
        if (c == '\r') {
            const int next = getc_unlocked(File);
            if (next != '\n' && next != EOF) ungetc(next, File);
            return TLineResult::Line;
        }
        if (c == '\0') {
            errno = EILSEQ;
            return TLineResult::Error;
        }
        Line.push_back(static_cast<char>(c));
    }
}
