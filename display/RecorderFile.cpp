/*
 * Turns the states of the recorder automaton into an open or closed data file and moves frames
 * between that file and the frame buffer. A State of the automaton reaches the enabled device,
 * which asks for a name where one is needed and opens or closes the file; the device's own State
 * then makes the stream start or end its record writer. After that, updates of the followed buffer
 * drain frames into the writer or refill the buffer from parsed lines. Failures travel back as the
 * device's Error, which steps the automaton with Close. An object may be destroyed while its modal
 * box is up, hence the TActorWatch checks.
 */
#include "display/RecorderFile.h"

#include "acquisition/KyrBuffer.h"
#include "acquisition/KyrDataRecord.h"
#include "acquisition/KyrRecordWriter.h"
#include "display/Recorder.h"
#include "kernel/Director.h"
#include "kernel/IoError.h"
#include "kernel/Path.h"
#include "scope/BufferDevice.h"

#include <cmath>
#include <exception>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace Recorder {

namespace {

bool IsBlankOrControl(char C) {
    // Without the cast, bytes above 0x7f are negative where char is signed, would compare below
    // the blank, and accented letters at either end of a name would be trimmed.
    return static_cast<unsigned char>(C) <= ' ' || C == '\x7f';
}

// The folder part of Name with its "/", or empty.
std::string FolderPart(const std::string& Name) {
    const size_t slash = Name.rfind('/');
    return slash == std::string::npos ? std::string() : Name.substr(0, slash + 1);
}

// Name with its name part trimmed of blanks and control characters at both ends.
std::string TrimNamePart(const std::string& Name) {
    std::string_view part = FileNamePart(Name);
    while (!part.empty() && IsBlankOrControl(part.front()))
        part.remove_prefix(1);
    while (!part.empty() && IsBlankOrControl(part.back()))
        part.remove_suffix(1);
    return FolderPart(Name) + std::string(part);
}

bool IsWritableFolder(const std::string& Folder) {
    // An empty folder part means the current directory; access() fails on an empty path, so "."
    // stands in.
    return access(Folder.empty() ? "." : Folder.c_str(), W_OK) == 0;
}

} // namespace

std::string RecordErrorText(const std::string& FileName, int32_t Code) {
    // ErrorFramesLost is the recorder's own code, so its reason is supplied here: "data/x.csv"
    // with -3 gives "x.csv: frames lost (error -3)".
    const std::string_view reason = Code == ErrorFramesLost ? "frames lost" : IoErrorReason(Code);
    return std::string(FileNamePart(FileName)) + ": " + std::string(reason) + " (error " +
           std::to_string(Code) + ")";
}

TRecDev* TRecDev::Create(TComponent* Owner, TRecDevKind DevKind, int32_t Index) {
    if (DevKind == rdSocket) return Make<TRecSock>(Owner, Index);
    return Make<TRecFile>(Owner, Index);
}

bool TRecDev::Open(int32_t Mode, const std::string& Name) {
    // Cleared first, so that a code found after the call belongs to this attempt and not to an
    // earlier one.
    ErrorCode = 0;
    if (TTextFile::Open(Mode, Name)) return true;
    if (ErrorCode != 0) ShowErrorBox(ErrorCode);
    return false;
}

bool TRecDev::ReadLine(std::string& Line) {
    // A false result with ErrorCode still 0 shows no box; ReadRecord relies on this to tell the
    // end of the file from a read error.
    ErrorCode = 0;
    if (TTextFile::ReadLine(Line)) return true;
    if (ErrorCode != 0) ShowErrorBox(ErrorCode);
    return false;
}

void TRecDev::Fail(int32_t Code) {
    // The box comes before the signal, because the signal makes Update step the automaton with
    // Close. The device may be destroyed while the box is up.
    const TActorWatch self(this);
    ShowErrorBox(Code);
    if (!self.Gone()) SetError(Code);
}

QWidget* TRecDev::Window() const {
    return Director ? static_cast<QWidget*>(Director->Form) : nullptr;
}

