/*
 * Checks how a source channel presents the frame of its data channel: resampled to another rate,
 * as planes of values and envelopes, and as records. NewFrame puts samples into the data channel,
 * SetResampleRate then chooses the grid, and the getters are read after that. The order matters,
 * because a new frame switches resampling off and the rate has to be set again. Ramps and a
 * quadratic serve as input, so expected values can be worked out from the sample position alone.
 * The last tests cover the events passed on to listeners and the fields copied into a record.
 */
#include "scope/DataChannel.h"
#include "acquisition/KyrFrame.h"
#include "acquisition/KyrRecord.h"
#include "acquisition/KyrTime.h"
#include "instrument/DeviceSupport.h"

#include <cmath>
#include <limits>
#include <string>

namespace {

constexpr double Inf = std::numeric_limits<double>::infinity();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Channel 4 is the logic port and channel 0 an analog one; the two are interpolated differently.
struct ResampleFixture : DeviceFixture {
    TScriptDevice* Capture = MakeSourceDevice(4);
    TSourceChannel* Analog = ChannelOf(Capture, 0);
    TSourceChannel* Logic = ChannelOf(Capture, 4);
};

// A quadratic, which cubic interpolation must give back exactly.
double Quadratic(double X) {
    return 0.5 * X * X - 3 * X + 2;
}

// Takes F at the whole positions 0 to Count - 1, so a value interpolated at a fractional position
// p can be compared with F(p).
std::vector<double> Sampled(int32_t Count, double (*F)(double)) {
    std::vector<double> values(static_cast<size_t>(Count));
    for (int32_t i = 0; i < Count; ++i)
        values[static_cast<size_t>(i)] = F(i);
    return values;
}

} // namespace

TEST_F(ResampleFixture, ReductionAveragesAndTakesTheRawExtremes) {
    // The channel's own envelope planes must not be what the reduction reads.
    const std::vector<double> ramp = Ramp(12288);
    // The frame's own envelopes are set to -100 and 100, far from the ramp's local extremes, so
    // reading them by mistake would show at once.
    NewFrame(0, 10e6, 0, ramp, std::vector<double>(12288, -100), std::vector<double>(12288, 100));
    Analog->SetResampleRate(1e6);
    ASSERT_TRUE(Analog->IsResampling());
    EXPECT_EQ(Analog->GetRate(), 1e6);
    EXPECT_DOUBLE_EQ(Analog->GetResampleRatio(), 0.1);
    // 12288 samples in groups of 10 give 1228 whole groups; the last 8 samples fill no group and
    // are dropped.
    EXPECT_EQ(Analog->GetCount(), 1228);
    EXPECT_EQ(Analog->GetDelay(), 0.0);

    const std::vector<double> average = Analog->GetSamples(0);
    const std::vector<double> low = Analog->GetSamples(1);
    const std::vector<double> high = Analog->GetSamples(2);
    for (const std::vector<double>* plane : {&average, &low, &high})
        ASSERT_EQ(plane->size(), 1228u);
    for (size_t j : {size_t{0}, size_t{1}, size_t{700}, size_t{1227}}) {
        SCOPED_TRACE(j);
        // Group j holds the samples 10j to 10j + 9, so its mean is 10j + 4.5 and its extremes are
        // the two ends.
        EXPECT_DOUBLE_EQ(average[j], 10.0 * j + 4.5);
        EXPECT_EQ(low[j], 10.0 * j);
        EXPECT_EQ(high[j], 10.0 * j + 9);
    }
    // Cache keeps the raw samples, not the reduced ones, which lets a later grid start from full
    // resolution.
    EXPECT_EQ(Analog->Cache, ramp);
    EXPECT_TRUE(Analog->GetSamples(3).empty());

    // Another grid regroups the samples.
    Analog->SetResampleRate(2e6);
    // Groups of 5 now: 2457 of them, the second averaging 5 to 9 to 7, the last covering 12280 to
    // 12284.
    ASSERT_EQ(Analog->GetSamples(0).size(), 2457u);
    EXPECT_EQ(Analog->GetSamples(0)[1], 7.0);
    EXPECT_EQ(Analog->GetSamples(2)[2456], 12284.0);
}

