/*
 * Runs the record writer against plain files, a FIFO, a full device and a size limit, and reads
 * the output back with the program's own line parser. Records are submitted one by one and the
 * writer groups them into frames; a thread of its own does the writing, so plain files are read
 * only after Close or after the writer is freed. The FIFO must be drained by another thread while
 * Close runs. GetWritten and GetRefused count frames, not records.
 */
#include "acquisition/KyrRecordWriter.h"
#include "acquisition/KyrDataRecord.h"
#include "kernel/IoError.h"
#include "kernel/Number.h"

#include "support/FileSizeLimit.h"
#include "support/OwnedComponent.h"
#include "support/RecordFrames.h"
#include "support/RunPython.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace {

using namespace RecordFrames;

using TEach = std::function<void(const TKyrRecordData&)>;

// A file read back with the program's reader.
struct TReadBack {
    int Headers = 0;
    int Incomplete = 0;
    // (trigger, type, channel) of each complete record, in file order.
    std::vector<std::tuple<int, int, int>> Records;
    // One reader serves every call of Lines, so its state carries over when the FIFO test passes
    // the text in pieces.
    TOwned<TKyrDataRecord> Reader = MakeOwned<TKyrDataRecord>(0);

    // Reads the lines of Text that are ended; Each sees every complete record. The length read.
    size_t Lines(std::string_view Text, const TEach& Each = nullptr) {
        size_t first = 0;
        for (size_t end; (end = Text.find('\n', first)) != std::string_view::npos;
             first = end + 1) {
            const std::string_view line = Text.substr(first, end - first);
            if (Reader->IsHeaderOrComment(line)) {
                ++Headers;
            } else if (Reader->ParseRecordLine(line)) {
                const TKyrRecordData& r = *Reader->GetCurrent();
                Records.emplace_back(r.Trigger, r.Type, r.Channel);
                if (Each) Each(r);
            } else {
                ++Incomplete;
            }
        }
        // This is the offset just past the last newline. A tail without its newline is not parsed,
        // so a caller may erase this length and append more text: for "a\nbc" the result is 2 and
        // "bc" stays.
        return first;
    }
};

// A whole file; a last line without its end counts as incomplete.
TReadBack Parse(const std::string& Text, const TEach& Each = nullptr) {
    TReadBack back;
    if (back.Lines(Text, Each) < Text.size()) ++back.Incomplete;
    return back;
}

// The string is sized from the file before reading, so the file must no longer be growing.
// file_size throws if the path does not exist.
std::string ReadBytes(const std::string& Path) {
    std::string text(std::filesystem::file_size(Path), '\0');
    std::ifstream(Path, std::ios::binary)
        .read(text.data(), static_cast<std::streamsize>(text.size()));
    return text;
}

// The records of frames First..Last in submitting order.
std::vector<std::tuple<int, int, int>> Expected(int First, int Last) {
    // In a frame the analog channels come first as type 0; the rest follow as type 1, with their
    // channel numbers starting again at 0.
    std::vector<std::tuple<int, int, int>> records;
    for (int t = First; t <= Last; ++t)
        for (int i = 0; i < FrameRecords; ++i)
            records.emplace_back(t, i < AnalogChannels ? 0 : 1,
                                 i < AnalogChannels ? i : i - AnalogChannels);
    return records;
}

// Submit stands to the left of &&, so the remaining records are still submitted after a refusal
// and the writer sees the whole frame. The result is true only if every record was taken.
bool SubmitFrame(TKyrRecordWriter& Writer, const TRecords& Frame) {
    bool taken = true;
    for (const auto& r : Frame)
        taken = Writer.Submit(*r) && taken;
    return taken;
}

// Sets the calling thread's decimal separator for a test's span.
class TDecimalScope {
public:
    explicit TDecimalScope(char Decimal) : Saved(CurrentNumberFormat().Decimal) {
        CurrentNumberFormat().Decimal = Decimal;
    }
    // Restoring in the destructor also covers a test that a failed ASSERT leaves early.
    ~TDecimalScope() { CurrentNumberFormat().Decimal = Saved; }

private:
    char Saved;
};