int TRecDev::ShowBox(const std::string& Text, TMsgDlgType Type, TMsgDlgButtons Buttons) {
    const TCloseRefusal refusal(Window());
    return ShowMessageDialog(Text, Type, Buttons);
}

void TRecDev::ShowErrorBox(int32_t Code) {
    if (Code != ErrorNoChoice && Code != ErrorEndOfFile && !Quiet)
        ShowBox(RecordErrorText(GetFileName(), Code), mtError, mbOK);
}

void TRecDev::ShowNote(const std::string& Reason) {
    if (!Quiet) ShowBox(std::string(FileNamePart(GetFileName())) + ": " + Reason, mtError, mbOK);
}

void TRecDev::Update(TActor* Sender, TActorEvent Event) {
    TTextFile::Update(Sender, Event);
    if (Sender == this && Event == evError) {
        // A failure ends what the device was doing; Close is accepted wherever a file is in use.
        if (Automaton) Automaton->StepCommand(rcClose, false);
        return;
    }
    auto* automaton = dynamic_cast<TRecState*>(Sender);
    if (!automaton) return;
    if (Event == evDeath) {
        // The automaton is not owned; dropping the pointer at its death keeps a later error from
        // stepping a destroyed object.
        if (automaton == Automaton) Automaton = nullptr;
        return;
    }
    if (Event != evReset && Event != evState) return;
    // Followed without subscribing: the recorder's other actors hear its State down the tree.
    Automaton = automaton;
    // A Reset just makes the automaton known; files are touched on State alone.
    if (Event != evState) return;
    const TActorWatch self(this);
    if (Enabled) FileAction(*automaton);
    // Nothing stays open once the recorder is idle.
    if (!self.Gone() && automaton->State == 0 && State != fsClosed) Close();
}

TFileDialog::TFileDialog(TComponent* Owner) : TComponent(Owner) {
    // Built once from the initial Extension, giving "Data files (*.csv)|*.csv|All files
    // (*.*)|*.*". A later change of Extension reaches CheckChoice but not these filters.
    const std::string filter =
        "Data files (*." + Extension + ")|*." + Extension + "|All files (*.*)|*.*";
    for (TOpenDialog* dialog : {&OpenDialog, &SaveDialog}) {
        dialog->DefaultExt = Extension;
        dialog->Filter = filter;
    }
    OpenDialog.ExistingOnly = true;
    // The recorder asks itself, and erases the file it may overwrite.
    SaveDialog.Save = true;
    SaveDialog.ConfirmOverwrite = false;
}

TOpenDialog& TFileDialog::DialogFor(int32_t ACommand) {
    return ACommand == rcNew || ACommand == rcAppend ? SaveDialog : OpenDialog;
}

bool TFileDialog::Execute(int32_t ACommand) {
    // Kept so that GetFileName reads from the same dialog that was run.
    Command = ACommand;
    return DialogFor(ACommand).Execute();
}

std::string TFileDialog::GetFileName() const {
    return const_cast<TFileDialog*>(this)->DialogFor(Command).FileName;
}

void TFileDialog::SetFileName(const std::string& Name) {
    const std::string folder = FolderPart(Name);
    OpenDialog.FileName = Name;
    OpenDialog.InitialDir = folder;
    // With no home folder known there is nowhere better to go, so the save dialog keeps the file's
    // own folder even if it is read-only. The open dialog keeps the full name in either case, as
    // reading needs no write access.
    if (IsWritableFolder(folder) || HomeDir.empty()) {
        SaveDialog.FileName = Name;
        SaveDialog.InitialDir = folder;
    } else {
        // An installed program's folder may be read-only: save where the user may write.
        SaveDialog.FileName = std::string(FileNamePart(Name));
        SaveDialog.InitialDir = HomeDir;
    }
}

