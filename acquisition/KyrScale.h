#pragma once
// The one integer scale of analog samples: every device format is normalised to signed 24 bits
// before factor, offset and range turn a sample into volts.

#include "kernel/Rounding.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>

constexpr int SampleBits = 24;
constexpr int32_t SampleMin = -(1 << (SampleBits - 1));
constexpr int32_t SampleMax = (1 << (SampleBits - 1)) - 1;

// 8-bit offset binary: 128 is zero.
constexpr int32_t ScaleOffsetByte(uint8_t Byte) {
    return (static_cast<int32_t>(Byte) - 128) * 65536;
}

// 16-bit two's complement word.
constexpr int32_t ScaleWord(int16_t Word) {
    return static_cast<int32_t>(Word) * 256;
}

// Signed big-endian value of Size bytes (1 to 4); the first byte carries the sign.
constexpr int64_t ReadBigEndian(const uint8_t* Bytes, size_t Size) {
    int64_t value = static_cast<int8_t>(Bytes[0]);
    for (size_t i = 1; i < Size; ++i)
        value = value * 256 + Bytes[i];
    return value;
}

// A sample read back from sample memory, Size bytes big-endian. A one-byte sample is offset
// binary. Sizes outside 1..4 carry no sample and give 0.
constexpr int32_t ScaleReadBack(const uint8_t* Bytes, size_t Size) {
    if (Size < 1 || Size > 4) return 0;
    if (Size == 1) return ScaleOffsetByte(Bytes[0]);
    return NarrowToInt<int32_t>(ReadBigEndian(Bytes, Size) * 256);
}

// A summed read-back (burst sums): the sum of SumCount samples, averaged with truncation toward
// zero. A sum count below 1 is taken as a single sample.
constexpr int32_t ScaleReadBackSum(const uint8_t* Bytes, size_t Size, int32_t SumCount) {
    if (Size < 1 || Size > 4) return 0;
    return NarrowToInt<int32_t>(ReadBigEndian(Bytes, Size) * 65536 /
                                std::max<int32_t>(SumCount, 1));
}

// The other way, for uploads to the device: one byte per sample, clamped to 0..255.
constexpr uint8_t UploadByte(int64_t Sample) {
    return static_cast<uint8_t>(std::clamp<int64_t>(((int64_t{1} << 23) + Sample) >> 16, 0, 255));
}
