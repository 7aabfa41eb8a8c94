// The demo data file that the build writes beside the program: read back with the program's own
// reader, checked for its layout and its waveforms, set against a live frame of the same signals,
// and replayed through the frame buffer.

#include "demodata/DemoData.h"
#include "acquisition/KyrAnalog.h"
#include "acquisition/KyrDataRecord.h"
#include "acquisition/KyrDateTime.h"
#include "acquisition/KyrDeviceCapture.h"
#include "acquisition/KyrFrame.h"
#include "acquisition/KyrRecord.h"
#include "acquisition/KyrRequest.h"
#include "acquisition/KyrScale.h"
#include "acquisition/KyrTime.h"
#include "instrument/DeviceSupport.h"
#include "kernel/Clock.h"
#include "kernel/LineReader.h"
#include "kernel/Rounding.h"
#include "models/KyrModel.h"
#include "scope/BufferDevice.h"
#include "support/TempDir.h"

#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace DD = DemoData;

// One record for each channel of each frame. The file itself has two lines more, the comment and
// the header.
constexpr int RecordCount = DD::FrameCount * DD::ChannelCount;
// Kept as a double so that dividing by it is not an integer division. It is a power of two, so a
// whole sample divided by it and multiplied back comes out exact, and planes can be compared with
// ==.
constexpr double FullScale = 1 << SampleBits;

// What one pass over the file yields. Records and RecordLines grow together, so one index finds
// both a record and the text it was read from, while Lines also holds the rejected lines.
struct TDemoFile {
    std::vector<std::string> Lines;
    // The line number and the reader's reason for every line that is not a record.
    std::vector<std::pair<size_t, std::string>> Rejected;
    // The reader's field list after the last line, to show which order it took from the file.
    std::string OrderAfterReading;
    std::vector<TOwned<TKyrRecordData>> Records;
    std::vector<std::string> RecordLines;
};

// Feeds the file line by line to one reader and sorts each line into records or rejections. If the
// file cannot be opened it reports a failure and returns an empty result. The failure has to be a
// non-fatal one, because the fatal macros return nothing and cannot stand in a function with a
// result.
TDemoFile ReadDemoFile(const char* Path) {
    TDemoFile file;
    std::FILE* stream = std::fopen(Path, "rb");
    if (!stream) {
        ADD_FAILURE() << "cannot open " << Path;
        return file;
    }
    TComponent owner;
    // No field order is set here, so whatever order the reader uses for the records must come from
    // its default or from the file's header.
    auto* reader = Make<TKyrDataRecord>(&owner, 0);
    std::string line;
    TLineResult result;
    while ((result = ReadTextLine(stream, line)) == TLineResult::Line) {
        if (reader->ParseRecordLine(line)) {
            // The reader ends with this function while the result lives on, so each record is
            // assigned to an object that the result owns.
            file.Records.push_back(MakeOwned<TKyrRecordData>());
            file.Records.back()->Assign(reader->GetCurrent());
            file.RecordLines.push_back(line);
        } else {
            // Lines has not received this line yet, so its size is the line's index counted from
            // 0: the first line of the file is 0, the header 1.
            file.Rejected.emplace_back(file.Lines.size(), reader->GetLastError());
        }
        // Moved last, because the record branch above still copies the text and the rejection
        // branch still needs the old size.
        file.Lines.push_back(std::move(line));
    }
    // The loop stops at any result other than a line, so the reason has to be checked here.
    // Otherwise a read error would look like a short file.
    EXPECT_EQ(result, TLineResult::End) << "a read error";
    std::fclose(stream);
    file.OrderAfterReading = reader->GetFieldList();
    return file;
}

// Read once for every test.
const TDemoFile& DemoFile() {
    // Initialised by the first test that calls this function, so a failure to open the file is
    // reported in that test. Later callers get the same, possibly empty, result.
    static const TDemoFile file = ReadDemoFile(KQ_DEMO_FILE);
    return file;
}

