#pragma once
// Putting a channel's samples on a display grid of another rate: reduction of many samples to one
// point (average, minimum or maximum) and interpolation between samples (nearest, linear, cubic).
// Plain loops over arrays, called once per plane.

#include <cstdint>
#include <vector>

enum class TReduction : uint8_t { Average, Minimum, Maximum };

// Ratio is output points per input sample, at most 0.5. Output point j gathers the input samples
// k with trunc((k + 1) * Ratio) = j; at most Count points are written, and a last incomplete
// group is dropped.
void ReduceSamples(const std::vector<double>& Input, double Ratio, TReduction Kind, int32_t Count,
                   std::vector<double>& Output);

// Count points from Start, Step input samples apart: kind 0 nearest (the sample at or before the
// position), 1 linear, 2 cubic (Start should be at least 1). Output is empty when a point would
// need samples beyond the input.
void InterpolateSamples(const std::vector<double>& Input, double Start, double Step, int32_t Kind,
                        int32_t Count, std::vector<double>& Output);
