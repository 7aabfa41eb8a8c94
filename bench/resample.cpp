// Resampling of channel frames onto display grids, each timed against copying the same input (or,
// for interpolation, the same output) once in the same run; "ratio" is ours over the copy.
// Before timing, each result is checked against a plain one-sample-at-a-time version.
#include "acquisition/KyrVector.h"
#include "kernel/ManualApplication.h"
#include "scope/DataChannel.h"
#include "scope/VirtualDevice.h"

#include "support/OwnedComponent.h"
#include "support/TestDirector.h"
#include "support/TwoRowDevice.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// A data view whose channel puts the samples on the view's own grid, as the scope's views do.
class TGridView : public TDataView {
public:
    using TDataView::TDataView;
    bool IsResampled() const override { return true; }
};

// The device model over a data-side device whose first channels hold noisy sines.
class TModel {
public:
    TModel(int Channels, int32_t Samples, double Rate) {
        SetApplicationSeam(&App);
        D = Make<TTestDirector>(nullptr, 0);
        auto* device = Make<TScriptDevice>(D, 4);
        device->DataDevice = Data.get();
        std::mt19937_64 random(7);
        std::normal_distribution<double> noise(0, 0.01);
        for (int c = 0; c < Channels; ++c) {
            TKyrSample* samples = Data->GetChannel(c)->GetSamples();
            std::vector<double> values(static_cast<size_t>(Samples));
            for (size_t i = 0; i < values.size(); ++i)
                values[i] =
                    (c + 1) * std::sin(static_cast<double>(i) * 0.01 * (c + 1)) + noise(random);
            samples->SetRate(Rate);
            samples->SetCount(Samples);
            samples->GetPlane(0)->SetValues(values);
            auto* channel = TSourceChannel::CreateFor(device, Data->GetChannel(c));
            channel->Enabled = true;
            Channels_.push_back(channel);
        }
    }
    TModel(const TModel&) = delete;
    TModel& operator=(const TModel&) = delete;
    ~TModel() {
        TComponent::Free(D);
        SetApplicationSeam(nullptr);
    }

    TSourceChannel* Channel(int C) const { return Channels_[static_cast<size_t>(C)]; }
    const std::vector<double>& Input(int C) const {
        return Data->GetChannel(C)->GetSamples()->GetPlane(0)->GetValues();
    }

    TManualApplication App;
    TOwned<TTwoRowDevice> Data = MakeOwned<TTwoRowDevice>(0);
    TTestDirector* D = nullptr;

private:
    std::vector<TSourceChannel*> Channels_;
};

// The plain reduction: one sample at a time, the position grown from the sample count.
std::vector<double> PlainAverage(const std::vector<double>& X, double Ratio, size_t Count) {
    std::vector<double> out;
    double sum = 0;
    size_t n = 0;
    for (size_t k = 0; k < X.size() && out.size() < Count; ++k) {
        sum += X[k];
        ++n;
        if (std::trunc(static_cast<double>(k + 1) * Ratio) > static_cast<double>(out.size())) {
            out.push_back(sum / static_cast<double>(n));
            sum = 0;
            n = 0;
        }
    }
    return out;
}

std::vector<double> PlainCubic(const std::vector<double>& X, double Step, size_t Count) {
    std::vector<double> out;
    for (size_t j = 0; j < Count; ++j) {
        const double p = 1 + static_cast<double>(j) * Step;
        const auto i = static_cast<size_t>(p);
        const double t = p - static_cast<double>(i);
        const double xm = X[i - 1], x0 = X[i], x1 = X[i + 1], x2 = X[i + 2];
        out.push_back(
            (((3 * (x0 - x1) + x2 - xm) / 2 * t + (2 * xm + 4 * x1 - 5 * x0 - x2) / 2) * t +
             (x1 - xm) / 2) *
                t +
            x0);
    }
    return out;
}

bool Near(const std::vector<double>& A, const std::vector<double>& B) {
    if (A.size() != B.size()) return false;
    for (size_t i = 0; i < A.size(); ++i)
        if (std::abs(A[i] - B[i]) > 1e-9) return false;
    return true;
}