// Records lie frame after frame with the channels in order inside a frame: with 12 channels, frame
// 7 channel 3 is record 7 * 12 + 3 = 87. An index outside the file makes at() throw, which fails
// the test instead of reading past the vector.
const TKyrRecordData& RecordOf(int Frame, int Channel) {
    return *DemoFile().Records.at(static_cast<size_t>(Frame * DD::ChannelCount + Channel));
}

// Samples are stored as fractions of the channel's range, so a sample of 0.25 at a range of 4 is 1
// V. The multiplication works on a copy because the records are shared by the tests.
std::vector<double> Volts(const TKyrRecord& Record) {
    std::vector<double> volts = Record.Data;
    for (double& v : volts)
        v *= Record.Range;
    return volts;
}

// Takes a fractional sample index, for crossings between samples. With a delay of -0.5 ms and 2
// MSa/s, sample 0 is at -0.5 ms and sample 1000 at 0.
double TimeOf(double Sample) {
    return DD::Delay + Sample / DD::SampleRate;
}

// The times at which V crosses zero, interpolated between samples; upward only when asked.
std::vector<double> ZeroCrossings(const std::vector<double>& V, bool UpwardOnly = false) {
    std::vector<double> times;
    for (size_t i = 1; i < V.size(); ++i) {
        // Zero counts as positive on both sides, so the samples -1, 0, 1 give one crossing and not
        // two, and 1, 0, 1 gives none. The two samples of a crossing therefore differ, and the
        // interpolation below never divides by zero. From -1 to 3 it adds -1 / (-1 - 3) = 0.25 of
        // a sample.
        const bool up = V[i - 1] < 0 && V[i] >= 0;
        const bool down = V[i - 1] >= 0 && V[i] < 0;
        if (up || (down && !UpwardOnly))
            times.push_back(TimeOf(static_cast<double>(i - 1) + V[i - 1] / (V[i - 1] - V[i])));
    }
    return times;
}

// Turns a logic channel into integers. A value that is neither 0 nor 1 becomes -1, so it cannot
// pass for a valid level in a comparison.
std::vector<int> Bits(int Frame, int Channel) {
    std::vector<int> bits;
    for (double v : RecordOf(Frame, Channel).Data)
        bits.push_back(v == 1.0 ? 1 : v == 0.0 ? 0 : -1);
    return bits;
}

// Where two long lines part, for a readable failure.
std::string FirstDifference(const std::string& A, const std::string& B) {
    // Ends at the first differing column, or at the end of the shorter string. It never exceeds
    // either length, so both calls of substr start inside their strings or at their ends.
    size_t i = 0;
    while (i < A.size() && i < B.size() && A[i] == B[i])
        ++i;
    // Shows up to 20 characters before the difference. The test for i < 20 is needed because the
    // subtraction is unsigned and would wrap round.
    const size_t from = i < 20 ? 0 : i - 20;
    return "at column " + std::to_string(i) + ": '" + A.substr(from, 50) + "' against '" +
           B.substr(from, 50) + "'";
}

// A data record writer in the recorder's order.
struct TLineWriter {
    // Must stay ahead of Data, since members are initialised in the order they are declared and
    // Data is made with this owner.
    TComponent Owner;
    TKyrDataRecord* Data = Make<TKyrDataRecord>(&Owner, 0);
    // The same order as the file's header, without which equal records would still give different
    // lines.
    TLineWriter() { Data->SetFieldOrder(DD::FieldOrder); }
    std::string Line(const TKyrRecord* Record) {
        std::string line;
        Data->SetRecord(Record);
        Data->WriteRecordLine(line);
        return line;
    }
};

} // namespace

TEST(DemoFile, ReadsAsACommentAHeaderAndCompleteRecords) {
    const TDemoFile& file = DemoFile();
    ASSERT_EQ(file.Lines.size(), size_t{RecordCount + 2});
    EXPECT_NE(file.Lines[0].find('#'), std::string::npos);
    EXPECT_EQ(file.Lines[1], DD::FieldOrder);
    using Rejections = std::vector<std::pair<size_t, std::string>>;
    // The reader turns down both the comment and the header, with the same reason. A damaged
    // record would add a third entry carrying its own line index.
    EXPECT_EQ(file.Rejected,
              (Rejections{{0, "Header or comment line."}, {1, "Header or comment line."}}))
        << "every other line is a complete record";
    EXPECT_EQ(file.OrderAfterReading, DD::FieldOrder) << "the header is adopted";
}

