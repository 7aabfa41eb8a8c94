#pragma once
// Two arms of a comparison timed in turns within one run: the rounds alternate which arm goes
// first, and the figure is the median of the rounds' ratios, so that a slow spell of a shared
// machine, or the warmth one arm leaves to the next, moves it little.

#include <algorithm>
#include <vector>

class TPairedTimes {
public:
    // One round of both arms, each a callable that returns its seconds; the seconds of Ours.
    template <typename TOurs, typename TTheirs> double Round(TOurs Ours, TTheirs Theirs) {
        double ours, theirs;
        if (OursFirst) {
            ours = Ours();
            theirs = Theirs();
        } else {
            theirs = Theirs();
            ours = Ours();
        }
        OursFirst = !OursFirst;
        Ratios.push_back(theirs / ours);
        OursSeconds += ours;
        TheirsSeconds += theirs;
        return ours;
    }
    // Their time over ours: the median of the rounds.
    double MedianRatio() {
        if (Ratios.empty()) return 0;
        const auto middle = Ratios.begin() + static_cast<std::ptrdiff_t>(Ratios.size() / 2);
        std::nth_element(Ratios.begin(), middle, Ratios.end());
        return *middle;
    }

    double OursSeconds = 0;
    double TheirsSeconds = 0;

private:
    bool OursFirst = true;
    std::vector<double> Ratios;
};