template <class F> double Seconds(F&& Work) {
    const auto t0 = Clock::now();
    Work();
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Times Work and Copy in turn on every iteration.
template <class W, class C>
void TimeAgainstCopy(benchmark::State& State, double Target, W&& Work, C&& Copy) {
    double ours = 0, copy = 0;
    for (auto _ : State) {
        ours += Seconds(Work);
        copy += Seconds(Copy);
    }
    State.counters["ratio"] = ours / copy;
    State.counters["target"] = Target;
    State.counters["copy_us"] = copy / static_cast<double>(State.iterations()) * 1e6;
}

// The channel's plane 0 put on the grid of Rate, as a new frame or a new grid has it done.
void Resample(TSourceChannel* Channel, double Rate) {
    Channel->SetResampleRate(Rate);
    benchmark::DoNotOptimize(Channel->GetSamples(0).data());
}

void CopyInto(const std::vector<double>& From, std::vector<double>& To) {
    std::copy(From.begin(), From.end(), To.begin());
    benchmark::DoNotOptimize(To.data());
}

// Four channels of 12,288 samples fetched by data views onto a 1,000-point grid.
void BM_FetchOntoAGrid(benchmark::State& state) {
    constexpr int Channels = 4;
    constexpr int32_t Samples = 12288;
    constexpr double Rate = 12.288e6;
    TModel model(Channels, Samples, Rate);
    std::vector<TGridView*> views;
    for (int c = 0; c < Channels; ++c) {
        auto* view = Make<TGridView>(model.D, c);
        view->Source->Assign(model.Channel(c));
        view->Enabled = true;
        view->TimeVector->SetRate(1e6);
        view->TimeVector->SetCount(1000);
        views.push_back(view);
    }
    for (int c = 0; c < Channels; ++c) {
        views[static_cast<size_t>(c)]->FetchSamples();
        const std::vector<double>& values = views[static_cast<size_t>(c)]->Values;
        if (values.size() < 999 ||
            !Near(values, PlainAverage(model.Input(c), 1e6 / Rate, values.size())))
            state.SkipWithError("the fetched window is not the plain reduction");
    }
    std::vector<std::vector<double>> copies(Channels, std::vector<double>(Samples));
    TimeAgainstCopy(
        state, 3,
        [&] {
            for (TGridView* view : views)
                benchmark::DoNotOptimize(view->FetchSamples());
        },
        [&] {
            for (int c = 0; c < Channels; ++c)
                CopyInto(model.Input(c), copies[static_cast<size_t>(c)]);
        });
}
BENCHMARK(BM_FetchOntoAGrid)->Unit(benchmark::kMicrosecond);

// A 524,288-sample frame reduced 4 : 1 onto 131,072 points.
void BM_ReduceLongFrame(benchmark::State& state) {
    constexpr int32_t Samples = 524288;
    TModel model(1, Samples, 10e6);
    TSourceChannel* channel = model.Channel(0);
    channel->SetResampleRate(2.5e6);
    if (channel->GetCount() != 131072 ||
        !Near(channel->GetSamples(0), PlainAverage(model.Input(0), 0.25, 131072)))
        state.SkipWithError("the reduction is not the plain one");
    std::vector<double> copied(static_cast<size_t>(Samples));
    TimeAgainstCopy(
        state, 3, [&] { Resample(channel, 2.5e6); }, [&] { CopyInto(model.Input(0), copied); });
}
BENCHMARK(BM_ReduceLongFrame)->Unit(benchmark::kMicrosecond);

// 12,288 samples interpolated four times over with the cubic kind.
void BM_CubicTimesFour(benchmark::State& state) {
    constexpr int32_t Samples = 12288;
    TModel model(1, Samples, 1e6);
    TSourceChannel* channel = model.Channel(0);
    channel->SetResampleRate(4e6);
    const auto count = static_cast<size_t>(channel->GetCount());
    const std::vector<double> output = channel->GetSamples(0);
    if (count != 49140 || !Near(output, PlainCubic(model.Input(0), 0.25, count)))
        state.SkipWithError("the interpolation is not the plain cubic");
    std::vector<double> copied(count);
    TimeAgainstCopy(
        state, 4, [&] { Resample(channel, 4e6); }, [&] { CopyInto(output, copied); });
}
BENCHMARK(BM_CubicTimesFour)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