// Apart from the two counts, the expectations are plain numbers and not the generator's constants,
// so a changed rate, length or delay fails here.
TEST(DemoFile, HoldsTwelveChannelsAFrameWithConsecutiveTriggersAndIndexes) {
    ASSERT_EQ(DemoFile().Records.size(), size_t{RecordCount});
    double lastStamp = -1;
    for (int k = 0; k < RecordCount; ++k) {
        SCOPED_TRACE(k);
        const TKyrRecordData& r = *DemoFile().Records[static_cast<size_t>(k)];
        EXPECT_EQ(r.Type, 0);
        EXPECT_EQ(r.Channel, k % 12);
        // Triggers count from 1 and rise once per 12 records: record 11 still has trigger 1,
        // record 12 is channel 0 of trigger 2.
        EXPECT_EQ(r.Trigger, k / 12 + 1);
        EXPECT_EQ(r.Index, k);
        EXPECT_EQ(r.Rate, 2e6);
        EXPECT_EQ(r.GetCount(), 2000);
        EXPECT_EQ(r.Delay, -0.5e-3);
        EXPECT_EQ(r.Factor, 1.0);
        EXPECT_EQ(r.Offset, 0.0);
        EXPECT_GE(r.Stamp, lastStamp);
        lastStamp = r.Stamp;
        // Analog samples are fractions centred on zero, so half the range is the limit, and a
        // sample of exactly -0.5 or 0.5 already fails.
        for (double v : r.Data)
            if (r.Channel < DD::AnalogCount)
                ASSERT_LT(std::fabs(v), 0.5) << "inside the 24-bit scale";
            else
                ASSERT_TRUE(v == 0.0 || v == 1.0) << v;
    }
    EXPECT_EQ(FormatLongTime(RecordOf(0, 0).Stamp), "12:00:00");
    // Frame 59 starts 59 * 50 ms = 2.95 s after the first. The expected text shows that the
    // fraction is dropped and not rounded up to 3 s.
    EXPECT_EQ(FormatLongTime(RecordOf(59, 0).Stamp), "12:00:02") << "50 ms a frame";
}

TEST(DemoFile, ChannelAIsA4kHzSineOf2VoltsPeak) {
    for (int f = 0; f < DD::FrameCount; ++f) {
        SCOPED_TRACE(f);
        const std::vector<double> v = Volts(RecordOf(f, 0));
        double peak = 0;
        for (double x : v)
            peak = std::max(peak, std::fabs(x));
        // A period has 500 samples, so the sample nearest the crest falls short of it by far less
        // than the tolerance.
        EXPECT_NEAR(peak, 2.0, 0.01);
        const std::vector<double> crossings = ZeroCrossings(v);
        // The record lasts 1 ms, eight half periods of 125 us. One crossing fewer is allowed for a
        // phase that puts it at the record's edge.
        ASSERT_GE(crossings.size(), 7u);
        for (size_t i = 1; i < crossings.size(); ++i)
            EXPECT_NEAR(crossings[i] - crossings[i - 1], 125e-6, 0.1e-6);
    }
}

TEST(DemoFile, PhasesAdvanceEvenlyAndComeBackAfterTheLastFrame) {
    // The first upward crossing of A moves on by the same step from every frame to the next,
    // also from the last frame to the first, so a looped replay has no jump.
    constexpr double period = 250e-6;
    // Relies on each record holding an upward crossing, which four periods of the sine give.
    auto firstRise = [](int Frame) { return ZeroCrossings(Volts(RecordOf(Frame, 0)), true)[0]; };
    auto step = [&](int From, int To) {
        const double d = firstRise(From) - firstRise(To);
        // Brings the difference into one period, from 0 up to 250 us. If the first rise goes from
        // 10 us to 240 us, d is -230 us, the floor is -1 and the step is 20 us.
        return d - period * std::floor(d / period);
    };
    const double first = step(0, 1);
    EXPECT_GT(first, 1e-6) << "the traces move";
    // Step 0 to 1 is the reference, so the loop starts at 1. The modulo makes the last pass
    // compare the last frame with frame 0.
    for (int f = 1; f < DD::FrameCount; ++f)
        EXPECT_NEAR(step(f, (f + 1) % DD::FrameCount), first, 0.1e-6) << f;
}

