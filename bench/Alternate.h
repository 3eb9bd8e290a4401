#pragma once
// A comparison with a reference inside one benchmark: the two sides take turns in this process, one batch
// of each per iteration, the side that goes first changing every iteration, each batch timed on the
// thread's processor clock. A busy neighbour, a change of clock speed or a cold cache then falls on both
// sides alike, and a batch during which the thread waited for a processor is not charged for the wait.
// Reports each side's median time per operation ("ours_us", "reference_us") and the ratio of the two
// medians ("ratio", ours over the reference); the benchmark's own time is our side's, per batch.
// For a profiler, VR_ONE_SIDE=ours or VR_ONE_SIDE=reference runs that side alone (no ratio then).
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cstdint>
#include <vector>

namespace alternate
{

inline double ThreadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

inline double Median(std::vector<double> values)
{
    if (values.empty())
    {
        return 0.0;
    }
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

template <class Side> double TimeBatch(Side& side)
{
    const double start = ThreadSeconds();
    side();
    return ThreadSeconds() - start;
}

} // namespace alternate

// `ours` and `reference` each run one batch of `operations` operations when called; register the
// benchmark with UseManualTime().
template <class Ours, class Reference>
void Alternate(benchmark::State& state, std::int64_t operations, Ours ours, Reference reference)
{
    // Untimed rounds fill the caches and let both sides allocate what they keep.
    for (int i = 0; i < 3; ++i)
    {
        ours();
        reference();
    }
    const char* only = std::getenv("VR_ONE_SIDE");
    if (only != nullptr && (std::strcmp(only, "ours") == 0 || std::strcmp(only, "reference") == 0))
    {
        const bool runOurs = std::strcmp(only, "ours") == 0;
        for (auto _ : state)
        {
            state.SetIterationTime(runOurs ? alternate::TimeBatch(ours) : alternate::TimeBatch(reference));
        }
        return;
    }
    std::vector<double> oursTimes;
    std::vector<double> referenceTimes;
    bool oursFirst = true;
    for (auto _ : state)
    {
        if (oursFirst)
        {
            oursTimes.push_back(alternate::TimeBatch(ours));
            referenceTimes.push_back(alternate::TimeBatch(reference));
        }
        else
        {
            referenceTimes.push_back(alternate::TimeBatch(reference));
            oursTimes.push_back(alternate::TimeBatch(ours));
        }
        oursFirst = !oursFirst;
        state.SetIterationTime(oursTimes.back());
    }
    const double per = 1e6 / static_cast<double>(std::max<std::int64_t>(operations, 1));
    const double oursMedian = alternate::Median(oursTimes);
    const double referenceMedian = alternate::Median(referenceTimes);
    state.counters["ours_us"] = oursMedian * per;
    state.counters["reference_us"] = referenceMedian * per;
    state.counters["ratio"] = referenceMedian > 0.0 ? oursMedian / referenceMedian : 0.0;
}