void TRecFile::Create(TComponent* Owner, int32_t AIndex) {
    TRecDev::Create(Owner, AIndex);
    Dialog = Make<TFileDialog>(this);
    TPathMan* paths = nullptr;
    if (Director)
        for (TComponent* child : Director->GetComponents())
            if ((paths = dynamic_cast<TPathMan*>(child))) break;
    // Without a path manager under the Director, a temporary one without an owner is made. It must
    // be freed here, after its root and home folders have been copied out.
    TPathMan* own = paths ? nullptr : Make<TPathMan>(nullptr, 0);
    if (own) paths = own;
    const std::string root = paths->RootDir;
    if (const TPath* home = paths->GetPath(1)) Dialog->HomeDir = home->GetFirst();
    if (own) TComponent::Free(own);

    const std::string folder = root + "/WaveData";
    std::error_code error;
    // The directory test comes first because create_directory returns false for a folder that
    // already exists. If neither succeeds, the file goes directly under the root folder.
    const bool made = std::filesystem::is_directory(folder, error) ||
                      std::filesystem::create_directory(folder, error);
    FileName = (made ? folder : root) + "/Korvane.csv";
}

bool TRecFile::ChooseFile(int32_t Command) {
    const TActorWatch self(this);
    Dialog->OpenDialog.Parent = Dialog->SaveDialog.Parent = Window();
    // Starts both dialogs from the file in use, so a name refused last time is not offered again.
    Dialog->SetFileName(FileName);
    bool chosen = false;
    {
        const TCloseRefusal refusal(Window());
        chosen = Dialog->Execute(Command) && CheckChoice();
    }
    if (self.Gone()) return false;
    // The refusal on the window has ended with the block above. This Error shows no box but still
    // steps the automaton with Close.
    if (!chosen) SetError(ErrorNoChoice);
    return chosen;
}

bool TRecFile::CheckChoice() {
    // Trimmed first, so that a name of blanks is no name rather than a file called ".csv".
    std::string name = TrimNamePart(Dialog->GetFileName());
    if (!CheckNamePart(name)) return false;
    // The dialogs take the checked name even when it is refused, while FileName changes only on
    // acceptance, so a refused choice leaves the current file as it was.
    const bool accepted = CheckExtension(name, Dialog->Extension);
    Dialog->SetFileName(name);
    if (accepted) FileName = name;
    return accepted;
}

bool TRecFile::ConfirmWrite() {
    struct stat info {};
    // Any failure of stat counts as a missing file; if the path is unusable for another reason,
    // the Open that follows has to report it.
    if (stat(GetFileName().c_str(), &info) != 0) return true;
    const TActorWatch self(this);
    const int answer = ShowBox("Overwrite \"" + std::string(FileNamePart(GetFileName())) + "\"?",
                               mtConfirmation, mbYes | mbNo);
    if (self.Gone()) return false;
    // Whatever is not an explicit Yes, such as dismissing the box, keeps the file and ends the
    // command.
    if (answer != mrYes) {
        SetError(ErrorNoChoice);
        return false;
    }
    if (Erase()) return true;
    ShowErrorBox(ErrorCannotErase);
    return false;
}

void TRecFile::FileAction(const TRecState& Automaton) {
    const int32_t command = Automaton.LastCommand;
    // While a file is open, Close is the one command acted on, so play, pause and the like leave
    // it alone and a second file cannot replace it midway.
    if (State != fsClosed) {
        if (command == rcClose) Close();
        return;
    }
    if (command == rcNew) {
        if (ChooseFile(command) && ConfirmWrite()) Open(fsWriting, "");
    } else if (command == rcOpen && Automaton.UserCommand) {
        // The operator plays the file it has; nobody is there to answer a dialog or a box.
        Quiet = true;
        Open(fsReading, "");
        Quiet = false;
    } else if (command == rcOpen || command == rcAppend) {
        if (!ChooseFile(command)) return;
        // The state, not the command, decides the mode: in state 7 the chosen file is opened for
        // writing, in state 3 for reading. It is read after the dialog has returned.
        const int32_t next = Automaton.State;
        // The writing states append to the file chosen; the writer never truncates.
        Open(next == 5 || next == 7 || next == 9 ? fsWriting : fsReading, "");
    }
}