TEST(DemoFile, ChannelBIsASquareThatSettlesAtOneVoltAfterOvershooting) {
    for (int f = 0; f < DD::FrameCount; ++f) {
        SCOPED_TRACE(f);
        const std::vector<double> v = Volts(RecordOf(f, 1));
        // The ringing never reaches zero, so the crossings are the edges.
        const std::vector<double> edges = ZeroCrossings(v);
        // Ten half periods of 100 us fit in the record, and one edge may be lost at its ends.
        ASSERT_GE(edges.size(), 9u);
        for (size_t i = 1; i < edges.size(); ++i)
            EXPECT_NEAR(edges[i] - edges[i - 1], 100e-6, 0.5e-6) << "5 kHz";
        double high = v[0], low = v[0];
        for (double x : v) {
            high = std::max(high, x);
            low = std::min(low, x);
        }
        EXPECT_GT(high, 1.1);
        EXPECT_LT(low, -1.1);
        // The 20 us before each edge lie within 1 % of the level; an edge crosses zero about
        // 1.5 us after it starts.
        for (double edge : edges) {
            // The edge's sample index less 4 samples, or 2 us, which is enough to leave out the
            // start of the transition. An edge at -0.4 ms is sample 200, so end is 196 and samples
            // 156 to 196 are checked.
            const int end = static_cast<int>((edge - DD::Delay) * DD::SampleRate) - 4;
            if (end < 40) continue; // the record starts on the edge before it
            // The trace keeps its sign until the edge, so the last settled sample tells which of
            // the two levels applies.
            const double level = v[static_cast<size_t>(end)] > 0 ? 1.0 : -1.0;
            for (int i = end - 40; i <= end; ++i)
                ASSERT_NEAR(v[static_cast<size_t>(i)], level, 0.01) << "sample " << i;
        }
    }
}

TEST(DemoFile, ChannelCIsAModulatedCarrierWhoseEnvelopeRepeatsEvery250Microseconds) {
    constexpr int carrierPeriod = 50; // samples of 40 kHz
    for (int f = 0; f < DD::FrameCount; ++f) {
        SCOPED_TRACE(f);
        const std::vector<double> v = Volts(RecordOf(f, 2));
        std::vector<double> envelope;
        // One peak per whole carrier period of 25 us, which removes the carrier and leaves the
        // modulation. 2000 samples give 40 peaks, and an incomplete period at the end would be
        // left out because its peak could be too low.
        for (size_t i = 0; i + carrierPeriod <= v.size(); i += carrierPeriod) {
            double peak = 0;
            for (size_t j = i; j < i + carrierPeriod; ++j)
                peak = std::max(peak, std::fabs(v[j]));
            envelope.push_back(peak);
        }
        const auto [low, high] = std::minmax_element(envelope.begin(), envelope.end());
        EXPECT_NEAR(*high, 1.5, 0.02);
        EXPECT_GT(*high, 4 * *low) << "deeply modulated";
        const double middle = (*high + *low) / 2;
        std::vector<size_t> rises;
        // Counts a period once, where the envelope climbs through its middle, whatever phase the
        // frame starts with. Four envelope periods fit in a record, so at least three rises must
        // show.
        for (size_t k = 1; k < envelope.size(); ++k)
            if (envelope[k - 1] < middle && envelope[k] >= middle) rises.push_back(k);
        ASSERT_GE(rises.size(), 3u);
        // The exact comparison holds because the spacing is a whole number of carrier periods: 10
        // * 50 / 2e6 rounds to the same double as 250e-6.
        for (size_t k = 1; k < rises.size(); ++k)
            EXPECT_EQ((rises[k] - rises[k - 1]) * carrierPeriod / DD::SampleRate, 250e-6);
    }
}

