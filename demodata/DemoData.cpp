#include "demodata/DemoData.h"

#include "acquisition/KyrDataRecord.h"
#include "acquisition/KyrRecord.h"
#include "acquisition/KyrScale.h"
#include "kernel/Rounding.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace DemoData {

namespace {

constexpr double Pi = std::numbers::pi;
constexpr double FullScale = 1 << SampleBits;

// Every frame moves the analog signals on by 1/60 ms: after 60 frames each has made whole periods
// (1 ms holds 4, 5, 40 and 2 of them), so a looped replay runs on without a jump.
constexpr double FrameShift = 1e-3 / FrameCount;

// The counter steps every 5 us and moves 8 samples a frame: 480 samples after 60 frames, three
// of its 160-sample cycles.
constexpr int CounterStep = 10;
constexpr int CounterShift = 8;

// The UART's start bit; the SPI word starts one bit later, inside its chip select.
constexpr int MessageStart = 100;
constexpr int SpiStart = MessageStart + SamplesPerBit;

// The time of day of the first frame: 12:00:00, as a date-time number with a zero date.
constexpr double FirstStamp = 0.5;
constexpr double SecondsPerDay = 86400.0;

// Ranges that hold each signal with room to spare: the 24-bit scale spans one range, from minus
// to plus half of it.
constexpr double AnalogRanges[AnalogCount] = {5.0, 4.0, 4.0, 4.0};
// The logic front end's range.
constexpr double LogicRange = 5.0;

double Fraction(double X) {
    return X - std::floor(X);
}

// A: a 4 kHz sine of 2 V peak.
double Sine(double T) {
    return 2.0 * std::sin(2 * Pi * Fraction(4e3 * T));
}

// B: a 5 kHz square of +-1 V whose edges ring like an underdamped second-order step: the first
// peak 25 % of the step over the level, a 100 kHz ring, below 0.4 % of the step after 20 us.
double RingingSquare(double T) {
    constexpr double ring = 2 * Pi * 1e5;
    const double decay = ring * std::log(4.0) / Pi; // e^(-decay * half a ring period) = 1/4
    const double phase = Fraction(5e3 * T);
    const double level = phase < 0.5 ? 1.0 : -1.0;
    // The edge before T; the one before that has died out long ago.
    const double since = (phase < 0.5 ? phase : phase - 0.5) / 5e3;
    const double response =
        std::exp(-decay * since) * (std::cos(ring * since) + decay / ring * std::sin(ring * since));
    return level - 2 * level * response;
}

// C: a 40 kHz carrier, amplitude-modulated 80 % at 4 kHz, 1.5 V at its peak.
double Modulated(double T) {
    constexpr double depth = 0.8;
    constexpr double carrier = 1.5 / (1 + depth);
    return carrier * (1 + depth * std::cos(2 * Pi * Fraction(4e3 * T))) *
           std::cos(2 * Pi * Fraction(4e4 * T));
}

// D: a 2 kHz triangle of +-1 V.
double Triangle(double T) {
    return 1 - 4 * std::fabs(Fraction(2e3 * T) - 0.5);
}

int MessageLength() {
    return static_cast<int>(std::strlen(Message));
}

uint8_t MessageByte(int I) {
    return static_cast<uint8_t>(Message[I]);
}

// UART 8N1, idle high: a start bit, eight data bits from the lowest, a stop bit.
int Uart(int I) {
    const int bit = (I - MessageStart) / SamplesPerBit;
    if (I < MessageStart || bit >= MessageLength() * 10) return 1;
    const int k = bit % 10;
    if (k == 0) return 0;
    if (k == 9) return 1;
    return (MessageByte(bit / 10) >> (k - 1)) & 1;
}

// SPI mode 0, highest bit first: the data changes while the clock is low and is taken on its
// rising edge in the middle of the bit.
int SpiBit(int I) {
    return I >= SpiStart ? (I - SpiStart) / SamplesPerBit : -1;
}
int SpiClock(int I) {
    const int bit = SpiBit(I);
    return bit >= 0 && bit < MessageLength() * 8 && (I - SpiStart) % SamplesPerBit >= 5;
}
int SpiData(int I) {
    const int bit = SpiBit(I);
    if (bit < 0 || bit >= MessageLength() * 8) return 0;
    return (MessageByte(bit / 8) >> (7 - bit % 8)) & 1;
}
// Active low from one bit before the first clock to one bit after the last.
int SpiSelect(int I) {
    return I < MessageStart || I >= SpiStart + (MessageLength() * 8 + 1) * SamplesPerBit;
}

} // namespace