TEST_F(ResampleFixture, EnvelopesAskedForFirstComeFromTheCurrentFrame) {
    NewFrame(0, 10e6, 0, Ramp(1000));
    Analog->SetResampleRate(1e6);
    // Reading the values fills the cache from the first frame, so that stale data would be there
    // to find.
    Analog->GetSamples(0);
    NewFrame(0, 10e6, 0, Ramp(1000, 2.0));
    EXPECT_TRUE(Analog->Cache.empty()) << "emptied by the new frame";
    Analog->SetResampleRate(1e6);
    // The upper envelope is read before the values, so it must load the new frame by itself. The
    // slope of 2 gives 2 * 9 = 18 for the first group; leftovers of the first frame would give 9.
    const std::vector<double>& high = Analog->GetSamples(2);
    ASSERT_EQ(high.size(), 100u);
    EXPECT_EQ(high[0], 18.0);
    EXPECT_EQ(high[99], 1998.0);
}

TEST_F(ResampleFixture, InterpolationKindFollowsTheStep) {
    enum TExpect { Nearest, Linear, Exact };
    struct Case {
        std::string Name;
        bool Logic;
        double DataRate, GridRate;
        int32_t Count;
        double Start, Step, DelayShift;
        TExpect Expect;
    };
    // The cubic kind needs neighbours on both sides, so its grid starts at sample 1, one period
    // (1e-6 s) later, and has 97 * 4 = 388 points. The linear kind runs from sample 0 to the last
    // one: 99 * 1.5 = 148.5, cut to 148.
    const std::vector<Case> cases = {
        {"cubic at 4 points a sample", false, 1e6, 4e6, 388, 1, 0.25, 1e-6, Exact},
        {"linear at 1.5 points a sample", false, 1e6, 1.5e6, 148, 0, 1e6 / 1.5e6, 0, Linear},
        {"logic channels take the nearest", true, 1e6, 4e6, 400, 0, 0.25, 0, Nearest},
        {"a mild reduction interpolates", false, 10e6, 8e6, 80, 0, 1.25, 0, Linear},
    };
    // The curvature tells the kinds apart: halfway between two samples a straight line is off by
    // 0.125, far above the tolerance of 1e-9.
    const std::vector<double> x = Sampled(100, Quadratic);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TSourceChannel* channel = c.Logic ? Logic : Analog;
        NewFrame(c.Logic ? 4 : 0, c.DataRate, 2e-6, x);
        channel->SetResampleRate(c.GridRate);
        EXPECT_EQ(channel->GetCount(), c.Count);
        EXPECT_DOUBLE_EQ(channel->GetDelay(), 2e-6 + c.DelayShift);
        const std::vector<double>& out = channel->GetSamples(0);
        ASSERT_EQ(out.size(), static_cast<size_t>(c.Count));
        for (int32_t j = 0; j < c.Count; ++j) {
            const double p = c.Start + j * c.Step;
            const auto i = static_cast<size_t>(p);
            const double t = p - static_cast<double>(i);
            // The sample at i + 1 is read in the linear case alone. The logic grid ends at
            // position 99.75, where i + 1 would lie past the last sample; there the sample at or
            // before the point is expected.
            const double expected = c.Expect == Exact    ? Quadratic(p)
                                    : c.Expect == Linear ? x[i] + (x[i + 1] - x[i]) * t
                                                         : x[i];
            ASSERT_NEAR(out[static_cast<size_t>(j)], expected, 1e-9) << j;
        }
    }
}