TEST(DemoFile, ChannelDIsA2kHzTriangleOfOneVolt) {
    for (int f = 0; f < DD::FrameCount; ++f) {
        SCOPED_TRACE(f);
        const std::vector<double> v = Volts(RecordOf(f, 3));
        // 4 V a period of 500 us: 4 mV a sample, but at the two turns of each period.
        int turns = 0;
        for (size_t i = 1; i < v.size(); ++i) {
            const double slope = std::fabs(v[i] - v[i - 1]);
            if (std::fabs(slope - 0.004) > 1e-4) ++turns;
            ASSERT_LE(std::fabs(v[i]), 1.0);
        }
        // Two periods fit in the record, which makes about four turns. A turn between two samples
        // spoils the one difference across it, so the limit leaves room.
        EXPECT_LE(turns, 8);
        const auto [low, high] = std::minmax_element(v.begin(), v.end());
        // The tip can fall between two samples, and the nearer one is then up to half a step, 2
        // mV, away from it.
        EXPECT_NEAR(*high, 1.0, 0.005);
        EXPECT_NEAR(*low, -1.0, 0.005);
    }
}

TEST(DemoFile, Channels4To7CountEvery5Microseconds) {
    for (int f = 0; f < DD::FrameCount; ++f) {
        SCOPED_TRACE(f);
        std::vector<int> counts(DD::SampleCount, 0);
        // Channel 4 is the lowest bit of the count and channel 7 the highest, so a high level on
        // channel 6 adds 4.
        for (int bit = 0; bit < 4; ++bit) {
            const std::vector<int> bits = Bits(f, 4 + bit);
            for (size_t i = 0; i < counts.size(); ++i)
                counts[i] += bits[i] << bit;
        }
        // Runs of one count, each the next count; all but the two cut by the record's ends are
        // 10 samples long.
        std::vector<int> runs{1};
        for (size_t i = 1; i < counts.size(); ++i) {
            if (counts[i] == counts[i - 1]) {
                ++runs.back();
                continue;
            }
            // The count wraps after 15, so 15 must be followed by 0. A skipped or repeated value
            // fails here before the run lengths are looked at.
            ASSERT_EQ(counts[i], (counts[i - 1] + 1) % 16) << "sample " << i;
            runs.push_back(1);
        }
        // The first and last runs are left out since the record may start or stop in the middle of
        // a count.
        for (size_t k = 1; k + 1 < runs.size(); ++k)
            ASSERT_EQ(runs[k], 10) << "run " << k;
    }
}