// Dir is declared before Writer, so the writer is freed first, while Dir still exists.
struct KyrRecordWriterTest : ::testing::Test {
    TTempDir Dir;
    TOwned<TKyrRecordWriter> Writer = MakeOwned<TKyrRecordWriter>();
};

} // namespace

TEST_F(KyrRecordWriterTest, RoundTripOfFiftyFullFrames) {
    // A decimal comma in the submitting thread must not reach the file, where 0,5 would read as
    // two fields. The setting itself must be unchanged after Close.
    const TDecimalScope comma(',');
    const std::string path = Dir / "rec.csv";
    ASSERT_EQ(Writer->Open(path, RecorderOrder), 0);
    std::vector<TRecords> frames;
    for (int t = 1; t <= 50; ++t) {
        frames.push_back(FullFrame(t));
        EXPECT_TRUE(SubmitFrame(*Writer, frames.back())) << "frame " << t;
    }
    EXPECT_EQ(Writer->Close(), 0);
    EXPECT_EQ(Writer->GetWritten(), 50);
    EXPECT_EQ(Writer->GetRefused(), 0);
    EXPECT_EQ(CurrentNumberFormat().Decimal, ',');

    const std::string text = ReadBytes(path);
    EXPECT_EQ(text.substr(0, text.find('\n')), RecorderOrder);
    int far = 0, record = 0;
    // The running number finds the sent record: with 12 records in a frame, record 25 is
    // frames[2][1]. Mismatches are added up in far, so a bad file gives one failure instead of one
    // per value.
    const TReadBack back = Parse(text, [&](const TKyrRecordData& r) {
        const TKyrRecordData& sent = *frames[static_cast<size_t>(record / FrameRecords)]
                                            [static_cast<size_t>(record % FrameRecords)];
        ++record;
        far += r.Offset != sent.Offset || r.Range != sent.Range || r.Rate != sent.Rate ||
               r.Index != sent.Index;
        for (int s = 0; s < Samples; ++s) {
            const double want = sent.Data[static_cast<size_t>(s)];
            // Samples may lose digits, unlike the fields compared exactly above. The bound is the
            // worst loss from rounding to five significant digits: 1.00005 kept as 1.0001 is off
            // by 0.00005. A sent 0 must come back as exactly 0.
            far += std::abs(r.Data[static_cast<size_t>(s)] - want) > std::abs(want) * 5.0001e-5;
        }
    });
    EXPECT_EQ(back.Headers, 1);
    EXPECT_EQ(back.Incomplete, 0);
    EXPECT_EQ(back.Records, Expected(1, 50));
    EXPECT_EQ(far, 0);

    // Any other csv reader sees a rectangle of numbers behind the header.
    const std::string script = Dir / "check.py";
    // The header has a single name for all samples, so a row has count - 1 fields more than the
    // header: 20 names and a count of 3 give 22 fields. The stamp is the one column that need not
    // parse as a number.
    std::ofstream(script) << "import csv, sys\n"
                             "rows = list(csv.reader(open(sys.argv[1], newline='')))\n"
                             "head = rows[0]\n"
                             "count, stamp = head.index('count'), head.index('stamp')\n"
                             "for row in rows[1:]:\n"
                             "    assert len(row) == len(head) - 1 + int(row[count]), row[:12]\n"
                             "    for i, v in enumerate(row):\n"
                             "        if i != stamp: float(v)\n"
                             "print(len(rows) - 1)\n";
    const TPythonRun run = RunPython(script, path);
    // Skipping this late means the checks with the program's own reader have already run on a
    // machine without Python.
    if (!run.Available) GTEST_SKIP() << "no python3";
    EXPECT_EQ(run.Status, 0) << run.Output;
    // 50 frames of 12 records make 600 rows; print adds the newline.
    EXPECT_EQ(run.Output, "600\n");
}

