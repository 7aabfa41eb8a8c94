#pragma once
// The recorder's data file and record stream: the recording devices, the dialog pair that chooses
// a data file and confirms overwriting it, and the stream that hands every frame reaching the
// frame buffer to a record writer while the file is open for writing.

#include "kernel/Dialogs.h"
#include "kernel/TextFile.h"
#include "widgets/FileDialog.h"

#include <string>

class TBufferDevice;
class TKyrDataRecord;
class TKyrRecord;
class TKyrRecordWriter;

namespace Recorder {

class TRecState;

// Besides the file errors: a choice cancelled or refused (no box), and frames the writer refused.
constexpr int32_t ErrorNoChoice = -2;
constexpr int32_t ErrorFramesLost = -3;

// The error box of a recording that ended: "x.csv: disk full (error 1112)".
std::string RecordErrorText(const std::string& FileName, int32_t Code);

enum TRecDevKind : int32_t { rdFile = 0, rdSocket = 1 };

// A recording device: a text file whose State is its open mode. Closing closes it in every mode,
// and it is closed whenever the recorder returns to idle.
class TRecDev : public TTextFile {
public:
    using TTextFile::TTextFile;

    static TRecDev* Create(TComponent* Owner, TRecDevKind DevKind, int32_t Index);

    // No error box: the operator, whom nobody watches, opens quietly.
    bool Quiet = false;

    // A failure to open or read shows its error box too.
    bool Open(int32_t Mode, const std::string& Name) override;
    bool ReadLine(std::string& Line) override;
    // Shows the error box of Code (none for ErrorNoChoice) and signals Error with it.
    void Fail(int32_t Code);
    void Update(TActor* Sender, TActorEvent Event) override;

    // The recorder automaton, once heard.
    TRecState* Automaton = nullptr;

protected:
    using TTextFile::Create;
    // What the device does on a State of the automaton while it is enabled.
    virtual void FileAction(const TRecState&) {}
    // Runs a modal box on the main window, which refuses to close meanwhile.
    int ShowBox(const std::string& Text, TMsgDlgType Type, TMsgDlgButtons Buttons);
    QWidget* Window() const;

public:
    // None for a refused choice, the end of a file, or a quiet device.
    void ShowErrorBox(int32_t Code);
    void ShowNote(const std::string& Reason);
};

// The open and save dialogs of the data file.
class TFileDialog : public TComponent {
public:
    explicit TFileDialog(TComponent* Owner);

    std::string Extension = "csv";
    TOpenDialog OpenDialog;
    TOpenDialog SaveDialog;
    // Where the save dialog starts when the file's own folder cannot be written.
    std::string HomeDir;
    // The command the dialog was last run for.
    int32_t Command = -1;

    // The save dialog for New and Append, else the open dialog; true when a name was chosen.
    bool Execute(int32_t ACommand);
    // The name in the dialog of the last command.
    std::string GetFileName() const;
    void SetFileName(const std::string& Name);

private:
    TOpenDialog& DialogFor(int32_t ACommand);
};

class TRecFile : public TRecDev {
public:
    using TRecDev::TRecDev;

    TFileDialog* Dialog = nullptr;

    // Runs the dialog of Command and checks its name; a failure signals Error -2.
    bool ChooseFile(int32_t Command);
    // True when the file may be written anew: missing, or erased after the user said Yes.
    bool ConfirmWrite();

protected:
    void Create(TComponent* Owner, int32_t AIndex) override;
    void FileAction(const TRecState& Automaton) override;

private:
    bool CheckChoice();
};

// The second recording device; never the stream's.
class TRecSock : public TRecDev {
public:
    using TRecDev::TRecDev;
};

// Follows its device's open mode and frame buffer 2: while the device is open for writing or
// appending, every frame the buffer holds goes, oldest first, to the device file's one writer;
// while it is open for reading, the buffer is kept full of the file's records, in file order.
class TRecStream : public TRobot {
public:
    using TRobot::TRobot;

    static constexpr const char* FieldOrder =
        "trigger,stamp,channel,index,type,delay,factor,offset,range,rate,count,data";

    TKyrDataRecord* Record = nullptr;
    TRecDev* Device = nullptr;
    int32_t DeviceIndex = 0;
    int32_t BufferIndex = 2;
    bool AtEnd = false;
    TKyrRecordWriter* Writer = nullptr;
    // The most samples a record may hold to be played: the largest frame a model captures.
    static constexpr int32_t MaxSamples = 524288;
    // The longest line read; a longer one is passed over whole.
    static constexpr size_t MaxLine = size_t{16} << 20;

    // A record that can be replayed: complete, not too long, and finite throughout.
    static bool IsPlayable(const TKyrRecord& Record);
    // The device of that index becomes the stream's, and the only one enabled; -1: none.
    void SetDeviceIndex(int32_t Value);
    void Update(TActor* Sender, TActorEvent Event) override;

protected:
    void Create(TComponent* Owner, int32_t AIndex) override;

private:
    void Follow(TRecDev& ADevice);
    void Transfer(TBufferDevice& Buffer);
    void StartWriting();
    void EndWriting();
    // Ends the recording on the writer's first error or refused frame.
    void Poll();
    void Report(int32_t Code);
    void Fill(TBufferDevice& Buffer);
    // Reads one line into the buffer; false when this update's reading is over.
    bool ReadRecord(TBufferDevice& Buffer, bool Loop);
    // Signals the end of the file, 1100, which closes it through the automaton.
    void ReachEnd();

    bool Reported = false;
    std::string Line;
    // Records added since the file was opened, and since it last went round.
    bool AnyRecord = false;
    bool RecordSinceRewind = false;
    // At the end: the trigger of the last record held, whose replay ends the playback once the
    // replay has moved to it from another frame.
    int32_t LastTrigger = 0;
    bool EndArmed = false;
    bool Ended = false;
};

// The record stream among Owner's children, or none.
TRecStream* StreamOf(const TComponent& Owner);

} // namespace Recorder
