#pragma once
// Data files of bytes that load into or save from a picture or a list of lines, and numbered
// series of them, one file per frame.

#include "kernel/PathFile.h"
#include "kernel/Picture.h"

#include <fstream>
#include <memory>
#include <vector>

class TDataStream : public TCustomStream {
public:
    using TCustomStream::TCustomStream;

    virtual std::iostream* GetStream() { return nullptr; }
};

class TDataFile : public TDataStream {
public:
    using TDataStream::TDataStream;

    std::unique_ptr<std::fstream> Stream;

    // Mode 2 reads an existing file, mode 3 creates or empties one.
    bool Open(int32_t Mode, const std::string& Name) override;
    bool Close() override;
    void Rewind() override;
    std::iostream* GetStream() override { return Stream.get(); }

    // Save into the file (mode 3).
    virtual bool Assign(const TPicture& Source);
    virtual bool Assign(const std::vector<std::string>& Source);
    // Load from the file (mode 2).
    virtual bool AssignTo(TPicture& Dest);
    virtual bool AssignTo(std::vector<std::string>& Dest);

protected:
    // Opens Path for Mode 2 or 3; reports the error and gives none when it cannot.
    std::unique_ptr<std::fstream> OpenPath(const std::string& Path, int32_t Mode);
    bool Write(std::fstream& Out, const TPicture* Picture, const std::vector<std::string>* Lines,
               const std::string& Path);
    bool Read(std::fstream& In, TPicture* Picture, std::vector<std::string>* Lines,
              const std::string& Path);
};

// One file per frame: the name KVQ.png gives KVQ00000.png, KVQ00001.png, ...; every name has
// 8 characters before its extension. A series that has used all its numbers refuses further
// frames (1006) rather than overwrite the first ones.
class TDataMovie : public TDataFile {
public:
    using TDataFile::TDataFile;

    std::string Stem;
    int32_t Frame = 0;
    int32_t FrameLimit = 1;
    std::string NameFormat;

    void SetName(const std::string& Name) override;
    // Frame := N mod FrameLimit; returns how often the numbers wrapped.
    int32_t SetFrame(int32_t N);

    std::string GetFileName() const override;
    bool Open(int32_t Mode, const std::string& Name) override;
    void Rewind() override;
    bool Assign(const TPicture& Source) override;
    bool Assign(const std::vector<std::string>& Source) override;
    bool AssignTo(TPicture& Dest) override;
    bool AssignTo(std::vector<std::string>& Dest) override;

private:
    bool SaveFrame(const TPicture* Picture, const std::vector<std::string>* Lines);
    bool LoadFrame(TPicture* Picture, std::vector<std::string>* Lines);

    std::string Directory;
    std::string Extension;
    bool SeriesFull = false;
};