TEST_F(KyrRecordWriterTest, AppendingKeepsTheBytesAndAddsAHeader) {
    struct Case {
        const char* Before; // nullptr: no file
        const char* Joint;  // what goes between the old bytes and the new header
    };
    // Only "1,2" stops in the middle of a line, so it alone needs a newline, or the header would
    // run on from the old numbers.
    const Case cases[] = {{nullptr, ""}, {"", ""}, {"# old\n1,2,3\n", ""}, {"1,2", "\n"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Before ? c.Before : "(no file)");
        const std::string path = Dir / "append.csv";
        // The cases share one path, so the file of the case before has to go first.
        std::filesystem::remove(path);
        if (c.Before) std::ofstream(path, std::ios::binary) << c.Before;
        ASSERT_EQ(Writer->Open(path, RecorderOrder), 0);
        EXPECT_TRUE(SubmitFrame(*Writer, FullFrame(7, false)));
        EXPECT_EQ(Writer->Close(), 0);
        const std::string text = ReadBytes(path);
        const std::string before = c.Before ? c.Before : "";
        ASSERT_EQ(text.substr(0, before.size()), before);
        // For "1,2" the new part starts at 3 + 1 = 4, behind the old bytes and the joint.
        const std::string added = text.substr(before.size() + std::strlen(c.Joint));
        EXPECT_EQ(text.substr(before.size(), std::strlen(c.Joint)), c.Joint);
        EXPECT_EQ(added.substr(0, added.find('\n')), RecorderOrder);
        const TReadBack back = Parse(added);
        EXPECT_EQ(back.Headers, 1);
        EXPECT_EQ(back.Records, Expected(7, 7));
    }
}

TEST_F(KyrRecordWriterTest, FramesStartAtANewTriggerOrARepeatedChannel) {
    struct Case {
        const char* Name;
        std::vector<std::tuple<int, int, int>> Records; // trigger, type, channel
        int64_t Frames;
    };
    // A channel is known by type and number together, so analog 0 and logic 0 fit in one frame. In
    // the last case the third record repeats channel 0, which starts a second frame although the
    // trigger stays 5.
    const Case cases[] = {
        {"analog and logic channel 0", {{1, 0, 0}, {1, 0, 1}, {1, 1, 0}}, 1},
        {"channel again", {{1, 0, 0}, {1, 0, 0}}, 2},
        {"new trigger", {{1, 0, 0}, {2, 0, 1}, {2, 0, 2}}, 2},
        {"two frames of one trigger", {{5, 0, 0}, {5, 0, 1}, {5, 0, 0}, {5, 0, 1}}, 2},
    };
    auto r = MakeOwned<TKyrRecordData>();
    r->SetCount(3);
    r->Data = {1, 2, 3};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_EQ(Writer->Open(Dir / "frames.csv", RecorderOrder), 0);
        for (const auto& [trigger, type, channel] : c.Records) {
            r->Trigger = trigger;
            r->Type = static_cast<uint8_t>(type);
            r->Channel = channel;
            EXPECT_TRUE(Writer->Submit(*r));
        }
        EXPECT_EQ(Writer->Close(), 0);
        // The count starts afresh with each Open; otherwise the second case would see 1 + 2 = 3.
        EXPECT_EQ(Writer->GetWritten(), c.Frames);
    }
}

