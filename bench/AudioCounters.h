#pragma once

#include <benchmark/benchmark.h>

namespace hx::perf
{
/** What the user pays for, as counters beside the time per iteration: CPU seconds per minute of
    audio, and the real-time factor (CPU time over audio time; 0.01 is one per cent of a core). Both
    divide the benchmark's CPU time by the audio that the iterations processed. */
inline void reportAudioCounters (benchmark::State& state, double audioSecondsPerIteration)
{
    const auto audioSeconds = audioSecondsPerIteration * static_cast<double> (state.iterations());
    const auto perCpuSecondInverted = benchmark::Counter::kIsRate | benchmark::Counter::kInvert;
    state.counters["cpuSecPerMin"] = benchmark::Counter (audioSeconds / 60.0, perCpuSecondInverted);
    state.counters["realTimeFactor"] = benchmark::Counter (audioSeconds, perCpuSecondInverted);
}
} // namespace hx::perf
