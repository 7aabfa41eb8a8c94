/*
 * Runs a recorder against real files in a temporary folder and checks the files, dialogs, boxes
 * and states that result. The fixture builds a scripted source, a frame buffer following it, a
 * clock, and the recorder with its stream and file device. CaptureFrame feeds frames in, and
 * ReadBack parses the csv file they end up in; for playback, the tests write csv text and step the
 * clock. Handlers replace the dialogs and boxes, taking answers from queues and logging what was
 * shown. The root folder must be prepared before Build, because the default file name is settled
 * there.
 */
#include "display/RecorderFile.h"
#include "acquisition/KyrDataRecord.h"
#include "acquisition/KyrFrame.h"
#include "acquisition/KyrRecordWriter.h"
#include "acquisition/KyrTime.h"
#include "display/Recorder.h"
#include "instrument/DeviceSupport.h"
#include "kernel/Clock.h"
#include "kernel/IoError.h"
#include "kernel/Path.h"
#include "scope/BufferDevice.h"
#include "support/FileSizeLimit.h"
#include "support/RunPython.h"
#include "support/TempDir.h"

#include <QWidget>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <deque>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace {

using Strings = std::vector<std::string>;
namespace fs = std::filesystem;

// Command numbers for the tests that call ChooseFile directly, without stepping the recorder.
constexpr int32_t New = 3, Open = 4, Append = 12;