TEST_F(KyrRecordWriterTest, CloseOrFreeingWritesAFullQueue) {
    for (const bool free : {false, true}) {
        SCOPED_TRACE(free ? "freed" : "closed");
        const std::string path = Dir / (free ? "freed.csv" : "closed.csv");
        auto writer = MakeOwned<TKyrRecordWriter>();
        ASSERT_EQ(writer->Open(path, RecorderOrder), 0);
        // A second Open is turned down and must not disturb the first: the eight frames below
        // still reach the file.
        EXPECT_EQ(writer->Open(path, RecorderOrder), ErrorAlreadyOpen);
        TRecords frame = FullFrame(1, false);
        for (int t = 1; t <= 8; ++t) {
            for (auto& r : frame)
                r->Trigger = t;
            EXPECT_TRUE(SubmitFrame(*writer, frame));
        }
        // The queue holds copies: what the caller does with its records afterwards is not
        // written.
        for (auto& r : frame)
            std::fill(r->Data.begin(), r->Data.end(), 7.0);
        // Freeing an open writer has to write out the queue just as Close does. After reset the
        // pointer is null, which skips the repeated Close further down.
        if (free) {
            writer.reset();
        } else {
            EXPECT_EQ(writer->Close(), 0);
            EXPECT_EQ(writer->GetWritten(), 8);
            EXPECT_FALSE(writer->IsOpen());
            EXPECT_FALSE(writer->Submit(*frame.front()));
        }
        const std::string text = ReadBytes(path);
        if (writer) {
            // Closing again reports 0 and adds nothing to the file.
            EXPECT_EQ(writer->Close(), 0);
            EXPECT_EQ(ReadBytes(path), text);
        }
        int sevens = 0;
        const TReadBack back = Parse(text, [&](const TKyrRecordData& r) {
            sevens += std::count(r.Data.begin(), r.Data.end(), 7.0) > 0;
        });
        EXPECT_EQ(back.Headers, 1);
        EXPECT_EQ(back.Records, Expected(1, 8));
        EXPECT_EQ(sevens, 0);
    }
}

TEST_F(KyrRecordWriterTest, ABlockedFileRefusesTheFramePastTheBudgetWhole) {
    const std::string path = Dir / "fifo.csv";
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    // Without a reader the FIFO cannot be opened, and opening must not wait for one.
    EXPECT_EQ(Writer->Open(path, RecorderOrder), IoErrorCode(ENXIO));
    // With O_NONBLOCK this open returns at once; without it, it would wait for a writer that does
    // not exist yet.
    const int reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    ASSERT_EQ(Writer->Open(path, RecorderOrder), 0);
    // Reads must block from here on. A non-blocking read of an empty FIFO returns -1, which would
    // end the drain loop before the data came.
    ASSERT_EQ(::fcntl(reader, F_SETFL, ::fcntl(reader, F_GETFL) & ~O_NONBLOCK), 0);

    // Nobody reads yet: the thread is held in its first write and the queue fills.
    TRecords frame = FullFrame(1, false);
    int taken = 0;
    // Twice the budget bounds the loop, so the test ends even if no frame is ever refused.
    for (int t = 1; t <= 2 * TKyrRecordWriter::QueueBudget / (FrameRecords * Samples); ++t) {
        for (auto& r : frame)
            r->Trigger = t;
        int records = 0;
        for (const auto& r : frame)
            records += Writer->Submit(*r);
        // Either all records of a frame are taken or none. The first frame refused whole ends the
        // loop, hence the single refusal expected below.
        if (records == 0) break;
        EXPECT_EQ(records, FrameRecords) << "frame " << t << " was split";
        taken = t;
    }
    EXPECT_EQ(Writer->GetRefused(), 1);
    // The budget, give or take a frame and the few the thread took off the queue for its write
    // (about a megabyte of these lines).
    const int budget = static_cast<int>(TKyrRecordWriter::QueueBudget / (FrameRecords * Samples));
    EXPECT_GE(taken, budget - 1);
    EXPECT_LE(taken, budget + 6);

    // Read at the test's own pace: everything taken arrives, in order.
    TReadBack back;
    // Close has to wait until the queue is written, and that needs a reader, so draining must
    // start on another thread before Close is called.
    std::thread drain([&] {
        std::string text;
        char buffer[1 << 16];
        ssize_t n;
        // read returns 0 once the writer has closed its end and the FIFO is empty, which ends the
        // thread.
        while ((n = ::read(reader, buffer, sizeof buffer)) > 0) {
            text.append(buffer, static_cast<size_t>(n));
            // Only complete lines are removed; a line cut by the buffer's end waits for the next
            // read.
            text.erase(0, back.Lines(text));
        }
        back.Incomplete += !text.empty();
    });
    EXPECT_EQ(Writer->Close(), 0);
    // The thread fills back, so back may be looked at only after the join.
    drain.join();
    ::close(reader);
    EXPECT_EQ(Writer->GetWritten(), taken);
    EXPECT_EQ(back.Headers, 1);
    EXPECT_EQ(back.Incomplete, 0);
    EXPECT_EQ(back.Records, Expected(1, taken));
}

