#pragma once
// Full frames of recorded records, as the recorder hands them to its writer: shared by the record
// writer's tests and its benchmark.

#include "acquisition/KyrRecord.h"

#include "support/OwnedComponent.h"

#include <cmath>
#include <numbers>
#include <vector>

namespace RecordFrames {

// The order the recorder writes in.
inline constexpr const char* RecorderOrder =
    "trigger,stamp,channel,index,type,delay,factor,offset,range,rate,count,data";
inline constexpr int Samples = 12288;
inline constexpr int AnalogChannels = 4;
inline constexpr int LogicChannels = 8;
inline constexpr int FrameRecords = AnalogChannels + LogicChannels;

using TRecords = std::vector<TOwned<TKyrRecordData>>;

// A full frame: four analog sines as fractions of the 24-bit scale (type 0, channels 0..3) and
// eight logic records of 0 and 1 (type 1, channels 0..7).
inline TRecords FullFrame(int Trigger, bool Sines = true) {
    TRecords frame;
    for (int i = 0; i < FrameRecords; ++i) {
        auto r = MakeOwned<TKyrRecordData>();
        const bool analog = i < AnalogChannels;
        r->Type = analog ? 0 : 1;
        r->Channel = analog ? i : i - AnalogChannels;
        r->Index = (Trigger - 1) * FrameRecords + i;
        r->Trigger = Trigger;
        r->Rate = 4e7;
        r->Delay = -1.5e-6;
        r->Offset = analog ? 0.125 * i : 0;
        r->Range = analog ? 2.5 : 1;
        r->SetCount(Samples);
        for (int s = 0; s < Samples; ++s) {
            double& v = r->Data[static_cast<size_t>(s)];
            if (!analog)
                v = ((s >> (i - AnalogChannels)) + Trigger) & 1;
            else if (Sines)
                v = std::nearbyint(
                        0x7FFFFF *
                        std::sin(2 * std::numbers::pi * (i + 1) * s / Samples + Trigger)) /
                    0x1000000;
            else
                v = s & 1;
        }
        frame.push_back(std::move(r));
    }
    return frame;
}

} // namespace RecordFrames
