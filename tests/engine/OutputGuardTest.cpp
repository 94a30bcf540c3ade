#include "engine/OutputGuard.h"

#include "support/NamedCases.h"
#include "support/SampleCompare.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <string>
#include <vector>

// The guard on its own: nothing at all at or under +24 dBFS, nothing over it ever, a smooth way back
// to nothing, and no DC left standing where it acts.

namespace
{
using hx::test::PrintTo;
using Signal = std::vector<float>;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr float bound = hx::OutputGuard::bound;

/** Both channels through one prepared guard in blocks. */
std::array<Signal, 2> run (std::array<Signal, 2> audio, int blockLength = blockSize)
{
    hx::OutputGuard guard;
    guard.prepare (sampleRate);
    const auto length = static_cast<int> (audio[0].size());
    for (int start = 0; start < length; start += blockLength)
    {
        float* channels[] { audio[0].data() + start, audio[1].data() + start };
        guard.process (channels, 2, std::min (blockLength, length - start));
    }
    return audio;
}

Signal sine (double seconds, double frequency, float amplitude, float offset = 0.0f)
{
    Signal signal (static_cast<size_t> (seconds * sampleRate));
    for (size_t i = 0; i < signal.size(); ++i)
        signal[i] =
            offset + amplitude * static_cast<float> (std::sin (2.0 * std::numbers::pi * frequency * i / sampleRate));
    return signal;
}

Signal noise (double seconds, float amplitude, unsigned seed)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> uniform (-amplitude, amplitude);
    Signal signal (static_cast<size_t> (seconds * sampleRate));
    for (auto& sample : signal)
        sample = uniform (random);
    return signal;
}

struct SignalCase
{
    std::string name;
    Signal left, right;
};

class GuardUnderTheBound : public testing::TestWithParam<SignalCase>
{
};

// Up to the bound itself, on either channel, the audio leaves exactly as it came.
TEST_P (GuardUnderTheBound, PassesBitForBit)
{
    const auto& c = GetParam();
    const auto output = run ({ c.left, c.right });
    EXPECT_TRUE (hx::test::identical (output[0], c.left)) << "left";
    EXPECT_TRUE (hx::test::identical (output[1], c.right)) << "right";
}

INSTANTIATE_TEST_SUITE_P (
    Signals,
    GuardUnderTheBound,
    testing::Values (SignalCase { "NoiseUpToTheBound", noise (2.0, bound, 1), noise (2.0, bound, 2) },
                     SignalCase { "SineAtTheBound", sine (2.0, 50.0, bound), sine (2.0, 50.0, -bound) },
                     SignalCase { "DcAtTheBound", Signal (9600, bound), Signal (9600, -bound) },
                     SignalCase { "QuietAndSilent", noise (1.0, 1e-30f, 3), Signal (48000, 0.0f) }),
    hx::test::caseName<SignalCase>);

class GuardOverTheBound : public testing::TestWithParam<SignalCase>
{
};

// However far over, and however it gets there, no sample leaves above the bound and none is other
// than finite.
TEST_P (GuardOverTheBound, NoSampleLeavesAboveIt)
{
    const auto& c = GetParam();
    const auto output = run ({ c.left, c.right });
    for (size_t channel = 0; channel < output.size(); ++channel)
        for (size_t i = 0; i < output[channel].size(); ++i)
            ASSERT_TRUE (std::isfinite (output[channel][i]) && std::abs (output[channel][i]) <= bound)
                << "channel " << channel << ", sample " << i << ": " << output[channel][i];
}

Signal withNonFinite (Signal signal)
{
    for (size_t i = 1000; i < 1300; ++i)
        signal[i] = i % 2 == 0 ? std::numeric_limits<float>::quiet_NaN() : -std::numeric_limits<float>::infinity();
    return signal;
}

INSTANTIATE_TEST_SUITE_P (
    Signals,
    GuardOverTheBound,
    testing::Values (SignalCase { "NoiseAt40Dbfs", noise (2.0, 100.0f, 1), noise (2.0, 100.0f, 2) },
                     SignalCase { "SineRisingThroughIt", sine (2.0, 30.0, 1000.0f), sine (2.0, 7000.0, 20.0f) },
                     SignalCase { "OneChannelOnly", sine (2.0, 440.0, 50.0f), Signal (96000, 0.0f) },
                     SignalCase { "RunawayOnADrift", sine (2.0, 80.0, 100.0f, 1e4f), sine (2.0, 80.0, 100.0f, -1e4f) },
                     SignalCase { "LargestFloats",
                                  Signal (4800, std::numeric_limits<float>::max()),
                                  Signal (4800, -std::numeric_limits<float>::max()) },
                     SignalCase { "NotFinite", withNonFinite (noise (1.0, 30.0f, 4)), withNonFinite (Signal (48000)) }),
    hx::test::caseName<SignalCase>);

