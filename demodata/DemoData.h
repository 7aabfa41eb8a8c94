#pragma once
// The content of the demo data file: 60 frames of twelve synthetic channels, held as a live
// capture's planes hold them (analog values as fractions of the 24-bit scale, logic values 0 and
// 1, volts from the range field), and its lines in the recorder's field order.

#include <functional>
#include <string>
#include <vector>

class TKyrRecord;

namespace DemoData {

// 3 s at the 20 frames/s of the simulated device.
inline constexpr int FrameCount = 60;
inline constexpr double FrameInterval = 0.05;
inline constexpr int ChannelCount = 12;
inline constexpr int AnalogCount = 4;
// Twice SCOPE's default window of 50 us/div over 10 divisions, the trigger in the middle.
inline constexpr double SampleRate = 2e6;
inline constexpr int SampleCount = 2000;
inline constexpr double Delay = -0.5e-3;
// The text that the UART and SPI channels carry, and their bit length in samples (200 kbit/s).
inline constexpr const char* Message = "Korvane QEL";
inline constexpr int SamplesPerBit = 10;
// The recorder's order: without offset and range a replay would draw at the fraction scale.
inline constexpr const char* FieldOrder =
    "trigger,stamp,channel,index,type,delay,factor,offset,range,rate,count,data";

// The range field of channel C, the volts of one unit of its values: a live frame's factor.
double ChannelRange(int Channel);

// Channel C of frame F (from 0) in volts at sample I; logic channels give 0 or 1.
double Signal(int Channel, int Frame, int I);

// Plane 0 of channel C in frame F as the result conversion fills it: the signal taken to the
// 24-bit scale at the channel's range, then divided by 2^24.
std::vector<double> Values(int Channel, int Frame);

// The time stamp of frame F: a fixed time of day plus one frame interval per frame.
double FrameStamp(int Frame);

// Record C of frame F: type 0, trigger F + 1, index F * 12 + C.
void FillRecord(TKyrRecord& Record, int Channel, int Frame);

// Hands the file's lines to Put in order, without line ends: a comment, the header, then every
// record. Put returns false to stop, and so does WriteLines then.
bool WriteLines(const std::function<bool(const std::string& Line)>& Put);

} // namespace DemoData