TEST(DemoFile, Channel8IsUartAndChannels9To11AreSpiOfTheSameText) {
    const std::string expected = DD::Message;
    // Pins the text itself, so that the two decoders below are not merely compared with whatever
    // the generator's constant holds.
    ASSERT_EQ(expected, "Korvane QEL");
    for (int f = 0; f < DD::FrameCount; ++f) {
        SCOPED_TRACE(f);
        // UART 8N1 at 10 samples a bit: taken in the middle of each bit.
        const std::vector<int> rx = Bits(f, 8);
        EXPECT_EQ(rx.front(), 1) << "starts idle";
        EXPECT_EQ(rx.back(), 1) << "ends idle";
        std::string uart;
        for (size_t i = 1; i < rx.size(); ++i) {
            // A fall from idle marks a start bit. Everything in the frame is then timed from this
            // one edge.
            if (!(rx[i - 1] == 1 && rx[i] == 0)) continue;
            const size_t middle = i + DD::SamplesPerBit / 2;
            // The stop bit is the furthest sample read, so this check covers the reads of the data
            // bits as well.
            ASSERT_LT(middle + 9 * DD::SamplesPerBit, rx.size()) << "a cut frame";
            int byte = 0;
            // Lowest bit first. For an edge at sample 100 the middle of the start bit is 105, the
            // data bits are read at 115 to 185 and the stop bit at 195.
            for (int b = 0; b < 8; ++b)
                byte |= rx[middle + static_cast<size_t>((b + 1) * DD::SamplesPerBit)] << b;
            EXPECT_EQ(rx[middle + 9 * DD::SamplesPerBit], 1) << "stop bit";
            uart += static_cast<char>(byte);
            // Jumps to the stop bit so that falls between data bits are not taken for start bits.
            // A frame that follows at once still has its edge ahead, half a bit further on.
            i = middle + 9 * DD::SamplesPerBit;
        }
        EXPECT_EQ(uart, expected);

        // SPI: data taken on rising clock edges while the select is low, highest bit first.
        const std::vector<int> clock = Bits(f, 9), data = Bits(f, 10), select = Bits(f, 11);
        EXPECT_EQ(select.front(), 1);
        EXPECT_EQ(select.back(), 1);
        std::string spi;
        int byte = 0, bits = 0;
        for (size_t i = 1; i < clock.size(); ++i) {
            if (!(clock[i - 1] == 0 && clock[i] == 1)) continue;
            ASSERT_EQ(select[i], 0) << "a clock outside the select, sample " << i;
            // The earlier bits move up before the new one enters at the bottom, so the first bit
            // received ends as the highest.
            byte = byte << 1 | data[i];
            if (++bits == 8) {
                spi += static_cast<char>(byte);
                byte = bits = 0;
            }
        }
        // A remainder would mean that the clock stopped in the middle of a byte, which the text
        // comparison alone would not show.
        EXPECT_EQ(bits, 0);
        EXPECT_EQ(spi, expected);
    }
}