TEST_F(ResampleFixture, EveryPlaneHoldsExactlyTheResampledCount) {
    struct Case {
        std::string Name;
        int32_t Samples;
        double DataRate, GridRate;
        int32_t Count;
    };
    // The count stops at 131072 points whether the frame is reduced (524288 / 2 would be 262144)
    // or interpolated. Three samples are too few for the cubic kind, which leaves the channel
    // resampling with a count of 0 and empty planes.
    const std::vector<Case> cases = {
        {"long frame reduced 2:1", 524288, 10e6, 5e6, 131072},
        {"interpolated beyond the most points", 12288, 1e6, 100e6, 131072},
        {"reduced 10:1", 12288, 10e6, 1e6, 1228},
        {"too short for the cubic kind", 3, 1e6, 4e6, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::vector<double> ramp = Ramp(c.Samples);
        NewFrame(0, c.DataRate, 0, ramp, ramp, ramp);
        Analog->SetResampleRate(c.GridRate);
        EXPECT_TRUE(Analog->IsResampling());
        EXPECT_EQ(Analog->GetCount(), c.Count);
        for (int32_t plane = 0; plane < 3; ++plane)
            EXPECT_EQ(Analog->GetSamples(plane).size(), static_cast<size_t>(c.Count)) << plane;
        EXPECT_EQ(Analog->GetRecord(1)->GetCount(), c.Count);
    }
}

TEST_F(ResampleFixture, RatesThatCannotResampleLeaveTheFrameAsItIs) {
    struct Case {
        std::string Name;
        double DataRate, GridRate;
    };
    const std::vector<Case> cases = {
        {"off", 1e6, 0},
        {"the data rate", 1e6, 1e6},
        {"negative", 1e6, -4e6},
        {"not a number", 1e6, NaN},
        {"infinite", 1e6, Inf},
        {"data rate 0", 0, 4e6},
        {"data rate not a number", NaN, 4e6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        NewFrame(0, c.DataRate, 0, Ramp(100));
        // The frame just loaded has already switched resampling off, so no case inherits the rate
        // of the one before.
        Analog->SetResampleRate(c.GridRate);
        EXPECT_FALSE(Analog->IsResampling());
        EXPECT_EQ(Analog->GetCount(), 100);
        EXPECT_EQ(Analog->GetResampleRatio(), 1.0);
        EXPECT_EQ(Analog->GetSamples(0), Ramp(100));
    }
}

TEST_F(ResampleFixture, NewFramesAreCountedAndSignalled) {
    auto* log = Make<TEventLog>(D, 0);
    log->Source = Analog;
    D->Activate();
    NewFrame(0, 1e6, 0, Ramp(100));
    Analog->SetResampleRate(4e6);
    NewFrame(0, 1e6, 0, Ramp(100));
    EXPECT_FALSE(Analog->IsResampling()) << "a new frame switches resampling off";
    EXPECT_EQ(Analog->Record->Index, 1) << "the second frame";
    Data->GetChannel(0)->SetEnabled(false);
    Data->GetChannel(0)->Changed();
    // Two frames give two evChange, and setting the rate between them adds nothing. Once the data
    // channel is disabled, its change arrives as evUpdate.
    EXPECT_EQ(log->Heard, (std::vector<TActorEvent>{evChange, evChange, evUpdate}))
        << "Change while the data channel holds data, else the default event";

    log->Heard.clear();
    Capture->Signal(evStatus, false);
    EXPECT_EQ(log->Heard, std::vector<TActorEvent>{evStatus}) << "its device's Status";
}

TEST_F(ResampleFixture, RecordsCarryTheChannelsFrame) {
    TKyrChannel* data = Data->GetChannel(2);
    data->GetFrame()->Factor = 0.25;
    data->GetFrame()->Offset = 0.5;
    data->GetFrame()->Range = 2.0;
    data->GetSamples()->SetDecimation(4);
    Data->GetTime()->Stamp = 45000.5;
    Data->GetTime()->Count = 9;
    // Values and a lower envelope are supplied but no upper one, which matters for plane 2 further
    // down.
    NewFrame(2, 10e6, -1e-6, Ramp(1000), Ramp(1000, 0.5));
    TSourceChannel* channel = ChannelOf(Capture, 2);
    channel->SetOffset(1.5);
    EXPECT_FALSE(channel->IsOffsetAtRange());

    const TKyrRecord* record = channel->GetRecord(1);
    EXPECT_EQ(record->Type, 1);
    EXPECT_EQ(record->Device, 4);
    EXPECT_EQ(record->Channel, 2);
    EXPECT_EQ(record->Stamp, 45000.5);
    EXPECT_EQ(record->Trigger, 9);
    EXPECT_EQ(record->Delay, -1e-6);
    EXPECT_EQ(record->Rate, 10e6);
    EXPECT_EQ(record->Factor, 4.0) << "the data channel's decimation";
    EXPECT_EQ(record->Range, 0.25) << "the data channel's factor";
    // 1.5 - 0.5 = 1.0.
    EXPECT_EQ(record->Offset, 1.0) << "the display offset less the frame's";
    EXPECT_EQ(record->Data, Ramp(1000, 0.5));
    EXPECT_EQ(record->GetCount(), 1000);

    channel->SetResampleRate(1e6);
    // After the rate change the record is fetched again; 1000 samples at a tenth of the rate leave
    // 100.
    record = channel->GetRecord(0);
    EXPECT_EQ(record->Rate, 1e6);
    EXPECT_EQ(record->GetCount(), 100);
    EXPECT_EQ(channel->GetRecord(2)->GetCount(), 100) << "reduced from the values";

    // The frame's offset now equals its range of 2.0, while the display offset is still 1.5.
    data->GetFrame()->Offset = 2.0;
    EXPECT_TRUE(channel->IsOffsetAtRange());
}
