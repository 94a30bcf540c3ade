#include "engine/OutputCeiling.h"

#include "support/NamedCases.h"
#include "support/SampleCompare.h"
#include "support/TruePeak.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <random>
#include <string>
#include <vector>

// The output ceiling on its own, at the host rate: what it leaves alone, what it holds, and how
// briefly it acts.

namespace
{
using hx::test::PrintTo;
using Signal = std::vector<float>;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr float ceiling = 0.5f;
constexpr int lookahead = 48;                                           // 1 ms at 48 kHz
constexpr int latency = lookahead + hx::TruePeakDetector::delaySamples; // plus the detector's reach
constexpr int glideSamples = 960;                                       // 20 ms at 48 kHz

/** What the detector reads: true peaks (the rack oversamples) or the samples alone (1x). */
enum class Reads
{
    truePeaks,
    samples
};

int latencyOf (Reads reads)
{
    return reads == Reads::truePeaks ? latency : lookahead; // reading samples reaches no neighbours
}

bool always (int)
{
    return true;
}

/** Runs one signal, on both channels, through a prepared stage in blocks; returns channel 0. The
    stage acts while engagedAt (given the block's first sample) says so. */
Signal run (const Signal& input, const std::function<bool (int)>& engagedAt = always, Reads reads = Reads::truePeaks)
{
    hx::OutputCeiling stage;
    stage.prepare (sampleRate, reads == Reads::truePeaks);
    EXPECT_EQ (stage.latencySamples(), latencyOf (reads));

    Signal output;
    for (int start = 0; start < static_cast<int> (input.size()); start += blockSize)
    {
        const auto length = std::min (blockSize, static_cast<int> (input.size()) - start);
        Signal left (input.begin() + start, input.begin() + start + length), right = left;
        float* channels[] { left.data(), right.data() };
        stage.process (channels, 2, length, engagedAt (start), ceiling);
        EXPECT_EQ (left, right) << "one gain for both channels";
        output.insert (output.end(), left.begin(), left.end());
    }
    return output;
}

Signal delayed (const Signal& input, int samples)
{
    Signal output (input.size(), 0.0f);
    std::copy (input.begin(), input.end() - samples, output.begin() + samples);
    return output;
}

Signal sine (int length, double frequency, float amplitude)
{
    Signal signal (static_cast<size_t> (length));
    for (size_t i = 0; i < signal.size(); ++i)
        signal[i] = amplitude * static_cast<float> (std::sin (2.0 * std::numbers::pi * frequency * i / sampleRate));
    return signal;
}

Signal noise (int length, float amplitude, unsigned seed)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> uniform (-amplitude, amplitude);
    Signal signal (static_cast<size_t> (length));
    for (auto& sample : signal)
        sample = uniform (random);
    return signal;
}

struct QuietCase
{
    std::string name;
    Signal signal;
    bool engaged;
};

class OutputCeilingUnder : public testing::TestWithParam<QuietCase>
{
};

// Nowhere near the ceiling, between the samples included, every gain is exactly 1: the stage is only
// its delay, whether it acts or stands aside, reading true peaks or samples.
TEST_P (OutputCeilingUnder, PassesBitForBitOnlyDelayed)
{
    const auto& c = GetParam();
    const auto engaged = [&c] (int) { return c.engaged; };
    for (const auto reads : { Reads::truePeaks, Reads::samples })
        EXPECT_TRUE (hx::test::identical (run (c.signal, engaged, reads), delayed (c.signal, latencyOf (reads))))
            << (reads == Reads::truePeaks ? "true peaks" : "samples");
}

INSTANTIATE_TEST_SUITE_P (
    Signals,
    OutputCeilingUnder,
    testing::Values (
        // 0.4 dB under the ceiling: its true peak is its amplitude.
        QuietCase { "Sine997HzJustUnder", sine (9600, 997.0, 0.477f), true },
        QuietCase { "SineNearNyquistUnder", sine (9600, 20000.0, 0.45f), true },
        // Uniform noise rises between its samples by at most the interpolator's sum of magnitudes, 2.6.
        QuietCase { "NoiseTenDbUnder", noise (9600, 0.15f, 1), true },
        QuietCase { "Silence", Signal (4096, 0.0f), true },
        QuietCase { "LoudButStandingAside", noise (9600, 4.0f, 2), false }),
    hx::test::caseName<QuietCase>);

