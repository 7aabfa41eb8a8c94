#pragma once
// Putting a channel's samples on a display grid of another rate: reduction of many samples to one
// point (average, minimum or maximum) and interpolation between samples (nearest, linear, cubic).
// Plain loops over arrays, called once per plane.

#include <cstdint>
#include <vector>

enum class TReduction : uint8_t { Average, Minimum, Maximum };

class TReductionPlan;

// Ratio is output points per input sample, at most 0.5: output point j gathers the input samples
// k with trunc(k * Ratio) = j, and is complete once trunc((k + 1) * Ratio) passes j. At most
// Count points; a last incomplete group is dropped.
void ReduceSamples(const std::vector<double>& Input, double Ratio, TReduction Kind, int32_t Count,
                   TReductionPlan& Plan, std::vector<double>& Output);

// Where the groups of a reduction end. They depend on the ratio alone, so a channel keeps them
// from frame to frame while its grid stays.
class TReductionPlan {
private:
    friend void ReduceSamples(const std::vector<double>&, double, TReduction, int32_t,
                              TReductionPlan&, std::vector<double>&);
    // Ends of at least Count groups; Count is at most the input size times Ratio, so every end
    // lies within the input. The ends at hand are kept while Ratio stays.
    void Prepare(double Ratio, int32_t Count);

    double Ratio = 0.0;
    std::vector<int64_t> Ends;
};

// Count points from Start, Step input samples apart: kind 0 nearest (the sample at or before the
// position), 1 linear, 2 cubic (Start should be at least 1). Output is empty when a point would
// need samples beyond the input.
void InterpolateSamples(const std::vector<double>& Input, double Start, double Step, int32_t Kind,
                        int32_t Count, std::vector<double>& Output);

// A steady cubic step runs AVX2 where the processor has it; On makes it the baseline's SSE2
// everywhere (so that tests reach both).
void UseBaselineResample(bool On);