TEST_F(KyrRecordWriterTest, AFullDeviceIsReportedWithoutHanging) {
    const std::string path = Dir / "full.csv";
    // Opening /dev/full succeeds, but each write to it fails for lack of space, so the error can
    // only show up later.
    std::filesystem::create_symlink("/dev/full", path);
    ASSERT_EQ(Writer->Open(path, RecorderOrder), 0);
    EXPECT_TRUE(SubmitFrame(*Writer, FullFrame(1, false)));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The failure happens on the writer's thread, so the test polls for it. The deadline turns a
    // hang into a failed expectation.
    while (Writer->GetError() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(Writer->GetError(), 1112);
    // Once an error is set, new frames are refused. The first frame was taken before that, so it
    // counts neither as refused nor as written.
    EXPECT_FALSE(SubmitFrame(*Writer, FullFrame(2, false)));
    EXPECT_EQ(Writer->GetRefused(), 1);
    EXPECT_EQ(Writer->Close(), 1112);
    EXPECT_EQ(Writer->GetWritten(), 0);
}

TEST_F(KyrRecordWriterTest, ASizeLimitLeavesTheFileOnACompleteLine) {
    const std::string path = Dir / "limit.csv";
    constexpr rlim_t Limit = 1000000;
    const TFileSizeLimit limit(Limit);
    ASSERT_TRUE(limit.Active());

    ASSERT_EQ(Writer->Open(path, RecorderOrder), 0);
    // The results are ignored, since the limit may be hit while frames are still being submitted.
    for (int t = 1; t <= 3; ++t)
        SubmitFrame(*Writer, FullFrame(t));
    EXPECT_EQ(Writer->Close(), 1112);

    const std::string text = ReadBytes(path);
    EXPECT_LE(text.size(), Limit);
    ASSERT_FALSE(text.empty());
    // The limit can cut a write in the middle of a line, yet the file must end with a newline. The
    // assert above comes first because back() needs a string that is not empty.
    EXPECT_EQ(text.back(), '\n');
    const TReadBack back = Parse(text);
    EXPECT_EQ(back.Headers, 1);
    EXPECT_EQ(back.Incomplete, 0);
    // At least one whole frame lies below the limit, so this is not passed by a file holding just
    // the header.
    EXPECT_GE(back.Records.size(), size_t{FrameRecords});
}

TEST_F(KyrRecordWriterTest, PathsThatCannotBeOpened) {
    std::ofstream(Dir / "f.csv") << "x\n";
    struct Case {
        std::string Path;
        int32_t Error;
    };
    const Case cases[] = {
        {Dir / "f.csv/x.csv", 1003}, // a folder that is a file
        {Dir / "none/x.csv", 1002},  // a missing folder
        {Dir.Path.string(), 1005},   // a folder
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Path);
        EXPECT_EQ(Writer->Open(c.Path, RecorderOrder), c.Error);
        EXPECT_FALSE(Writer->IsOpen());
        // The error of a failed Open stays readable and is also what Close returns. The same
        // writer serves all cases, so each Open must replace the error left by the last.
        EXPECT_EQ(Writer->GetError(), c.Error);
        EXPECT_FALSE(Writer->Submit(*FullFrame(1, false).front()));
        EXPECT_EQ(Writer->Close(), c.Error);
    }
}