// The sample-level promise holds exactly: a level that counts each sample itself, a need rounded down,
// a gain never above the need.
TEST (OutputCeiling, NoSampleExceedsTheCeiling)
{
    for (const auto reads : { Reads::truePeaks, Reads::samples })
        for (const auto amplitude : { 0.6f, 2.0f, 16.0f, 1000.0f })
        {
            const auto output = run (noise (24000, amplitude, 3), always, reads);
            for (size_t i = 0; i < output.size(); ++i)
                ASSERT_LE (std::abs (output[i]), ceiling) << (reads == Reads::truePeaks ? "true peaks" : "samples")
                                                          << ", amplitude " << amplitude << ", sample " << i;
        }
}

// Samples well under the ceiling whose signs follow the interpolation's taps add up between two of
// them to a point far over it (the worst case of any band-limited signal): the stage takes that point
// down, as a true-peak meter reads it, though no sample comes near the ceiling.
TEST (OutputCeiling, HoldsAPeakThatRisesBetweenQuietSamples)
{
    constexpr auto reach = hx::TruePeakDetector::delaySamples;
    constexpr float sampleLevel = 0.6f * ceiling;
    Signal input (4096, 0.0f);
    constexpr int middle = 2048; // the peak lies half way between this sample and the next
    for (int k = -reach + 1; k <= reach; ++k)
    {
        const auto x = k - 0.5;
        input[static_cast<size_t> (middle + k)] =
            std::sin (std::numbers::pi * x) / x > 0.0 ? sampleLevel : -sampleLevel;
    }
    ASSERT_GT (hx::test::truePeak (input), 1.4 * ceiling) << "the pattern rises between its samples";

    const auto output = run (input);
    EXPECT_LT (hx::test::truePeak (output), ceiling * 1.01) << "within 0.1 dB: a longer meter reads a little lower";
}

// One short overshoot in quiet programme: the gain dips for it and is back at exactly 1 right after,
// so everything further than the lookahead and the detector's reach from it is untouched: no release
// that would pump.
TEST (OutputCeiling, ActsOnlyAroundAnOvershoot)
{
    auto input = sine (9600, 220.0, 0.1f);
    constexpr int at = 4800;
    for (int i = at; i < at + 3; ++i)
        input[static_cast<size_t> (i)] = 1.0f; // 6 dB over

    const auto output = run (input);
    const auto expected = delayed (input, latency);
    auto first = -1, last = -1;
    for (int i = 0; i < static_cast<int> (output.size()); ++i)
        if (output[static_cast<size_t> (i)] != expected[static_cast<size_t> (i)])
        {
            first = first < 0 ? i : first;
            last = i;
        }

    ASSERT_GE (first, 0) << "the overshoot is taken down";
    EXPECT_LE (*std::max_element (output.begin(), output.end()), ceiling);
    // Output sample at + latency carries the burst. The gain falls over the lookahead before it and
    // rises over as long after it; the detector sees a sample's neighbours a sample either side.
    EXPECT_GE (first, at + latency - lookahead - 2);
    EXPECT_LE (last, at + 2 + latency + lookahead + 2);
}

/** The gain each output sample received: output over the delayed input (a constant here). */
std::vector<double> gains (const Signal& output, float level)
{
    std::vector<double> result;
    for (const auto sample : output)
        result.push_back (sample / static_cast<double> (level));
    return result;
}

// Letting go and taking over are glides of 20 ms, never a step in the gain, as when the rack's order
// changes under a held overshoot.
TEST (OutputCeiling, TakesOverAndLetsGoWithoutAStep)
{
    constexpr float level = 2.0f * ceiling; // a steady need of one half
    constexpr int change = 10 * blockSize;
    const Signal input (20 * blockSize, level);

    const auto lettingGo = gains (run (input, [] (int start) { return start < change; }), level);
    const auto takingOver = gains (run (input, [] (int start) { return start >= change; }), level);

    for (const auto& [what, gain, before, after] :
         { std::tuple { "letting go", lettingGo, 0.5, 1.0 }, std::tuple { "taking over", takingOver, 1.0, 0.5 } })
    {
        EXPECT_NEAR (gain[change - 1], before, 1e-6) << what;
        EXPECT_NEAR (gain.back(), after, 1e-6) << what;
        // Never steeper than the stage's own attack, a half over the lookahead: taking over, the gain
        // computer starts afresh and ramps that way, under the glide's small weight at first.
        for (auto i = static_cast<size_t> (change); i < gain.size(); ++i)
            ASSERT_LE (std::abs (gain[i] - gain[i - 1]), 0.5 / lookahead) << what << ", sample " << i;
        EXPECT_NEAR (gain[static_cast<size_t> (change + glideSamples + latency)], after, 1e-6)
            << what << ": done within the glide";
    }
}
} // namespace