// A burst four times over the bound in quiet programme, the right channel half the left: its first
// sample is held to the bound exactly, both channels take the same gain, and from the burst's last
// fall the gain holds 20 ms, then rises, never by more than the 200 ms release allows a sample, and
// is exactly 1 again, the audio untouched, within three seconds.
TEST (OutputGuard, TakesABurstAtOnceAndGoesBackSmoothly)
{
    auto left = sine (5.0, 220.0, 0.5f);
    constexpr size_t burstStart = 48000, burstEnd = burstStart + 480;
    for (auto i = burstStart; i < burstEnd; ++i)
        left[i] *= 8.0f * bound;
    auto right = left;
    for (auto& sample : right)
        sample *= 0.5f;

    // Sample by sample, to read the gain each one took.
    hx::OutputGuard guard;
    guard.prepare (sampleRate);
    auto output = std::array { left, right };
    std::vector<double> gains;
    for (size_t i = 0; i < left.size(); ++i)
    {
        float* channels[] { &output[0][i], &output[1][i] };
        guard.process (channels, 2, 1);
        gains.push_back (guard.currentGain());
    }

    size_t firstOver = burstStart;
    while (std::abs (left[firstOver]) <= bound)
        ++firstOver;
    EXPECT_FLOAT_EQ (std::abs (output[0][firstOver]), bound);
    for (size_t i = 0; i < left.size(); ++i)
        ASSERT_NEAR (output[1][i], 0.5f * output[0][i], 1e-6f * bound) << "one gain for both, sample " << i;

    auto lastFall = burstStart;
    for (auto i = burstStart; i < gains.size(); ++i)
        lastFall = gains[i] < gains[i - 1] ? i : lastFall;
    ASSERT_LT (lastFall, burstEnd);
    const auto holdEnd = lastFall + static_cast<size_t> (0.02 * sampleRate);
    const auto largestStep = 1.0 - std::exp (-1.0 / (0.2 * sampleRate));
    for (auto i = lastFall + 1; i < gains.size(); ++i)
        ASSERT_LE (gains[i] - gains[i - 1], i <= holdEnd ? 0.0 : largestStep * 1.0001) << "sample " << i;

    const auto backAt = burstEnd + 3 * static_cast<size_t> (sampleRate);
    EXPECT_EQ (gains[backAt], 1.0);
    for (auto i = backAt + 1; i < left.size(); ++i)
        ASSERT_EQ (output[0][i], left[i]) << "sample " << i;
}

// A runaway on a drift of 10^4 (+80 dBFS of DC): the gain alone would leave the output parked at the
// bound; acting, the guard takes the DC out, so the mean of its last second is a small share of the
// bound while the swing is still there.
TEST (OutputGuard, LeavesNoDcStandingWhereItActs)
{
    const auto drifting = sine (3.0, 80.0, 100.0f, 1e4f);
    const auto output = run ({ drifting, drifting })[0];
    const auto lastSecond = output.size() - static_cast<size_t> (sampleRate);
    auto sum = 0.0, squares = 0.0;
    for (auto i = lastSecond; i < output.size(); ++i)
    {
        sum += output[i];
        squares += static_cast<double> (output[i]) * output[i];
    }
    const auto count = static_cast<double> (output.size() - lastSecond);
    EXPECT_LT (std::abs (sum / count), 0.01 * bound);
    EXPECT_GT (std::sqrt (squares / count), 0.5 * bound) << "the 80 Hz swing, brought to the bound";
}

class GuardBlocks : public testing::TestWithParam<int>
{
};

// Standing aside, the guard still learns the DC, whatever the blocks: a second of a swing on a DC
// under the bound, then the swing grows far over it. Acting at once, the guard takes out the DC it
// learned, so the first two cycles after the jump already come out with no DC standing (one it had
// not learned would leave about a tenth of the bound there until the 5 Hz average caught up).
TEST_P (GuardBlocks, TakesOutTheDcItLearnedStandingAside)
{
    constexpr double swingHz = 80.0;
    auto signal = sine (1.0, swingHz, 5.0f, 10.0f);
    const auto jump = signal.size();
    const auto over = sine (0.5, swingHz, 100.0f, 10.0f);
    signal.insert (signal.end(), over.begin(), over.end());

    const auto output = run ({ signal, signal }, GetParam())[0];
    for (size_t i = 0; i < jump; ++i)
        ASSERT_EQ (output[i], signal[i]) << "sample " << i << " is under the bound";
    const auto twoCycles = static_cast<size_t> (2.0 * sampleRate / swingHz);
    auto sum = 0.0;
    for (auto i = jump; i < jump + twoCycles; ++i)
        sum += output[i];
    EXPECT_LT (std::abs (sum / static_cast<double> (twoCycles)), 0.02 * bound);
}

INSTANTIATE_TEST_SUITE_P (BlockSizes, GuardBlocks, testing::Values (1, 7, 64, 511, 4096));
} // namespace
