#pragma once
// A text file read and written line by line: reading from the start, writing by appending to the
// file or creating it, so that opening never truncates.

#include "kernel/PathFile.h"

#include <cstdio>

class TTextFile : public TTextStream {
public:
    using TTextStream::TTextStream;
    ~TTextFile() override;

    // Lines longer than this are passed over whole.
    size_t LineLimit = std::string::npos;

    bool Open(int32_t Mode, const std::string& Name) override;
    bool Close() override;
    void Rewind() override;
    // Past the last line: an empty line and AtEnd; without Loop also error 1100, with Loop the
    // next read starts again from the first line.
    bool ReadLine(std::string& Line) override;
    bool WriteLine(const std::string& Line) override;
    // Deletes the file named by GetFileName; 1006 when it cannot.
    virtual bool Erase();

private:
    std::FILE* Handle = nullptr;
};