namespace {

// Runs the generator with one argument, or none; its exit code, and what it said on stderr.
int RunGenerator(const std::string* Path, std::string* Message = nullptr) {
    TTempDir dir;
    std::string command = KQ_DEMO_PROGRAM;
    // The quotes keep a path with spaces together as one argument of the shell command. The path
    // itself must not contain a single quote.
    if (Path) command += " '" + *Path + "'";
    command += " 2>'" + dir / "errors" + "'";
    const int status = std::system(command.c_str());
    // Only the first line of the error output is returned. It has to be read before dir goes out
    // of scope.
    if (Message) std::getline(std::ifstream(dir / "errors"), *Message);
    // The result of system() is a wait status and not the exit code. Any end other than a normal
    // exit gives -1, which no test expects.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Reads without translating line ends. A file that cannot be opened gives an empty string.
std::string Bytes(const std::string& Path) {
    std::ifstream in(Path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

TEST(DemoFile, TheGeneratorWritesTheSameBytesOnEveryRun) {
    TTempDir dir;
    const std::string a = dir / "a.csv", b = dir / "b.csv";
    ASSERT_EQ(RunGenerator(&a), 0);
    ASSERT_EQ(RunGenerator(&b), 0);
    const std::string bytes = Bytes(a);
    // Two unreadable files would compare equal as empty strings, so this has to be checked first.
    EXPECT_FALSE(bytes.empty());
    // Compared as a truth value, so that a failure does not print both files in full.
    EXPECT_TRUE(bytes == Bytes(b));
    EXPECT_TRUE(bytes == Bytes(KQ_DEMO_FILE)) << "the build's file";
}

TEST(DemoFile, TheGeneratorFailsNamingAPathItCannotWrite) {
    TTempDir dir;
    { std::ofstream(dir / "plain") << "a file, not a folder"; }
    // Three ways to fail: the parent is a plain file, the parent does not exist, and a device that
    // can be opened but reports a full disk on writing.
    for (const std::string& path :
         {dir / "plain/Korvane.csv", dir / "missing/Korvane.csv", std::string("/dev/full")}) {
        SCOPED_TRACE(path);
        std::string message;
        EXPECT_EQ(RunGenerator(&path, &message), 1);
        EXPECT_NE(message.find(path), std::string::npos) << message;
    }
    // Cleaning up after a failed write must not remove a path that is a device and not a regular
    // file.
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/full")) << "only a partial file goes";
    EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
    EXPECT_EQ(RunGenerator(nullptr), 2) << "no path";
}

namespace {

struct DemoDevices : DeviceFixture {
    TLineWriter Writer;
    // The frame used by both device tests. Its trigger count is 8, because triggers start at 1.
    static constexpr int Frame = 7;

    const std::string& FileLine(int Channel) const {
        return DemoFile().RecordLines.at(static_cast<size_t>(Frame * DD::ChannelCount + Channel));
    }
};

// Plane 0 of a live channel as the result conversion fills it from the device's samples: analog
// samples on the 24-bit scale times the value unit 1 over 2^24, logic bits as 0 or the unit.
std::vector<double> LivePlane(int Channel, int Frame) {
    std::vector<double> plane;
    const double range = DD::ChannelRange(Channel);
    for (int i = 0; i < DD::SampleCount; ++i) {
        // The same signal function for every channel. An analog value is scaled, rounded to a
        // whole sample, limited and divided again: 1 V at a range of 4 is sample 4194304 and then
        // 0.25.
        const double v = DD::Signal(Channel, Frame, i);
        if (Channel < DD::AnalogCount)
            plane.push_back(std::clamp(RoundToInt(v / range * FullScale), SampleMin, SampleMax) /
                            FullScale);
        else
            plane.push_back(v != 0 ? 1.0 : 0.0);
    }
    return plane;
}

} // namespace

TEST_F(DemoDevices, ALiveFrameOfTheSameSignalsGivesTheFilesRecords) {
    // The data-side device as the result conversion fills a capture's: the channel's range is
    // its frame's factor, the capture counter its time's count.
    TScriptDevice* capture = MakeSourceDevice(4);
    D->Activate();
    Data->GetTime()->Count = Frame + 1;
    Data->GetTime()->Stamp = DD::FrameStamp(Frame);
    for (int c = 0; c < DD::ChannelCount; ++c) {
        // The factor is in place before NewFrame, because that call announces the change at once.
        Data->GetChannel(c)->GetFrame()->Factor = DD::ChannelRange(c);
        NewFrame(c, DD::SampleRate, DD::Delay, LivePlane(c, Frame));
    }
    for (int c = 0; c < DD::ChannelCount; ++c) {
        SCOPED_TRACE(c);
        auto live = MakeOwned<TKyrRecordData>();
        live->Assign(ChannelOf(capture, c)->GetRecord(0));
        // A live channel counts its own frames; the file numbers its records.
        live->Index = Frame * DD::ChannelCount + c;
        const std::string line = Writer.Line(live.get());
        // Comparing the written text covers every field in the order, down to the formatting of
        // each sample.
        EXPECT_TRUE(line == FileLine(c)) << FirstDifference(line, FileLine(c));
    }
}

TEST(DemoFile, TheResultConversionFillsTheLivePlanesFromTheSamePicture) {
    // A capture of frame 7 as the device would return it: one result per analog channel, the
    // logic port with the last, and the pre-trigger kept by the device, so that the window
    // starts at the file's delay.
    constexpr int frame = 7;
    TComponent root;
    TKyrModel* model = nullptr;
    // Takes the first model whose entry 15 is not set. The assertion below stops the test if none
    // of the 23 qualifies.
    for (int32_t i = 1; i < 24 && !model; ++i)
        if (!KyrModelCapabilities(i)[15]) model = Make<TKyrModel>(&root, i);
    ASSERT_NE(model, nullptr);
    auto* result = Make<TKyrResultData>(&root, 0);
    result->SetAnalog(CreateAnalogInput(&root, model));
    result->FModel = model;
    result->SetRate(DD::SampleRate);
    result->SetCount(DD::SampleCount);
    // The delay is negative and the pre-trigger is its length, so the sign is turned: 0.5 ms
    // before the trigger.
    result->SetPreTrigger(-DD::Delay);
    result->FDevicePreTrigger = 1;
    std::vector<int32_t> words(DD::SampleCount, 0);
    // Packs the eight logic channels into one word per sample, channel 4 in bit 0 and channel 11
    // in bit 7.
    for (int c = DD::AnalogCount; c < DD::ChannelCount; ++c) {
        const std::vector<double> bits = LivePlane(c, frame);
        for (size_t i = 0; i < bits.size(); ++i)
            if (bits[i] != 0) words[i] |= 1 << (c - DD::AnalogCount);
    }
    auto device = MakeOwned<TKyrDeviceCapture>(4);
    for (int c = 0; c < DD::AnalogCount; ++c) {
        std::vector<int32_t> samples;
        // Undoes the division in LivePlane. The product is the whole sample again, so the rounding
        // changes nothing.
        for (double v : LivePlane(c, frame))
            samples.push_back(RoundToInt(v * FullScale));
        // Empties the result first, so that no channel's samples remain for the next pass.
        result->ClearData();
        result->FData[1] = TKyrSlotData(std::move(samples));
        if (c == DD::AnalogCount - 1) {
            result->SetMode(3);
            result->FData[6] = TKyrSlotData(words);
        }
        result->FChannel = c;
        // One bit per channel that this result delivers. Passes 0 to 2 name their own channel, and
        // the last names channel 3 and the logic channels 4 to 11: 0x8 | 0xFF0 = 0xFF8.
        result->FPending = 1u << c | (c == DD::AnalogCount - 1 ? 0xFF0u : 0u);
        // Four results go into the same capture, and the checks below need all twelve channels, so
        // a later result must leave the earlier channels as they were.
        device->Assign(result);
    }
    for (int c = 0; c < DD::ChannelCount; ++c) {
        SCOPED_TRACE(c);
        TKyrChannel* channel = device->GetChannel(c);
        EXPECT_EQ(channel->GetValues(0), LivePlane(c, frame));
        EXPECT_EQ(channel->GetSampleRate(), DD::SampleRate);
        EXPECT_NEAR(channel->GetStartTime(), DD::Delay, 1e-15);
        // The test never enables a channel itself, so this state must come from the conversion.
        EXPECT_TRUE(channel->GetEnabled());
    }
}

TEST_F(DemoDevices, AFramesRecordsComeOutOfTheReplayChannelsUnchanged) {
    auto* buffer = CreateWithChannels<TBufferDevice>(D, nullptr, ChannelClassOf<TReplayChannel>);
    buffer->SetIndex(2);
    auto* clock = Make<TClock>(D, 0);
    clock->SetDivider(1);
    D->Activate();
    // Only this frame goes into the buffer, with trigger 8 in all its records.
    for (int c = 0; c < DD::ChannelCount; ++c)
        ASSERT_TRUE(buffer->Buffer->Add(&RecordOf(Frame, c)));
    buffer->Enabled = true;
    buffer->SetState(TBufferDevice::bsReplaying, false);
    // Stands for one tick of the clock, which makes the buffer replay its frame.
    clock->Changed(nullptr);
    // The replay position is given as the trigger count, so frame 7 shows as 8.
    ASSERT_EQ(buffer->ReplayFrame, Frame + 1);

    int seen = 0;
    for (TComponent* child : buffer->GetComponents()) {
        auto* replay = dynamic_cast<TReplayChannel*>(child);
        // The buffer can own components other than replay channels, and those are passed over.
        if (!replay) continue;
        SCOPED_TRACE(replay->Index);
        ++seen;
        const std::string& expected = FileLine(replay->Index);
        const std::string line = Writer.Line(replay->Record);
        EXPECT_TRUE(line == expected) << FirstDifference(line, expected);
        EXPECT_EQ(replay->GetSamples(0), RecordOf(Frame, replay->Index).Data);
        EXPECT_EQ(replay->GetRate(), DD::SampleRate);
        EXPECT_EQ(replay->GetDelay(), DD::Delay);
        EXPECT_EQ(replay->GetTrigger(), Frame + 1);
    }
    // Without this count the loop would also pass if the buffer had no replay channels at all.
    EXPECT_EQ(seen, DD::ChannelCount);
}