void TRecStream::Create(TComponent* Owner, int32_t AIndex) {
    TRobot::Create(Owner, AIndex);
    Record = Make<TKyrDataRecord>(this, 0);
    Record->SetFieldOrder(FieldOrder);
    Writer = Make<TKyrRecordWriter>(this);
    // The kind doubles as the device index, so DeviceIndex 0 selects the file and 1 the socket.
    for (const TRecDevKind kind : {rdFile, rdSocket})
        TRecDev::Create(this, kind, kind)->LineLimit = MaxLine;
    // Applied to its own value for the side effect: it enables the selected device and disables
    // the other.
    SetDeviceIndex(DeviceIndex);
}

void TRecStream::SetDeviceIndex(int32_t Value) {
    DeviceIndex = Value;
    for (TComponent* child : GetComponents())
        if (auto* device = dynamic_cast<TRecDev*>(child)) device->Enabled = device->Index == Value;
    // A device of another index is let go at once, but the new one is not taken here; Follow sets
    // it at that device's next Reset or State.
    if (Device && Device->Index != Value) Device = nullptr;
}

TRecStream* StreamOf(const TComponent& Owner) {
    for (TComponent* child : Owner.GetComponents())
        if (auto* stream = dynamic_cast<TRecStream*>(child)) return stream;
    return nullptr;
}

void TRecStream::Update(TActor* Sender, TActorEvent Event) {
    auto* buffer = dynamic_cast<TBufferDevice*>(Sender);
    // Other frame buffers are treated as no buffer at all, so they are neither subscribed to nor
    // transferred.
    if (buffer && buffer->Index != BufferIndex) buffer = nullptr;
    if (buffer && Event == evReset) buffer->Subscribe(this, true);
    TRobot::Update(Sender, Event);
    if (auto* device = dynamic_cast<TRecDev*>(Sender);
        device && device->Index == DeviceIndex && (Event == evReset || Event == evState))
        Follow(*device);
    else if (buffer && Event == evUpdate)
        Transfer(*buffer);
}

void TRecStream::Follow(TRecDev& ADevice) {
    Device = &ADevice;
    Record->Reset();
    AtEnd = false;
    AnyRecord = RecordSinceRewind = EndArmed = Ended = false;
    const int32_t mode = ADevice.State;
    const bool writing = mode == fsWriting || mode == fsAppending;
    // The old recording is finished before the new state is announced, and a new one starts last:
    // a failed open reports at once, and the resulting Close can bring Follow in again. Going from
    // writing to appending keeps the writer open.
    if (!writing && Writer->IsOpen()) EndWriting();
    const TActorWatch self(this);
    SetState(mode, false);
    if (!self.Gone() && writing && !Writer->IsOpen()) StartWriting();
}

void TRecStream::StartWriting() {
    Reported = false;
    if (const int32_t error = Writer->Open(Device->GetFileName(), FieldOrder)) Report(error);
}

void TRecStream::EndWriting() {
    // Closed even if a failure was already reported, since the file must be released. Errors can
    // also surface this late, after the last Poll, and a close error takes precedence over refused
    // frames.
    const int32_t error = Writer->Close();
    if (Reported) return;
    if (error != 0)
        Report(error);
    else if (Writer->GetRefused() > 0)
        Report(ErrorFramesLost);
}

void TRecStream::Transfer(TBufferDevice& Buffer) {
    if (State == fsReading) {
        Fill(Buffer);
        return;
    }
    // With the writer closed, for instance after a failed open, frames must stay in the buffer;
    // the loop below would pop them unwritten.
    if ((State != fsWriting && State != fsAppending) || !Writer->IsOpen()) return;
    TBuffer& frames = *Buffer.Buffer;
    while (frames.GetCount() > 0) {
        Writer->Submit(*frames.Data->GetItem(0));
        frames.Pop();
    }
    // Polled once the buffer is drained, because a report shows a box and can close the device,
    // which must not happen in the middle of the loop.
    Poll();
}