// Binary mode keeps line ends and zero bytes as they are. A file that cannot be opened reads as an
// empty string.
std::string ReadBytes(const std::string& Path) {
    std::ifstream in(Path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A data file read back with the program's reader: headers and (trigger, channel) of each
// complete record, with its offset and range.
struct TReadBack {
    int Headers = 0;
    // Lines the reader refuses, plus one for text left after the last line end.
    int Incomplete = 0;
    std::vector<std::tuple<int, int>> Records;
    // Runs parallel to Records: entry i of both comes from the same line. In files with whole
    // frames in order, i % 12 is therefore the channel.
    std::vector<std::tuple<double, double>> Scales;
};

// Parses only what ends in a line feed, so a half-written last line cannot pass as a record, even
// if its text would parse.
TReadBack ReadBack(const std::string& Text) {
    TReadBack back;
    auto reader = MakeOwned<TKyrDataRecord>(0);
    size_t first = 0;
    for (size_t end; (end = Text.find('\n', first)) != std::string::npos; first = end + 1) {
        const std::string_view line = std::string_view(Text).substr(first, end - first);
        if (reader->IsHeaderOrComment(line)) {
            // Comment lines count here too, so text left over from an older file shows up as an
            // extra header.
            ++back.Headers;
        } else if (reader->ParseRecordLine(line)) {
            const TKyrRecordData& r = *reader->GetCurrent();
            back.Records.emplace_back(r.Trigger, r.Channel);
            back.Scales.emplace_back(r.Offset, r.Range);
        } else {
            ++back.Incomplete;
        }
    }
    // Adds 0 or 1: "a\n" leaves first at 2, equal to the size, and adds nothing; "a\nb" leaves
    // first at 2 with size 3 and adds one.
    back.Incomplete += first < Text.size();
    return back;
}

// The records of frames First..Last of all twelve channels.
std::vector<std::tuple<int, int>> Frames(int First, int Last) {
    // Trigger is the outer loop and channel the inner one: Frames(1, 4) is 48 pairs from (1, 0) to
    // (4, 11). Comparing with it checks order and duplicates as well as content.
    std::vector<std::tuple<int, int>> records;
    for (int t = First; t <= Last; ++t)
        for (int c = 0; c < 12; ++c)
            records.emplace_back(t, c);
    return records;
}

// Order of use: make the root folder (or put a file in its place), call Build, then queue Answers
// and Replies before the command that needs them. MakePaths alone is enough for a test that
// creates its own file device.
struct RecorderFileFixture : DeviceFixture {
    QWidget Window;
    TTempDir Temp;
    // Must stay declared after Temp, since members are initialised in declaration order and both
    // paths are built from it.
    std::string Root = Temp / "root";
    std::string Home = Temp / "home";
    // These pointers are null until MakePaths and Build set them, and must not be used once D has
    // been freed.
    TPathMan* Paths = nullptr;
    TScriptDevice* Capture = nullptr;
    TBufferDevice* Buffer = nullptr;
    TClock* Clock = nullptr;
    Recorder::TRecorderControl* Control = nullptr;
    Recorder::TRecState* Rec = nullptr;
    Recorder::TRecStream* Stream = nullptr;
    Recorder::TRecFile* File = nullptr;

    // What the dialog answers, one per run: a name, or cancel when empty.
    std::deque<std::optional<std::string>> Answers;
    // Copies taken before the answer is filled in, so FileName here is what the dialog offered,
    // not what was chosen.
    std::vector<TOpenDialog> Runs;
    // Error boxes and questions as shown; questions are answered from Replies.
    Strings Boxes;
    Strings Questions;
    // Taken from the front, one per question. When it is empty, the answer is No.
    std::deque<int> Replies;
    TFileDialogRunner OldRunner;
    TMessageDialogHandler OldHandler;

    RecorderFileFixture() {
        Window.show();
        D->Form = &Window;
        // Only Home is made here. Root is left to the tests, some of which need it missing a
        // subfolder or replaced by a file.
        fs::create_directories(Home);
        OldRunner = SetFileDialogRunner([this](TOpenDialog& d) {
            Runs.push_back(d);
            // close() returns false when the widget refuses the close event, so this really tries
            // to close the window in the middle of the dialog.
            EXPECT_FALSE(Window.close()) << "the window stays while the dialog is open";
            // A dialog no test has planned for counts as cancelled, just like a queued nullopt. A
            // queued empty string is different: it is accepted with an empty name.
            if (Answers.empty()) return false;
            const std::optional<std::string> answer = Answers.front();
            Answers.pop_front();
            if (answer) d.FileName = *answer;
            return answer.has_value();
        });
        OldHandler = SetMessageDialogHandler([this](std::u16string_view text, TMsgDlgType kind,
                                                    TMsgDlgButtons buttons) {
            EXPECT_FALSE(Window.close()) << "the window stays while a box is open";
            const std::string shown = QString::fromStdU16String(std::u16string(text)).toStdString();
            if (kind == mtConfirmation) {
                EXPECT_EQ(buttons, mbYes | mbNo);
                Questions.push_back(shown);
                // Defaulting to No means an unplanned question cannot lead to a file being erased.
                const int reply = Replies.empty() ? int(mrNo) : Replies.front();
                if (!Replies.empty()) Replies.pop_front();
                return reply;
            }
            // Apart from questions, the recorder may only show error boxes with a single OK
            // button.
            EXPECT_EQ(kind, mtError);
            EXPECT_EQ(buttons, mbOK);
            Boxes.push_back(shown);
            return int(mrOk);
        });
    }
    // D is already null here when a test has freed the instrument itself.
    ~RecorderFileFixture() override {
        // The instrument goes before the window it is bound to.
        TComponent::Free(D);
        D = nullptr;
        // The handlers go back only after the instrument is freed, so a box raised while it shuts
        // down still reaches Boxes, which outlives this body.
        SetFileDialogRunner(OldRunner);
        SetMessageDialogHandler(OldHandler);
    }

    // The instrument's side of the recorder, with the root folder as it is when called.
    void MakePaths() {
        // Must run before a file device is made, because that device derives its default file name
        // from RootDir when it is created. Path 1 is the folder the save dialog falls back to when
        // the root cannot be used.
        Paths = Make<TPathMan>(D, 0);
        Paths->RootDir = Root;
        Paths->GetPath(1)->SetText(Home);
    }
    void Build() {
        MakePaths();
        Capture = MakeSourceDevice(4);
        Buffer = CreateWithChannels<TBufferDevice>(D, nullptr, ChannelClassOf<TReplayChannel>);
        // The stream is expected to find the buffer under this index;
        // OnlyTheFileIsTheStreamsDevice compares BufferIndex with it.
        Buffer->SetIndex(2);
        // The same number MakeSourceDevice was given, so the buffer collects the frames of
        // Capture.
        Buffer->FollowedDevice = 4;
        Clock = Make<TClock>(D, 0);
        Clock->SetDivider(1);
        Control = Make<Recorder::TRecorderControl>(D, 0);
        Rec = Control->RecState;
        Stream = Recorder::StreamOf(*Control);
        // The file device is looked up by type among the stream's children. File stays null if
        // there is none.
        for (TComponent* child : Stream->GetComponents())
            if (auto* file = dynamic_cast<Recorder::TRecFile*>(child)) File = file;
        // Each of the four channels gets its own scale, so a mix-up shows in the file: factors
        // 0.5, 1, 1.5, 2 and offsets 0, 0.125, 0.25, 0.375.
        for (int c = 0; c < 4; ++c) {
            Data->GetChannel(c)->GetFrame()->Factor = 0.5 * (c + 1);
            Data->GetChannel(c)->GetFrame()->Offset = 0.125 * c;
        }
        D->Activate();
        // The buffer records from the start, so frames captured while the recorder is idle and
        // nothing is open are held.
        Buffer->SetState(TBufferDevice::bsRecording, false);
    }
    // Steps the recorder; the frame buffer records in the listening and recording states, as the
    // machine mode of those states makes it.
    // machine mode of those states makes it, and replays in the playing ones.
    void Command(int32_t C, bool FromUser = false) {
        Rec->StepCommand(C, FromUser);
        // Read after the step, since the command may have moved the state. Examples: 12 makes the
        // buffer replay, 7 and 9 make it record, 2 and 5 make it idle. State changes between
        // commands are not mirrored here; the step from 7 to 9 on the first frame needs none.
        const int32_t state = Rec->State;
        Buffer->Enabled = true;
        Buffer->SetState(state >= 10  ? TBufferDevice::bsReplaying
                         : state >= 6 ? TBufferDevice::bsRecording
                                      : TBufferDevice::bsIdle,
                         false);
    }
    // The triggers replay channels 0 and 11 show over Cycles replay cycles, each frame once.
    std::vector<int32_t> Replayed(int Cycles) {
        std::vector<int32_t> shown;
        for (int i = 0; i < Cycles; ++i) {
            const int32_t before = Buffer->ReplayFrame;
            Clock->Changed(nullptr);
            TReplayChannel* first = ReplayChannel(0);
            TReplayChannel* last = ReplayChannel(11);
            // A cycle that moves no frame, or leaves the channel without samples, shows nothing
            // and is skipped. The result can therefore be shorter than Cycles, and tests ask for
            // more cycles than there are frames.
            if (Buffer->ReplayFrame == before || first->Record->GetCount() == 0) continue;
            // The first and last channel must carry the same trigger, or the twelve channels would
            // show parts of two frames.
            EXPECT_EQ(first->Record->Trigger, last->Record->Trigger);
            shown.push_back(first->Record->Trigger);
        }
        return shown;
    }
    TReplayChannel* ReplayChannel(int32_t C) const {
        // Finds the channel by its Index, not by its place among the children. Callers use the
        // result without a null check, so C must be 0 to 11.
        for (TComponent* child : Buffer->GetComponents())
            if (auto* channel = dynamic_cast<TReplayChannel*>(child);
                channel && channel->Index == C)
                return channel;
        return nullptr;
    }
    // Opens Path for playing, as the user does, and plays it.
    void Play(const std::string& Path) {
        // Assigning replaces the queue, so answers left from an earlier step cannot be taken by
        // this dialog.
        Answers = {Path};
        Command(Recorder::rcOpen);
        Command(Recorder::rcPlay);
    }
    // The recorder in state 8 (LISTENING), from idle.
    void Listen() {
        // The command alone gives state 6; the first frame moves it to 8. That frame, trigger 0,
        // stays held in the buffer.
        Command(Recorder::rcListen);
        CaptureFrame(0);
    }
    // Close pauses a recording to 3; the frame buffer, emptied by the stream, then steps Empty.
    void ExpectClosedAfterRecording() const {
        EXPECT_EQ(Rec->State, 0);
        EXPECT_EQ(Rec->Previous, 3);
        EXPECT_EQ(File->State, fsClosed);
        EXPECT_FALSE(Stream->Writer->IsOpen());
    }
    // One frame of all twelve channels, as fractions of the range.
    void CaptureFrame(int32_t Trigger) {
        // The trigger is set before the channels are fed, so the twelve records share it.
        Data->GetTime()->Count = Trigger;
        // The ramp's step depends on both trigger and channel, so neighbouring channels differ:
        // for trigger 1 it is 1/65 on channel 0 and 1/76 on channel 11.
        for (int32_t c = 0; c < 12; ++c)
            NewFrame(c, 1e6, -1e-6, Ramp(32, 1.0 / (64 + Trigger + c)));
    }
    // Works for other names as well, such as a script or a path below "root/", since it only joins
    // the name to the temporary folder.
    std::string Csv(const std::string& Name) const { return Temp / Name; }
    // A file of the given lines.
    std::string Write(const std::string& Name, const std::string& Text) const {
        // Replaces what the file held. The temporary stream closes at the end of the statement, so
        // the text is on disk before the path is returned. Binary mode keeps zero bytes.
        std::ofstream(Csv(Name), std::ios::binary) << Text;
        return Csv(Name);
    }
};

} // namespace

// The text drops the folder and keeps the number: 1031 and 1006 share their words and differ only
// in the code. The recorder's own code is negative and has its own words.
TEST(RecorderFile, ErrorBoxesNameTheFileAndTheReason) {
    const std::tuple<int32_t, const char*> cases[] = {
        {1002, "x.csv: file not found (error 1002)"},
        {1003, "x.csv: path not found (error 1003)"},
        {1005, "x.csv: access denied (error 1005)"},
        {1019, "x.csv: write-protected (error 1019)"},
        {1112, "x.csv: disk full (error 1112)"},
        {1031, "x.csv: input/output error (error 1031)"},
        {1006, "x.csv: input/output error (error 1006)"},
        {Recorder::ErrorFramesLost, "x.csv: frames lost (error -3)"},
    };
    for (const auto& [code, text] : cases)
        EXPECT_EQ(Recorder::RecordErrorText("/data/x.csv", code), text);
}

TEST_F(RecorderFileFixture, DialogsAreTheSaveOneForNewAndAppend) {
    fs::create_directories(Root);
    Build();
    Recorder::TFileDialog& dialog = *File->Dialog;
    for (const TOpenDialog* d : {&dialog.OpenDialog, &dialog.SaveDialog}) {
        EXPECT_EQ(d->DefaultExt, "csv");
        EXPECT_EQ(d->Filter, "Data files (*.csv)|*.csv|All files (*.*)|*.*");
        EXPECT_EQ(QtNameFilters(d->Filter), (QStringList{"Data files (*.csv)", "All files (*)"}));
    }
    EXPECT_TRUE(dialog.OpenDialog.ExistingOnly);
    EXPECT_FALSE(dialog.OpenDialog.Save);
    EXPECT_TRUE(dialog.SaveDialog.Save);
    EXPECT_FALSE(dialog.SaveDialog.ConfirmOverwrite) << "the recorder asks itself";

    // Each run is cancelled, so no file is touched and FileName keeps its default, which the next
    // run must offer again.
    for (const auto& [command, save] : {std::pair{New, true}, {Append, true}, {Open, false}}) {
        Answers = {std::nullopt};
        EXPECT_FALSE(File->ChooseFile(command));
        ASSERT_FALSE(Runs.empty());
        EXPECT_EQ(Runs.back().Save, save) << command;
        EXPECT_EQ(Runs.back().FileName, Root + "/WaveData/Korvane.csv");
        EXPECT_EQ(Runs.back().Parent, &Window);
        EXPECT_EQ(dialog.Command, command);
    }
}

// Covers the trimming, the added extension and the refusals. A refused name must leave FileName as
// it was and set ErrorNoChoice; only cancelling does so without a box.
TEST_F(RecorderFileFixture, ChoosingAFileChecksItsName) {
    fs::create_directories(Root);
    Build();
    struct Case {
        std::optional<std::string> Answer;
        std::string FileName; // empty: refused
        const char* Box;
    };
    // Ends in a slash, so on its own it is a folder without a file name.
    const std::string dir = Temp / "d/";
    fs::create_directories(dir);
    // Blanks are dropped at both ends of the name itself, after the slash: " rec.csv " becomes
    // "rec.csv". A name without an extension gets ".csv", capitals are accepted as typed, and only
    // the last extension counts, so "rec.csv.bak" is refused.
    const Case cases[] = {
        {std::nullopt, "", nullptr},
        {"", "", "No file specified"},
        {dir, "", "No file specified"},
        {dir + "  ", "", "No file specified"},
        {dir + " \t", "", "No file specified"},
        {dir + "rec", dir + "rec.csv", nullptr},
        {dir + "rec.CSV", dir + "rec.CSV", nullptr},
        {dir + " rec.csv ", dir + "rec.csv", nullptr},
        {dir + "rec.csv\r", dir + "rec.csv", nullptr},
        {dir + "r\xc3\xa9 \"c\".csv", dir + "r\xc3\xa9 \"c\".csv", nullptr},
        {dir + "rec.txt", "", "Bad file type (rec.txt)"},
        {dir + "rec.csv.bak", "", "Bad file type (rec.csv.bak)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Answer ? "\"" + *c.Answer + "\"" : "cancel");
        const std::string before = File->FileName;
        Boxes.clear();
        // Cleared so that the code left by a refused case cannot decide the result of this one.
        File->ErrorCode = 0;
        Answers = {c.Answer};
        const bool chosen = File->ChooseFile(New);
        EXPECT_EQ(chosen, !c.FileName.empty());
        EXPECT_EQ(File->FileName, chosen ? c.FileName : before);
        EXPECT_EQ(File->ErrorCode, chosen ? 0 : Recorder::ErrorNoChoice);
        EXPECT_EQ(Boxes, c.Box ? Strings{c.Box} : Strings{});
        if (chosen) {
            // Both dialogs take over the chosen name, so the next one starts from it whichever
            // kind it is.
            EXPECT_EQ(File->Dialog->OpenDialog.FileName, c.FileName);
            EXPECT_EQ(File->Dialog->SaveDialog.FileName, c.FileName);
        }
    }
}

TEST_F(RecorderFileFixture, OverwritingAsksOnce) {
    fs::create_directories(Root);
    Build();
    const std::string path = Csv("x.csv");
    // ConfirmWrite works on FileName, so the test sets it directly and needs no dialog.
    File->FileName = path;
    EXPECT_TRUE(File->ConfirmWrite()) << "a missing file";
    EXPECT_TRUE(Questions.empty());

    std::ofstream(path) << "keep\n";
    Replies = {mrNo};
    EXPECT_FALSE(File->ConfirmWrite());
    EXPECT_EQ(Questions, Strings{"Overwrite \"x.csv\"?"});
    EXPECT_EQ(File->ErrorCode, Recorder::ErrorNoChoice);
    EXPECT_EQ(ReadBytes(path), "keep\n");
    EXPECT_TRUE(Boxes.empty());

    Replies = {mrYes};
    EXPECT_TRUE(File->ConfirmWrite());
    // Yes erases the old file at once, before a new one is opened.
    EXPECT_FALSE(fs::exists(path));

    // A folder of that name cannot be erased.
    fs::create_directory(path);
    Replies = {mrYes};
    EXPECT_FALSE(File->ConfirmWrite());
    EXPECT_EQ(File->ErrorCode, ErrorCannotErase);
    EXPECT_EQ(Boxes, Strings{"x.csv: input/output error (error 1006)"});
    // One question each for the No, the Yes and the folder; the missing file at the start asked
    // none.
    EXPECT_EQ(Questions.size(), 3u);
}

TEST_F(RecorderFileFixture, DefaultFileInWaveDataWhenItExistsOrCanBeMade) {
    // No Build here: the file device is created on its own, and its creation alone must settle the
    // name and make the WaveData folder.
    MakePaths();
    for (const bool present : {true, false}) {
        SCOPED_TRACE(present ? "present" : "created");
        fs::remove_all(Root);
        fs::create_directories(present ? Root + "/WaveData" : Root);
        auto* file = Recorder::TRecDev::Create(D, Recorder::rdFile, 0);
        EXPECT_EQ(file->FileName, Root + "/WaveData/Korvane.csv");
        EXPECT_TRUE(fs::is_directory(Root + "/WaveData"));
        TComponent::Free(file);
    }
}

TEST_F(RecorderFileFixture, DefaultFileBesideTheRootWhenWaveDataIsAFile) {
    fs::create_directories(Root);
    // A plain file in the folder's place means WaveData can neither be used nor created, so the
    // default moves up into the root.
    std::ofstream(Root + "/WaveData") << "x";
    Build();
    EXPECT_EQ(File->FileName, Root + "/Korvane.csv");
    Answers = {std::nullopt};
    File->ChooseFile(New);
    ASSERT_EQ(Runs.size(), 1u);
    EXPECT_EQ(Runs[0].InitialDir, Root + "/");
}

TEST_F(RecorderFileFixture, SaveDialogStartsInHomeWhenTheRootCannotBeWritten) {
    std::ofstream(Root) << "a file, not a folder";
    Build();
    EXPECT_EQ(File->FileName, Root + "/Korvane.csv");
    // One cancel for each of the two runs below.
    Answers = {std::nullopt, std::nullopt};
    File->ChooseFile(New);
    File->ChooseFile(Open);
    ASSERT_EQ(Runs.size(), 2u);
    // Only the save dialog moves to Home, and it offers the bare name so that the folder is not
    // overruled. The open dialog keeps the full default path.
    EXPECT_EQ(Runs[0].InitialDir, Home);
    EXPECT_EQ(Runs[0].FileName, "Korvane.csv");
    EXPECT_EQ(Runs[1].FileName, Root + "/Korvane.csv") << "reading from it is unchanged";
}

// The stream owns a file device and a socket device. The socket is present but disabled, so the
// file at index 0 must be the one in use.
TEST_F(RecorderFileFixture, OnlyTheFileIsTheStreamsDevice) {
    fs::create_directories(Root);
    Build();
    ASSERT_NE(File, nullptr);
    EXPECT_TRUE(File->Enabled);
    int sockets = 0;
    for (TComponent* child : Stream->GetComponents())
        if (auto* sock = dynamic_cast<Recorder::TRecSock*>(child)) {
            ++sockets;
            EXPECT_EQ(sock->Index, 1);
            EXPECT_FALSE(sock->Enabled);
        }
    EXPECT_EQ(sockets, 1);
    EXPECT_EQ(Stream->Device, File);
    EXPECT_EQ(Stream->DeviceIndex, 0);
    EXPECT_EQ(Stream->BufferIndex, 2);
}

TEST_F(RecorderFileFixture, WritingHandsEveryHeldFrameToTheWriterOldestFirst) {
    fs::create_directories(Root);
    Build();
    const std::string path = Csv("rec.csv");
    // Captured before the file is opened: its 12 records, one per channel, must wait in the buffer
    // and then come first in the file.
    CaptureFrame(1);
    EXPECT_EQ(Buffer->Buffer->GetCount(), 12) << "held while nothing is open";
    ASSERT_TRUE(File->Open(fsWriting, path));
    EXPECT_EQ(Stream->State, fsWriting);
    EXPECT_TRUE(Stream->Writer->IsOpen());
    for (int t = 2; t <= 4; ++t)
        CaptureFrame(t);
    // Records leave the buffer once handed to the writer, the held frame included.
    EXPECT_EQ(Buffer->Buffer->GetCount(), 0);
    ASSERT_TRUE(File->Close());
    EXPECT_EQ(Stream->State, fsClosed);
    EXPECT_FALSE(Stream->Writer->IsOpen());

    const std::string text = ReadBytes(path);
    EXPECT_EQ(text.substr(0, text.find('\n')), Recorder::TRecStream::FieldOrder);
    const TReadBack back = ReadBack(text);
    EXPECT_EQ(back.Headers, 1);
    EXPECT_EQ(back.Incomplete, 0);
    EXPECT_EQ(back.Records, Frames(1, 4));
    for (size_t i = 0; i < back.Scales.size(); ++i) {
        TSourceChannel* live = ChannelOf(Capture, static_cast<int32_t>(i % 12));
        // Compared exactly, not within a tolerance, so the text must carry enough digits for
        // offset and range to read back as the same doubles.
        EXPECT_EQ(back.Scales[i], std::make_tuple(live->GetOffset(), live->GetRange())) << i;
    }
    EXPECT_TRUE(Boxes.empty());
}

TEST_F(RecorderFileFixture, ASizeLimitLeavesTheFileOnACompleteLine) {
    fs::create_directories(Root);
    Build();
    constexpr rlim_t Limit = 20000;
    const TFileSizeLimit limit(Limit);
    ASSERT_TRUE(limit.Active());

    const std::string path = Csv("limit.csv");
    ASSERT_TRUE(File->Open(fsWriting, path));
    // The failure may surface some frames after the one that caused it, so frames keep coming
    // until a box appears. The deadline ends the loop if none does.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (int t = 1; Boxes.empty() && std::chrono::steady_clock::now() < deadline; ++t) {
        CaptureFrame(t);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    File->Close();
    // Exactly one box: closing after the failure must not report it again.
    EXPECT_EQ(Boxes, Strings{"limit.csv: disk full (error 1112)"});
    const std::string text = ReadBytes(path);
    ASSERT_FALSE(text.empty());
    EXPECT_LE(text.size(), Limit);
    EXPECT_EQ(text.back(), '\n');
    const TReadBack back = ReadBack(text);
    EXPECT_EQ(back.Headers, 1);
    EXPECT_EQ(back.Incomplete, 0);
    EXPECT_FALSE(back.Records.empty());
}

TEST_F(RecorderFileFixture, ARefusedFrameEndsTheRecordingAsFramesLost) {
    fs::create_directories(Root);
    Build();
    const std::string path = Csv("fifo.csv");
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    // The reading end is opened first, without blocking. Otherwise this open would wait for a
    // writer, and a blocking open by the writer would wait for a reader.
    const int reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    ASSERT_TRUE(File->Open(fsWriting, path));
    ASSERT_EQ(::fcntl(reader, F_SETFL, ::fcntl(reader, F_GETFL) & ~O_NONBLOCK), 0);
    // Nobody reads: the writer's queue fills up with large frames until one is refused.
    auto record = MakeOwned<TKyrRecordData>();
    // 1 << 20 is 1048576 samples, so few records are needed to fill the queue. The loop below
    // stops after 64 in case none is refused.
    record->SetCount(1 << 20);
    for (int t = 1; t <= 64 && Boxes.empty(); ++t) {
        record->Trigger = t;
        ASSERT_TRUE(Buffer->Buffer->Add(record.get()));
        // The records go straight into the buffer, past the source device, so the update has to be
        // signalled by hand.
        Buffer->Signal(evUpdate, false);
    }
    EXPECT_EQ(Boxes, Strings{"fifo.csv: frames lost (error -3)"});
    EXPECT_EQ(File->ErrorCode, Recorder::ErrorFramesLost);

    // A reader that goes makes the queued rest fail fast instead of being formatted.
    const auto handler = std::signal(SIGPIPE, SIG_IGN);
    ::close(reader);
    // Writing to a pipe without a reader raises SIGPIPE, which by default ends the process. It is
    // therefore ignored until the close is done, and then the old handler returns.
    File->Close();
    std::signal(SIGPIPE, handler);
    EXPECT_EQ(Boxes.size(), 1u);
}

// Follows one file through New, Append and Open while listening. The states on the way are 2
// opened, 7 waiting for a first frame, 9 recording, 5 stopped with the file still open, 6
// listening without a frame and 8 listening with frames held.
TEST_F(RecorderFileFixture, ASessionOfRecordingsAndAppends) {
    fs::create_directories(Root);
    Build();
    using namespace Recorder;
    const std::string path = Csv("rec.csv");
    Answers = {path};
    Command(rcNew);
    EXPECT_EQ(Rec->State, 2);
    EXPECT_EQ(File->State, fsWriting);
    Command(rcRecord);
    EXPECT_EQ(Rec->State, 7);
    CaptureFrame(1);
    EXPECT_EQ(Rec->State, 9) << "the first frame";
    for (int t = 2; t <= 5; ++t)
        CaptureFrame(t);
    Command(rcStop);
    EXPECT_EQ(Rec->State, 5);
    EXPECT_EQ(File->State, fsWriting) << "paused, still writing";
    Command(rcRecord);
    EXPECT_EQ(Rec->State, 9);
    for (int t = 6; t <= 8; ++t)
        CaptureFrame(t);
    Command(rcClose);
    ExpectClosedAfterRecording();

    // Frames listened to are held, and go first into the file appended to.
    Command(rcListen);
    CaptureFrame(9);
    EXPECT_EQ(Rec->State, 8);
    CaptureFrame(10);
    Answers = {path};
    Command(rcAppend);
    // Straight to 9 rather than 7, because frames 9 and 10 are already held.
    EXPECT_EQ(Rec->State, 9);
    EXPECT_TRUE(Runs.back().Save) << "Append may name a new file";
    EXPECT_EQ(File->State, fsWriting);
    for (int t = 11; t <= 14; ++t)
        CaptureFrame(t);
    Command(rcClose);
    ExpectClosedAfterRecording();

    // Open while listening appends too.
    Command(rcListen);
    EXPECT_EQ(Rec->State, 6);
    Answers = {path};
    Command(rcOpen);
    // No frame has been held this time, so the recorder waits in 7.
    EXPECT_EQ(Rec->State, 7);
    EXPECT_FALSE(Runs.back().Save);
    EXPECT_EQ(File->State, fsWriting);
    CaptureFrame(15);
    CaptureFrame(16);
    Command(rcClose);
    ExpectClosedAfterRecording();

    EXPECT_TRUE(Questions.empty()) << "nothing was overwritten";
    EXPECT_TRUE(Boxes.empty());
    const std::string text = ReadBytes(path);
    const TReadBack back = ReadBack(text);
    // One header for each time the file was opened: New, Append and Open.
    EXPECT_EQ(back.Headers, 3);
    EXPECT_EQ(back.Incomplete, 0);
    EXPECT_EQ(back.Records, Frames(1, 16)) << "in trigger order, none twice";
    std::vector<size_t> headers;
    // Moving on by one character is enough to leave the match just found; data lines hold numbers
    // and never match.
    for (size_t at = 0; (at = text.find("trigger,", at)) != std::string::npos; ++at)
        headers.push_back(at);
    ASSERT_EQ(headers.size(), 3u);
    EXPECT_EQ(ReadBack(text.substr(0, headers[1])).Records, Frames(1, 8));
    EXPECT_EQ(ReadBack(text.substr(headers[1], headers[2] - headers[1])).Records, Frames(9, 14));
    for (size_t i = 0; i < back.Scales.size(); ++i) {
        TSourceChannel* live = ChannelOf(Capture, static_cast<int32_t>(i % 12));
        EXPECT_EQ(back.Scales[i], std::make_tuple(live->GetOffset(), live->GetRange())) << i;
    }

    // Any other csv reader sees each header's rectangle of numbers, offset and range included.
    const std::string script = Csv("check.py");
    // The header's last column, data, stands for count values, hence the length check: a header of
    // 5 fields and a count of 4 give 5 - 1 + 4 = 8 fields in the row.
    std::ofstream(script)
        << "import csv, sys\n"
           "rows, head = 0, None\n"
           "for row in csv.reader(open(sys.argv[1], newline='')):\n"
           "    if row[0] == 'trigger':\n"
           "        head = row\n"
           "        continue\n"
           "    count = int(row[head.index('count')])\n"
           "    assert len(row) == len(head) - 1 + count, row[:12]\n"
           "    float(row[head.index('offset')]), float(row[head.index('range')])\n"
           "    rows += 1\n"
           "print(rows)\n";
    const TPythonRun run = RunPython(script, path);
    // The checks above have run by now, so only the csv check is lost without Python.
    if (!run.Available) GTEST_SKIP() << "no python3";
    EXPECT_EQ(run.Status, 0) << run.Output;
    // 16 frames of 12 channels make 192 rows.
    EXPECT_EQ(run.Output, "192\n");
}

TEST_F(RecorderFileFixture, AnExistingFileIsOverwrittenOnlyWhenTheUserSaysYes) {
    fs::create_directories(Root);
    Build();
    using namespace Recorder;
    const std::string path = Csv("old.csv");
    // A comment line, so if it survived the overwriting ReadBack would count two headers.
    std::ofstream(path) << "# old\n";
    Answers = {path};
    Replies = {mrNo};
    Command(rcNew);
    // After a No, the recorder must not stay in the opened state, and the old content must be
    // untouched.
    EXPECT_EQ(Rec->State, 0) << "where Close leads";
    EXPECT_EQ(ReadBytes(path), "# old\n");

    Answers = {path};
    Replies = {mrYes};
    Command(rcNew);
    EXPECT_EQ(Rec->State, 2);
    Command(rcRecord);
    CaptureFrame(1);
    CaptureFrame(2);
    Command(rcClose);
    EXPECT_EQ(Questions, Strings(2, "Overwrite \"old.csv\"?")) << "one question each";
    const TReadBack back = ReadBack(ReadBytes(path));
    EXPECT_EQ(back.Headers, 1) << "the old comment is gone";
    EXPECT_EQ(back.Records, Frames(1, 2));
    EXPECT_TRUE(Boxes.empty());
}

// Where a refused choice ends depends on the frames held: idle, or listening without a frame,
// leads to 0, while listening with a frame held leads to 3.
TEST_F(RecorderFileFixture, FailedChoicesEndWhereCloseLeads) {
    fs::create_directories(Root);
    Build();
    using namespace Recorder;
    struct Case {
        const char* Name;
        bool Listening;
        int32_t Command;
        std::optional<std::string> Answer;
        int32_t State;
    };
    const Case cases[] = {
        {"New cancelled", false, rcNew, std::nullopt, 0},
        {"New without a name", false, rcNew, "  ", 0},
        // Close pauses to 3, where the frames listened to stay held.
        {"Append with a bad type", true, rcAppend, "rec.txt", 3},
        {"Append cancelled", true, rcAppend, std::nullopt, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case starts from idle, whatever state the one before ended in.
        Rec->SetState(0, false);
        if (c.Listening) Listen();
        Answers = {c.Answer};
        Command(c.Command);
        EXPECT_EQ(Rec->State, c.State);
        EXPECT_EQ(File->State, fsClosed);
        EXPECT_EQ(File->ErrorCode, ErrorNoChoice);
    }
    // Opening an existing file while listening: a missing one is refused by the open dialog.
    Rec->SetState(0, false);
    // Unlike Listen, this captures no frame, so the state is 6 and the cancelled choice leads to
    // 0, not 3.
    Command(rcListen);
    Answers = {std::nullopt};
    Command(rcOpen);
    EXPECT_EQ(Rec->State, 0);
}

TEST_F(RecorderFileFixture, AFolderThatIsAFileIsAPathNotFound) {
    fs::create_directories(Root);
    Build();
    std::ofstream(Csv("f.csv")) << "x\n";
    // The path runs through a plain file as if it were a folder, so opening fails although the
    // name itself passes the checks.
    Answers = {Csv("f.csv/x.csv")};
    Command(Recorder::rcNew);
    EXPECT_EQ(Boxes, Strings{"x.csv: path not found (error 1003)"});
    EXPECT_EQ(File->ErrorCode, 1003);
    EXPECT_EQ(Rec->State, 0);
    EXPECT_EQ(Stream->State, fsClosed);
    EXPECT_FALSE(Stream->Writer->IsOpen());
}

TEST_F(RecorderFileFixture, AFullDiskEndsTheRecordingWithOneBox) {
    fs::create_directories(Root);
    Build();
    const std::string path = Csv("full.csv");
    // On Linux /dev/full can be opened but fails each write as if the disk were full. The link
    // gives it a name ending in .csv.
    fs::create_symlink("/dev/full", path);
    Listen();
    Answers = {path};
    // Append, because New would ask about the existing name and erase the link.
    Command(Recorder::rcAppend);
    ASSERT_EQ(Rec->State, 9);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (int t = 1; Boxes.empty() && std::chrono::steady_clock::now() < deadline; ++t) {
        CaptureFrame(t);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(Boxes, Strings{"full.csv: disk full (error 1112)"});
    ExpectClosedAfterRecording();
    // A frame arriving after the recording has ended must neither be written nor raise a second
    // box.
    CaptureFrame(1000);
    EXPECT_EQ(Boxes.size(), 1u) << "one box for one ending";
}

TEST_F(RecorderFileFixture, PowerOffWhileRecordingLeavesACompleteFile) {
    fs::create_directories(Root);
    Build();
    const std::string path = Csv("power.csv");
    Answers = {path};
    Command(Recorder::rcNew);
    Command(Recorder::rcRecord);
    for (int t = 1; t <= 20; ++t)
        CaptureFrame(t);
    ASSERT_EQ(Rec->State, 9);
    // Freed in the middle of a recording, without a Close and without waiting for the writer. The
    // teardown itself must bring the frames still on their way into the file.
    TComponent::Free(D);
    // Keeps the fixture's destructor from freeing the instrument a second time.
    D = nullptr;
    const TReadBack back = ReadBack(ReadBytes(path));
    EXPECT_EQ(back.Headers, 1);
    EXPECT_EQ(back.Incomplete, 0);
    EXPECT_EQ(back.Records, Frames(1, 20));
    EXPECT_TRUE(Boxes.empty());
}

namespace {

// Frames First..Last of twelve channels of four samples, under a header.
std::string DataLines(int First, int Last, bool Header = true) {
    // The range is inclusive, and Last below First gives the header alone: DataLines(1, 0) is a
    // file without records. The header names no offset or range, so playback must manage without
    // them.
    std::string text = Header ? "trigger,channel,rate,count,data\n" : "";
    for (int t = First; t <= Last; ++t)
        for (int c = 0; c < 12; ++c)
            text += std::to_string(t) + "," + std::to_string(c) + ",1000000,4,0.5,0.25,0,-0.5\n";
    return text;
}

std::vector<int32_t> Count(int32_t First, int32_t Last) {
    // Inclusive at both ends: Count(1, 4) is 1, 2, 3, 4.
    std::vector<int32_t> triggers;
    for (int32_t t = First; t <= Last; ++t)
        triggers.push_back(t);
    return triggers;
}

} // namespace

TEST_F(RecorderFileFixture, PlaybackShowsEveryFrameOnceAndEnds) {
    fs::create_directories(Root);
    struct Case {
        const char* Name;
        std::string Text;
        std::vector<int32_t> Shown;
    };
    const std::string frame3 = DataLines(3, 3, false);
    // In the damaged case trigger 3 exists only in bad lines: too few fields, a channel that is no
    // number, a count of 0, nan, inf, and a line of 600000 samples. It must be left out without a
    // box, so 4 follows 2.
    const Case cases[] = {
        {"five frames", DataLines(1, 5), Count(1, 5)},
        {"fewer than the buffer holds", DataLines(1, 2), Count(1, 2)},
        {"one frame", DataLines(1, 1), Count(1, 1)},
        {"a comment and a second header in another order",
         DataLines(1, 2) + "# more\ncount,rate,channel,trigger,data\n" +
             [] {
                 std::string text;
                 for (int t = 3; t <= 4; ++t)
                     for (int c = 0; c < 12; ++c)
                         text += "4,1000000," + std::to_string(c) + "," + std::to_string(t) +
                                 ",1,2,3,4\n";
                 return text;
             }(),
         Count(1, 4)},
        {"damaged lines",
         DataLines(1, 2) + "3,0,1000000\n3,x,1000000,4,1,2,3,4\n3,0,1000000,0\n" +
             "3,0,nan,4,1,2,3,4\n3,0,1000000,4,1,inf,3,4\n" +
             [] {
                 std::string text = "3,0,1000000,600000";
                 for (int i = 0; i < 600000; ++i)
                     text += ",0";
                 return text + "\n";
             }() +
             DataLines(4, 5, false),
         std::vector<int32_t>{1, 2, 4, 5}},
    };
    Build();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Otherwise the place left by the case before could equal that of the first new frame, and
        // Replayed would skip it as unchanged.
        Buffer->ReplayFrame = -1;
        Play(Write("play.csv", c.Text));
        ASSERT_EQ(File->State, fsReading);
        EXPECT_EQ(Replayed(12), c.Shown);
        // No command is sent here: reaching the end of the file takes the recorder back to idle
        // and closes the file.
        EXPECT_EQ(Rec->State, 0);
        EXPECT_EQ(File->State, fsClosed);
        EXPECT_EQ(Buffer->Buffer->GetCount(), 0);
        EXPECT_TRUE(Boxes.empty()) << "the end has no box";
    }
}

TEST_F(RecorderFileFixture, BadFilesEndThePlaybackWithTheirBox) {
    fs::create_directories(Root);
    Build();
    // The binary text needs its length of 18 spelled out, since the zero byte would otherwise end
    // the string. Its good first frame must not keep the box away. Files that merely lack records
    // get a text without an error number.
    const std::tuple<const char*, std::string, const char*> cases[] = {
        {"binary", DataLines(1, 1) + std::string("1,0,1e6,4,1,2,\0,4\n", 18),
         "bad.csv: not a text file (error 1013)"},
        {"empty", "", "bad.csv: no data records"},
        {"header only", "trigger,channel,rate,count,data\n", "bad.csv: no data records"},
        {"unknown fields", "trigger,colour,data\n1,2,3\n", "bad.csv: no data records"},
    };
    for (const auto& [name, text, box] : cases) {
        SCOPED_TRACE(name);
        Boxes.clear();
        Play(Write("bad.csv", text));
        Replayed(4);
        EXPECT_EQ(Boxes, Strings{box});
        EXPECT_EQ(Rec->State, 0);
        EXPECT_EQ(File->State, fsClosed);
    }
}

TEST_F(RecorderFileFixture, LinesOverTheLimitArePassedOver) {
    fs::create_directories(Root);
    Build();
    // One character more than the longest line accepted. It must be dropped without a box, and the
    // frames before it must still play.
    const std::string huge(Recorder::TRecStream::MaxLine + 1, '1');
    // The file ends in it, without a line end.
    Play(Write("huge.csv", DataLines(1, 3) + huge));
    EXPECT_EQ(Replayed(8), Count(1, 3));
    EXPECT_EQ(Rec->State, 0);
    EXPECT_TRUE(Boxes.empty());
}

TEST_F(RecorderFileFixture, PlaybackOfAFileDeletedOrCutWhilePlaying) {
    fs::create_directories(Root);
    Build();
    const std::string path = Write("cut.csv", DataLines(1, 6));
    Play(path);
    // Starts the playback without showing a frame yet, which is why the full list is still
    // expected after the file has gone.
    Replayed(1);
    // The system keeps the content of a removed file for as long as it is open, so playback can
    // read on to its end.
    fs::remove(path);
    EXPECT_EQ(Replayed(12), Count(1, 6)) << "a deleted file plays to its end";
    EXPECT_EQ(Rec->State, 0);

    // Longer than what a read holds ahead.
    Write("cut.csv", DataLines(1, 100));
    Play(path);
    Replayed(1);
    // Cuts exactly behind the last line of frame 50, so no partial line is left.
    fs::resize_file(path, DataLines(1, 50).size());
    EXPECT_EQ(Replayed(60), Count(1, 50)) << "a cut file plays what it still has";
    EXPECT_EQ(Rec->State, 0);
    EXPECT_TRUE(Boxes.empty());
}

TEST_F(RecorderFileFixture, TheOperatorPlaysTheDefaultFileRoundWithoutAsking) {
    fs::create_directories(Root + "/WaveData");
    Build();
    // The same place as Root + "/WaveData/Korvane.csv", as Root is "root" inside the temporary
    // folder.
    Write("root/WaveData/Korvane.csv", DataLines(1, 5));
    Rec->UserMode = true;
    Command(Recorder::rcOpen, true);
    EXPECT_TRUE(Runs.empty()) << "no dialog";
    ASSERT_EQ(File->State, fsReading);
    Command(Recorder::rcPlay, true);
    std::vector<int32_t> loop = Count(1, 5);
    for (const int32_t t : Count(1, 5))
        loop.push_back(t);
    loop.push_back(1);
    loop.push_back(2);
    // Thirteen cycles show twelve frames, 5 + 5 + 2, because the first cycle shows none.
    EXPECT_EQ(Replayed(13), loop) << "no gap and no repeat";
    EXPECT_EQ(Rec->State, 12);

    // A file without a record ends also while going round, and a failed open shows nothing.
    Command(Recorder::rcClose, true);
    // The header alone. Going round such a file would never show a frame, so the playback has to
    // end.
    Write("root/WaveData/Korvane.csv", DataLines(1, 0));
    Command(Recorder::rcOpen, true);
    Command(Recorder::rcPlay, true);
    Replayed(3);
    EXPECT_EQ(Rec->State, 0);
    fs::remove(Root + "/WaveData/Korvane.csv");
    Command(Recorder::rcOpen, true);
    EXPECT_EQ(Rec->State, 0);
    // The one box comes from the file without records; the missing file adds none.
    EXPECT_EQ(Boxes, Strings{"Korvane.csv: no data records"});
}

TEST_F(RecorderFileFixture, ARecordingPlaysBackAsItWasRecorded) {
    fs::create_directories(Root);
    Build();
    const std::string path = Csv("rec.csv");
    Answers = {path};
    Command(Recorder::rcNew);
    Command(Recorder::rcRecord);
    std::vector<std::vector<TOwned<TKyrRecordData>>> live;
    for (int t = 1; t <= 4; ++t) {
        CaptureFrame(t);
        // The source's records change with the next frame, so each one is copied now: trigger t
        // and channel c are kept at live[t - 1][c].
        live.emplace_back();
        for (int32_t c = 0; c < 12; ++c) {
            live.back().push_back(MakeOwned<TKyrRecordData>());
            live.back().back()->Assign(ChannelOf(Capture, c)->GetRecord(0));
        }
    }
    Command(Recorder::rcClose);
    Play(path);
    // Relative tolerance, since the samples pass through text with limited digits: a sent 0.5 may
    // come back up to 2.5e-5 off. For a sent 0 practically nothing but 0 passes.
    auto near = [](double a, double b) { return std::abs(a - b) <= std::abs(b) * 5e-5 + 1e-300; };
    // Mismatches are counted rather than reported one by one, so a broken file gives one failure
    // and not one per sample.
    int far = 0, frames = 0;
    for (int i = 0; i < 8 && Rec->State != 0; ++i) {
        const int32_t before = Buffer->ReplayFrame;
        Clock->Changed(nullptr);
        if (Buffer->ReplayFrame == before) continue;
        ++frames;
        for (int32_t c = 0; c < 12; ++c) {
            const TKyrRecord& shown = *ReplayChannel(c)->Record;
            const TKyrRecordData& sent =
                *live[static_cast<size_t>(shown.Trigger - 1)][static_cast<size_t>(c)];
            far += shown.GetCount() != sent.GetCount() || !near(shown.Rate, sent.Rate) ||
                   !near(shown.Delay, sent.Delay) || !near(shown.Offset, sent.Offset) ||
                   !near(shown.Range, sent.Range);
            for (int32_t s = 0; s < sent.GetCount(); ++s)
                far += !near(shown.Data[static_cast<size_t>(s)], sent.Data[static_cast<size_t>(s)]);
        }
    }
    // Without this check, a playback that showed nothing would pass with no mismatches.
    EXPECT_EQ(frames, 4);
    EXPECT_EQ(far, 0);
    EXPECT_EQ(Rec->State, 0);
}