double ChannelRange(int Channel) {
    return Channel >= 0 && Channel < AnalogCount ? AnalogRanges[Channel] : LogicRange;
}

double Signal(int Channel, int Frame, int I) {
    // A to D by time; 4 to 7 the counter; 8 the UART; 9 to 11 SPI clock, data and select.
    static constexpr double (*analog[])(double) = {Sine, RingingSquare, Modulated, Triangle};
    static constexpr int (*serial[])(int) = {Uart, SpiClock, SpiData, SpiSelect};
    if (Channel < 0 || Channel >= ChannelCount) return 0;
    if (Channel < AnalogCount) return analog[Channel](Delay + I / SampleRate + Frame * FrameShift);
    if (Channel < 8) return (((I + CounterShift * Frame) / CounterStep) >> (Channel - 4)) & 1;
    return serial[Channel - 8](I);
}

std::vector<double> Values(int Channel, int Frame) {
    std::vector<double> values(SampleCount);
    const double range = ChannelRange(Channel);
    for (int i = 0; i < SampleCount; ++i) {
        const double v = Signal(Channel, Frame, i);
        if (Channel < AnalogCount) {
            const int32_t sample =
                std::clamp(RoundToInt(v / range * FullScale), SampleMin, SampleMax);
            values[static_cast<size_t>(i)] = sample / FullScale;
        } else {
            values[static_cast<size_t>(i)] = v;
        }
    }
    return values;
}

double FrameStamp(int Frame) {
    return FirstStamp + Frame * FrameInterval / SecondsPerDay;
}

void FillRecord(TKyrRecord& Record, int Channel, int Frame) {
    Record.Type = 0;
    Record.Index = Frame * ChannelCount + Channel;
    Record.Stamp = FrameStamp(Frame);
    Record.Channel = Channel;
    Record.Trigger = Frame + 1;
    Record.Delay = Delay;
    Record.Rate = SampleRate;
    Record.Factor = 1.0;
    Record.Offset = 0.0;
    Record.Range = ChannelRange(Channel);
    Record.Data = Values(Channel, Frame);
    Record.SetCount(SampleCount);
}

bool WriteLines(const std::function<bool(const std::string& Line)>& Put) {
    TComponent owner;
    auto* data = Make<TKyrDataRecord>(&owner, 0);
    auto* record = Make<TKyrRecordData>(&owner);
    bool going = true;
    auto put = [&](const std::string& Line) { going = going && Put(Line); };
    data->SetFieldOrder(FieldOrder);
    // The header comes from the record's change notification, as the recorder writes it.
    data->SetOnChange([&](TKyrActor*) { put(data->GetFieldList()); });
    put("# Korvane QEL demo data: 60 frames of 4 analog and 8 logic channels, 2000 samples at "
        "2 MSa/s each; analog values are fractions of the 24-bit scale, in volts times the range");
    std::string line;
    for (int frame = 0; going && frame < FrameCount; ++frame)
        for (int channel = 0; going && channel < ChannelCount; ++channel) {
            FillRecord(*record, channel, frame);
            data->SetRecord(record);
            data->WriteRecordLine(line);
            put(line);
        }
    return going;
}

} // namespace DemoData
