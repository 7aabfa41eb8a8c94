#pragma once
// File objects: robots whose State is the file's open mode, reporting faults as error codes
// (IoError.h) instead of raising. This unit holds the abstract bases of the stream files.

#include "kernel/Robot.h"

#include <string>

// The robot's State of a file object.
enum TFileState : int32_t {
    fsClosed = 0,
    fsLoaded = 1,    // a cached file in step with the disk
    fsReading = 2,   // open for reading
    fsWriting = 3,   // open for writing (created)
    fsAppending = 4, // open for appending
    fsModified = 5   // cached lines changed since the last load or save
};

class TPathFile : public TRobot {
public:
    using TRobot::TRobot;

    std::string FileName;

    virtual std::string GetFileName() const { return FileName; }
    // A non-empty Name becomes FileName; with a file name, State := Mode and true.
    virtual bool Open(int32_t Mode, const std::string& Name);
    virtual bool Close();
    void SetFileName(const std::string& Name) { FileName = Name; }

protected:
    // Reports the input/output error of Errno; false.
    bool FailIo(int Errno);
};

class TStreamFile : public TPathFile {
public:
    using TPathFile::TPathFile;

    virtual void Rewind() = 0;
};

class TCustomStream : public TStreamFile {
public:
    using TStreamFile::TStreamFile;

    bool Loop = false;
    bool AtEnd = false;

    bool Open(int32_t Mode, const std::string& Name) override;
};

class TTextStream : public TCustomStream {
public:
    using TCustomStream::TCustomStream;

    // True when a line was read.
    virtual bool ReadLine(std::string& Line);
    virtual bool WriteLine(const std::string&) { return false; }
};