void TRecStream::Poll() {
    if (Reported) return;
    if (const int32_t error = Writer->GetError())
        Report(error);
    else if (Writer->GetRefused() > 0)
        Report(ErrorFramesLost);
}

bool TRecStream::IsPlayable(const TKyrRecord& Record) {
    const int32_t count = Record.GetCount();
    // 524288 samples pass and 524289 do not; the length is tested before the samples are scanned.
    if (!Record.IsComplete() || count > MaxSamples) return false;
    for (const double v : {Record.Rate, Record.Delay, Record.Factor, Record.Offset, Record.Range})
        if (!std::isfinite(v)) return false;
    for (const double v : Record.Data)
        if (!std::isfinite(v)) return false;
    return true;
}

void TRecStream::Fill(TBufferDevice& Buffer) {
    // Ended holds back further signals on later updates until Follow clears it.
    if (!Device || Device->State != fsReading || Ended) return;
    TBuffer& frames = *Buffer.Buffer;
    if (AtEnd) {
        // Ends once the last frame read has been replayed, so that none read goes unshown.
        if (Buffer.ReplayFrame != LastTrigger)
            EndArmed = true;
        else if (EndArmed)
            ReachEnd();
        return;
    }
    // The end of the file is the stream's to handle: the file goes round instead of failing.
    Device->Loop = true;
    const bool loop = Device->Automaton && Device->Automaton->UserMode;
    const TActorWatch self(this);
    // Each turn handles one line, not one record, so headers and unreadable lines do not stop the
    // filling. The watch is tested after the read, which may have shown a box.
    while (!frames.IsFull() && ReadRecord(Buffer, loop) && !self.Gone()) {
    }
}

bool TRecStream::ReadRecord(TBufferDevice& Buffer, bool Loop) {
    TBuffer& frames = *Buffer.Buffer;
    bool added = false;
    if (!Device->ReadLine(Line)) {
        // A read error has its box and ends the playback through the automaton.
        if (Device->ErrorCode != 0 || !Device->AtEnd) return false;
        // Going round again requires a record from the pass just finished. A file holding just a
        // header would otherwise be reread forever within a single update; instead it falls
        // through to the end handling.
        if (Loop && RecordSinceRewind) {
            RecordSinceRewind = false;
            return true;
        }
        AtEnd = true;
        if (!AnyRecord) {
            Device->ShowNote("no data records");
            ReachEnd();
            return false;
        }
        const TKyrRecordData* last = frames.Data->GetItem(frames.GetCount() - 1);
        LastTrigger = last ? last->Trigger : 0;
        // Suppose the last record has trigger 40. If the replay stands at 38, the end is armed now
        // and comes when the replay reaches 40. If it already stands at 40, it must first be seen
        // on another frame.
        EndArmed = Buffer.ReplayFrame != LastTrigger;
        return false;
    }
    try {
        if (Record->IsHeaderOrComment(Line)) return true;
        // The order matters: the line is parsed, then the record checked, then offered to the
        // buffer. A line that fails or throws at any step leaves added false.
        added = Record->ParseRecordLine(Line) && IsPlayable(*Record->GetCurrent()) &&
                frames.Add(Record->GetCurrent());
    } catch (const std::exception&) {
        // A header naming unknown fields: the lines it heads do not read either.
    }
    // A line that is no record is passed over at once: stopping there would let the replay go
    // round the held frames again.
    if (added) AnyRecord = RecordSinceRewind = true;
    return true;
}

void TRecStream::ReachEnd() {
    // Set before the signal, since the Close it causes can run Follow, which clears the flag for
    // the next file; setting it afterwards would undo that.
    Ended = true;
    Device->SetError(ErrorEndOfFile);
}

void TRecStream::Report(int32_t Code) {
    // Set before Fail, because updates may arrive while its box is up and the Close after it leads
    // to EndWriting; both would report the same recording again.
    Reported = true;
    if (Device) Device->Fail(Code);
}

} // namespace Recorder
