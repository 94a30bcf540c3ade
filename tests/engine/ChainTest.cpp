#include "engine/Chain.h"

#include "support/NamedCases.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace
{
using hx::LatencyClass;
using hx::test::PrintTo;

/** A prepared chain whose six stations are bypassed: they pass audio on, the limiter delayed by its
    lookahead, so the chain's own frame is what the tests see. */
struct ChainHarness
{
    hx::Chain chain;

    ChainHarness (double sampleRate, int blockSize, LatencyClass latencyClass, int osFactor, int channels = 2)
    {
        chain.setLatencyClass (latencyClass);
        chain.setOsFactor (osFactor);
        chain.prepare (sampleRate, blockSize, channels);
        for (int station = 0; station < hx::numStations; ++station)
            chain.setModuleParams (station, bypassed());
        chain.autoGain.handOver (hx::AutoGain::off, 0.0f, 0);
    }

    static hx::ModuleParams bypassed()
    {
        hx::ModuleParams record;
        record.bypass = true;
        record.lookaheadMs = 0.0f; // the shortest lookahead: one oversampled sample
        return record;
    }

    /** Gives the limiter a lookahead of `samples` oversampled samples. */
    void setLimiterLatency (int samples)
    {
        auto record = bypassed();
        record.lookaheadMs = static_cast<float> (samples * 1000.0 / (chain.osFactor * chain.sampleRate));
        chain.setModuleParams (4, record);
        ASSERT_EQ (chain.sets[0][4].latency, samples);
    }

    /** Runs a mono signal (copied to every channel) in blocks; returns channel 0. */
    std::vector<float> run (const std::vector<float>& input, int blockSize)
    {
        std::vector<float> output;
        for (size_t start = 0; start < input.size(); start += static_cast<size_t> (blockSize))
        {
            const auto length = static_cast<int> (std::min (input.size() - start, static_cast<size_t> (blockSize)));
            juce::AudioBuffer<float> buffer (chain.channels, length);
            for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
                std::copy_n (input.data() + start, length, buffer.getWritePointer (channel));
            chain.process (buffer);
            output.insert (output.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + length);
        }
        return output;
    }
};

std::vector<float> impulse (int length, int at = 0)
{
    std::vector<float> signal (static_cast<size_t> (length), 0.0f);
    signal[static_cast<size_t> (at)] = 1.0f;
    return signal;
}

std::vector<float> sine (int length, double frequency, double sampleRate, float amplitude = 0.5f)
{
    std::vector<float> signal (static_cast<size_t> (length));
    for (size_t i = 0; i < signal.size(); ++i)
        signal[i] = amplitude * static_cast<float> (std::sin (juce::MathConstants<double>::twoPi * frequency *
                                                              static_cast<double> (i) / sampleRate));
    return signal;
}

int indexOfPeak (const std::vector<float>& signal)
{
    return static_cast<int> (
        std::distance (signal.begin(),
                       std::max_element (signal.begin(),
                                         signal.end(),
                                         [] (float a, float b) { return std::abs (a) < std::abs (b); })));
}

float largestStep (const std::vector<float>& signal, size_t from, size_t to)
{
    float step = 0.0f;
    for (auto i = std::max<size_t> (from, 1); i < std::min (to, signal.size()); ++i)
        step = std::max (step, std::abs (signal[i] - signal[i - 1]));
    return step;
}

struct LatencyCase
{
    LatencyClass latencyClass;
    int osFactor;
    int reported;
};

class ChainLatencyAt441 : public testing::TestWithParam<LatencyCase>
{
};

// The limiter's 1.5 ms lookahead is 66 base-rate samples at 44.1 kHz at any factor, plus the
// oversampling filters' few samples; the classes' floors of 3 ms and 10 ms are 132 and 441 samples,
// so Normal and Mastering report their floor whatever the factor.
TEST_P (ChainLatencyAt441, ReportsTheLargerOfProcessingAndClassFloor)
{
    const auto [latencyClass, osFactor, reported] = GetParam();
    ChainHarness harness (44100.0, 512, latencyClass, osFactor);
    ASSERT_EQ (harness.chain.osFactor, osFactor);
    harness.setLimiterLatency (static_cast<int> (std::lround (osFactor * 44100.0 * 0.0015)));
    EXPECT_EQ (harness.chain.latencySamples, reported) << "factor " << osFactor;

    auto engaged = harness.chain.sets[0][4].params;
    engaged.bypass = false;
    harness.chain.setModuleParams (4, engaged);
    EXPECT_EQ (harness.chain.latencySamples, reported) << "engaged or bypassed, the limiter delays the same";
}

INSTANTIATE_TEST_SUITE_P (ClassesAndFactors,
                          ChainLatencyAt441,
                          testing::Values (LatencyCase { LatencyClass::Live, 1, 66 },
                                           LatencyCase { LatencyClass::Normal, 1, 132 },
                                           LatencyCase { LatencyClass::Normal, 2, 132 },
                                           LatencyCase { LatencyClass::Normal, 4, 132 },
                                           LatencyCase { LatencyClass::Mastering, 1, 441 },
                                           LatencyCase { LatencyClass::Mastering, 2, 441 },
                                           LatencyCase { LatencyClass::Mastering, 4, 441 },
                                           LatencyCase { LatencyClass::Mastering, 8, 441 },
                                           LatencyCase { LatencyClass::Mastering, 16, 441 }));

// At 1x a whole-rack pair brings the output ceiling in, 1 ms (44 samples) that the Normal and Mastering
// floors take in at the default lookahead; switching the pair on and off moves the figure at once.
TEST (Chain, ARackPairAt1xAddsTheCeilingsMillisecondBeyondTheFloorOnly)
{
    struct Case
    {
        LatencyClass latencyClass;
        int withPair;
    };
    for (const auto& [latencyClass, withPair] : { Case { LatencyClass::Live, 66 + 44 },
                                                  Case { LatencyClass::Normal, 132 },
                                                  Case { LatencyClass::Mastering, 441 } })
    {
        ChainHarness harness (44100.0, 512, latencyClass, 1);
        harness.setLimiterLatency (66);
        const auto without = harness.chain.latencySamples;

        auto record = ChainHarness::bypassed();
        record.emphOn = true;
        harness.chain.setModuleParams (0, record);
        EXPECT_EQ (harness.chain.latencySamples, withPair) << "class " << static_cast<int> (latencyClass);

        record.emphOn = false;
        harness.chain.setModuleParams (0, record);
        EXPECT_EQ (harness.chain.latencySamples, without) << "class " << static_cast<int> (latencyClass);
    }
}

TEST (Chain, LatencyWithoutAFloorIsLookaheadPlusOversampling)
{
    ChainHarness oneTimes (44100.0, 512, LatencyClass::Live, 1);
    EXPECT_EQ (oneTimes.chain.latencySamples, 1) << "Live at 1x: the limiter's shortest lookahead";

    ChainHarness mastering (44100.0, 512, LatencyClass::Mastering, 16);
    mastering.setLimiterLatency (10 * 16 * 44); // 10 ms of lookahead, well above the floor
    // Oversampled, the output ceiling's 1 ms of lookahead and its detector's reach follow.
    const auto lookaheadAndCeiling = 440 + 44 + hx::TruePeakDetector::delaySamples;
    EXPECT_GT (mastering.chain.latencySamples, lookaheadAndCeiling);
    EXPECT_LT (mastering.chain.latencySamples, lookaheadAndCeiling + 16) << "plus only the oversampling filters";
}

struct AlignmentCase
{
    LatencyClass latencyClass;
    int osFactor;
    double lookaheadMs = 1.5;
};

class ChainAlignment : public testing::TestWithParam<AlignmentCase>
{
};

// Half dry, half processed: when the two paths line up an impulse comes out as one impulse of full
// height at the reported latency, not as two of half height. The limiter bypassed, or engaged as the
// last station with its ceiling at full scale, so that the output ceiling stands aside or acts
// without anything to take down: either way its delay is in the alignment.
TEST_P (ChainAlignment, DryAndProcessedPathsLineUp)
{
    const auto [latencyClass, osFactor, lookaheadMs] = GetParam();
    for (const auto limiterEngaged : { false, true })
    {
        ChainHarness harness (48000.0, 256, latencyClass, osFactor);
        const auto factor = harness.chain.osFactor;
        harness.setLimiterLatency (static_cast<int> (std::lround (factor * 48000.0 * lookaheadMs * 0.001)));
        auto limiter = harness.chain.sets[0][4].params;
        limiter.bypass = ! limiterEngaged;
        limiter.ceilingDb = 0.0f;
        harness.chain.setModuleParams (4, limiter);
        harness.chain.wetMix = 0.5f;

        const auto output = harness.run (impulse (4096, 100), 256);
        const auto latency = harness.chain.latencySamples;

        EXPECT_EQ (indexOfPeak (output), 100 + latency) << "factor " << factor << ", engaged " << limiterEngaged;
        // The dry half gives 0.5; the processed half's main tap adds at least 0.2 after the oversampling
        // filters' spread (0.24 at 2x to 16x). One sample of misalignment would leave under 0.66.
        EXPECT_GT (output[static_cast<size_t> (100 + latency)], 0.7f)
            << "factor " << factor << ", engaged " << limiterEngaged;
    }
}

INSTANTIATE_TEST_SUITE_P (ClassesAndFactors,
                          ChainAlignment,
                          testing::Values (AlignmentCase { LatencyClass::Live, 1 },
                                           AlignmentCase { LatencyClass::Normal, 1 },
                                           AlignmentCase { LatencyClass::Normal, 2 },
                                           AlignmentCase { LatencyClass::Normal, 4 },
                                           // The output ceiling's delay beyond the class's floor.
                                           AlignmentCase { LatencyClass::Normal, 4, 5.0 },
                                           AlignmentCase { LatencyClass::Mastering, 1 },
                                           AlignmentCase { LatencyClass::Mastering, 4 },
                                           AlignmentCase { LatencyClass::Mastering, 8 },
                                           AlignmentCase { LatencyClass::Mastering, 16 }));

TEST (Chain, OversamplingIsCappedByClassAndRate)
{
    ChainHarness live (48000.0, 512, LatencyClass::Live, 16);
    EXPECT_EQ (live.chain.osFactor, 1);

    ChainHarness mastering (192000.0, 512, LatencyClass::Mastering, 16);
    EXPECT_EQ (mastering.chain.osFactor, 4) << "never above 4x over 96 kHz";

    // Back at 48 kHz the factor asked for returns: the rate cap does not forget the request.
    mastering.chain.prepare (48000.0, 512, 2);
    EXPECT_EQ (mastering.chain.osFactor, 16);
}

TEST (Chain, GlobalMixZeroIsTheDelayedDryTimesVolume)
{
    ChainHarness harness (48000.0, 128, LatencyClass::Mastering, 4);
    harness.chain.inputGainDb = 12.0f; // acts on the processed path only
    harness.chain.outputGainDb = -6.0f;
    harness.chain.wetMix = 0.0f;
    harness.chain.reset();

    const auto input = sine (2048, 440.0, 48000.0);
    const auto output = harness.run (input, 128);
    const auto latency = static_cast<size_t> (harness.chain.latencySamples);
    const auto volume = std::pow (10.0f, -6.0f / 20.0f);
    for (auto i = latency; i < input.size(); ++i)
        ASSERT_NEAR (output[i], input[i - latency] * volume, 1e-6f) << "sample " << i;
}

TEST (Chain, DeltaIsProcessedMinusDry)
{
    // At 1x the stations pass audio through, so processed minus dry is exactly what the input
    // trim added: (2 - 1) times the delayed input at +6.02 dB.
    ChainHarness harness (48000.0, 128, LatencyClass::Live, 1);
    harness.chain.inputGainDb = 20.0f * std::log10 (2.0f);
    harness.chain.deltaListen = true;
    harness.chain.wetMix = 0.3f; // delta ignores the mix
    harness.chain.reset();

    const auto input = sine (1024, 300.0, 48000.0);
    const auto output = harness.run (input, 128);
    const auto latency = static_cast<size_t> (harness.chain.latencySamples);
    for (auto i = latency; i < input.size(); ++i)
        ASSERT_NEAR (output[i], input[i - latency], 1e-6f) << "sample " << i;
}

TEST (Chain, GainChangesRampOverOneBlockAndJumpAfterReset)
{
    ChainHarness harness (48000.0, 100, LatencyClass::Live, 1);
    const std::vector<float> ones (200, 1.0f);
    harness.run (ones, 100); // fills the limiter's one-sample delay

    harness.chain.outputGainDb = 20.0f * std::log10 (3.0f);
    auto output = harness.run (ones, 100);
    for (int i = 0; i < 100; ++i)
        ASSERT_NEAR (output[static_cast<size_t> (i)], 1.0f + 2.0f * static_cast<float> (i) / 100.0f, 1e-5f)
            << "ramp at " << i;
    for (size_t i = 100; i < 200; ++i)
        ASSERT_NEAR (output[i], 3.0f, 1e-5f) << "after the ramp at " << i;

    harness.chain.outputGainDb = 0.0f;
    harness.chain.reset();
    output = harness.run (ones, 100);
    const auto latency = static_cast<size_t> (harness.chain.latencySamples);
    EXPECT_NEAR (output[latency], 1.0f, 1e-6f) << "no ramp right after a reset";
}

TEST (Chain, HostBlocksLargerThanPreparedAreSliced)
{
    const auto input = sine (6000, 1000.0, 48000.0);

    ChainHarness announced (48000.0, 512, LatencyClass::Normal, 4);
    const auto reference = announced.run (input, 512);

    ChainHarness oversized (48000.0, 512, LatencyClass::Normal, 4);
    const auto sliced = oversized.run (input, 3000);

    ASSERT_EQ (reference.size(), sliced.size());
    for (size_t i = 0; i < reference.size(); ++i)
        ASSERT_NEAR (sliced[i], reference[i], 1e-6f) << "sample " << i;
}

TEST (Chain, MonoBufferInStereoChainAndEmptyBuffer)
{
    ChainHarness harness (48000.0, 64, LatencyClass::Live, 1);
    juce::AudioBuffer<float> mono (1, 64);
    mono.clear();
    mono.setSample (0, 3, 0.5f);
    harness.chain.process (mono);
    EXPECT_EQ (mono.getSample (0, 3 + harness.chain.latencySamples), 0.5f);

    juce::AudioBuffer<float> empty (2, 0);
    harness.chain.process (empty); // nothing to do, nothing to break
}

// The two sets are made to differ (one delays by 48 samples, the other by 1) so that the fade between
// them is visible: every output sample must be the raised-cosine blend of the two, over 20 ms.
TEST (Chain, ReorderCrossfadesWithARaisedCosineOver20ms)
{
    constexpr double sampleRate = 48000.0;
    constexpr int delayed = 48;
    constexpr size_t changeAt = 2048;
    constexpr int fadeLength = 960; // 20 ms at 48 kHz, 1x

    ChainHarness harness (sampleRate, 64, LatencyClass::Live, 1);
    harness.chain.sets[0][4].setLatency (delayed);

    const auto input = sine (64 * 94, 200.0, sampleRate); // whole blocks of 64
    auto moved = harness.chain.configs[0];
    std::swap (moved.order[1], moved.order[2]);

    std::vector<float> output;
    for (size_t start = 0; start < input.size(); start += 64)
    {
        if (start == changeAt)
            harness.chain.setConfig (moved);
        const auto block =
            harness.run ({ input.begin() + static_cast<long> (start), input.begin() + static_cast<long> (start + 64) },
                         64);
        output.insert (output.end(), block.begin(), block.end());
    }

    for (size_t n = changeAt; n < changeAt + fadeLength + 200; ++n)
    {
        const auto k = static_cast<double> (std::min<size_t> (n - changeAt, fadeLength));
        const auto w = 0.5 - 0.5 * std::cos (juce::MathConstants<double>::pi * k / fadeLength);
        const auto expected = (1.0 - w) * input[n - delayed] + w * input[n - 1]; // the other set: one sample
        ASSERT_NEAR (output[n], expected, 1e-6) << "sample " << n - changeAt << " of the fade";
    }
    EXPECT_LE (largestStep (output, changeAt - 1, changeAt + fadeLength), largestStep (input, 1, input.size()) * 1.01f);
    EXPECT_EQ (harness.chain.configs[static_cast<size_t> (harness.chain.activeSet)], moved);
}

TEST (Chain, BypassChangeStartsAFadeIntoAResetSet)
{
    ChainHarness harness (48000.0, 64, LatencyClass::Live, 1);
    harness.setLimiterLatency (48);
    harness.run (std::vector<float> (256, 0.5f), 64);

    auto config = harness.chain.configs[0];
    config.bypassed[1] = true;
    harness.chain.setConfig (config);
    EXPECT_EQ (harness.chain.fadePos, 0);

    // The set fading in was reset: its delay is empty, so it contributes silence at first.
    const auto firstBlock = harness.run (std::vector<float> (64, 0.5f), 64);
    EXPECT_LT (firstBlock[40], 0.5f);
    EXPECT_GT (firstBlock[40], 0.49f) << "but only by the fade's small weight";
    EXPECT_EQ (firstBlock[63], 0.5f) << "once its delay has filled, both sets agree";

    harness.run (std::vector<float> (1024, 0.5f), 64);
    EXPECT_EQ (harness.chain.fadePos, -1);
    EXPECT_TRUE (harness.chain.configs[static_cast<size_t> (harness.chain.activeSet)].bypassed[1]);
}

TEST (Chain, OrderAndBackWithinTheFadeEndsInTheFirstOrder)
{
    ChainHarness harness (48000.0, 64, LatencyClass::Live, 1);
    const auto original = harness.chain.configs[0];
    auto moved = original;
    std::swap (moved.order[0], moved.order[5]);

    harness.chain.setConfig (moved);
    harness.run (std::vector<float> (320, 0.1f), 64); // a quarter of the fade
    harness.chain.setConfig (original);
    harness.run (std::vector<float> (2048, 0.1f), 64);

    EXPECT_EQ (harness.chain.fadePos, -1);
    EXPECT_EQ (harness.chain.configs[static_cast<size_t> (harness.chain.activeSet)], original);
}

// Completing a fade at once (as a re-preparation does) keeps the newest order, also when the fade
// had turned around.
TEST (Chain, CompletingACrossfadeKeepsTheNewestOrder)
{
    for (const auto turnedAround : { false, true })
    {
        ChainHarness harness (48000.0, 64, LatencyClass::Live, 1);
        const auto original = harness.chain.configs[0];
        auto moved = original;
        std::swap (moved.order[0], moved.order[5]);

        harness.chain.setConfig (moved);
        harness.run (std::vector<float> (320, 0.1f), 64);
        if (turnedAround)
            harness.chain.setConfig (original);
        harness.chain.completeCrossfade();

        EXPECT_EQ (harness.chain.fadePos, -1) << turnedAround;
        EXPECT_EQ (harness.chain.configs[static_cast<size_t> (harness.chain.activeSet)], turnedAround ? original : moved)
            << turnedAround;
    }
}

TEST (Chain, ThirdOrderWithinTheFadeWins)
{
    ChainHarness harness (48000.0, 64, LatencyClass::Live, 1);
    auto first = harness.chain.configs[0];
    std::swap (first.order[0], first.order[5]);
    auto second = first;
    std::swap (second.order[1], second.order[2]);

    harness.chain.setConfig (first);
    harness.run (std::vector<float> (320, 0.1f), 64);
    harness.chain.setConfig (second);
    harness.run (std::vector<float> (2048, 0.1f), 64);

    EXPECT_EQ (harness.chain.configs[static_cast<size_t> (harness.chain.activeSet)], second);
}

TEST (Chain, PreparingDuringAFadeKeepsTheNewestOrder)
{
    ChainHarness harness (48000.0, 64, LatencyClass::Live, 1);
    auto moved = harness.chain.configs[0];
    std::swap (moved.order[0], moved.order[5]);

    harness.chain.setConfig (moved);
    harness.run (std::vector<float> (64, 0.1f), 64);
    harness.chain.prepare (48000.0, 64, 2);

    EXPECT_EQ (harness.chain.fadePos, -1);
    EXPECT_EQ (harness.chain.configs[static_cast<size_t> (harness.chain.activeSet)], moved);
}

// A whole new setting (a preset, the other A/B slot) goes to a copy of the running set, with its
// output gain at its target at once, while the old set plays on unchanged; once the fade is over both
// sets hold it, so that a later reorder fades into the rack as it is now set.
TEST (Chain, NewSettingsFadeInAndThenHoldInBothSets)
{
    ChainHarness harness (48000.0, 64, LatencyClass::Live, 1);
    harness.run (std::vector<float> (256, 0.5f), 64);
    const auto oldSet = static_cast<size_t> (harness.chain.activeSet), newSet = 1 - oldSet;
    auto louder = ChainHarness::bypassed();
    louder.outGainDb = 6.0f;
    auto moved = harness.chain.configs[oldSet];
    std::swap (moved.order[0], moved.order[5]);

    harness.chain.fadeToNewSettings();
    harness.chain.setModuleParams (3, louder);
    harness.chain.setConfig (moved);
    EXPECT_EQ (harness.chain.fadePos, 0);
    EXPECT_FALSE (harness.chain.sets[oldSet][3].params == louder);
    EXPECT_NE (harness.chain.configs[oldSet], moved);
    EXPECT_TRUE (harness.chain.sets[newSet][3].params == louder);
    EXPECT_EQ (harness.chain.configs[newSet], moved);
    EXPECT_NEAR (harness.chain.sets[newSet][3].outGainNow, 1.9953f, 1e-4f);

    harness.run (std::vector<float> (2048, 0.5f), 64);
    EXPECT_EQ (harness.chain.fadePos, -1);
    EXPECT_EQ (static_cast<size_t> (harness.chain.activeSet), newSet);
    for (const auto& set : harness.chain.sets)
        EXPECT_TRUE (set[3].params == louder);

    std::swap (moved.order[1], moved.order[2]);
    harness.chain.setConfig (moved);
    EXPECT_TRUE (harness.chain.sets[oldSet][3].params == louder) << "the reorder fades into the new settings";
}

TEST (Chain, RackEmphasisWithRouteOffAddsNoPair)
{
    ChainHarness harness (48000.0, 64, LatencyClass::Live, 1);
    auto record = ChainHarness::bypassed();
    record.emphOn = true;
    record.emphScope = 1;
    record.emphRoute = 0;
    record.eq.bands[0] = { 1, 1000.0f, 12.0f, 1.0f, true };
    harness.chain.setModuleParams (3, record);

    const auto input = sine (1024, 1000.0, 48000.0);
    const auto output = harness.run (input, 64);
    const auto latency = static_cast<size_t> (harness.chain.latencySamples);
    for (auto i = latency; i < input.size(); ++i)
        ASSERT_EQ (output[i], input[i - latency]) << "sample " << i;
}

struct HostileInputCase
{
    std::string name;
    int osFactor;
    float wetMix;
    bool deltaListen;
    bool rackEmphasis;
};

class ChainHostileInput : public testing::TestWithParam<HostileInputCase>
{
};

// A burst of NaN and infinities is heard as silence: the output is exactly what zeros in its place
// give, so nothing of it is left in the dry path, the oversampling filters or the rack emphasis.
TEST_P (ChainHostileInput, NonFiniteSamplesActAsSilence)
{
    const auto& c = GetParam();
    const auto make = [&c]
    {
        auto harness = std::make_unique<ChainHarness> (48000.0, 128, LatencyClass::Normal, c.osFactor);
        harness->chain.wetMix = c.wetMix;
        harness->chain.deltaListen = c.deltaListen;
        auto record = ChainHarness::bypassed();
        record.emphOn = c.rackEmphasis;
        record.eq.bands[0] = { 1, 1000.0f, 12.0f, 1.0f, true };
        harness->chain.setModuleParams (3, record);
        return harness;
    };

    auto hostile = sine (4096, 440.0, 48000.0);
    auto silenced = hostile;
    constexpr float nonFinite[] = { std::numeric_limits<float>::quiet_NaN(),
                                    std::numeric_limits<float>::infinity(),
                                    -std::numeric_limits<float>::infinity() };
    for (size_t i = 1000; i < 1300; ++i)
    {
        hostile[i] = nonFinite[i % 3];
        silenced[i] = 0.0f;
    }

    const auto output = make()->run (hostile, 128);
    const auto reference = make()->run (silenced, 128);
    for (size_t i = 0; i < output.size(); ++i)
        ASSERT_EQ (output[i], reference[i]) << "sample " << i;
}

INSTANTIATE_TEST_SUITE_P (Paths,
                          ChainHostileInput,
                          testing::Values (HostileInputCase { "FullyWetAt1x", 1, 1.0f, false, false },
                                           HostileInputCase { "FullyWetAt4x", 4, 1.0f, false, false },
                                           HostileInputCase { "HalfDry", 4, 0.5f, false, false },
                                           HostileInputCase { "Delta", 4, 1.0f, true, false },
                                           HostileInputCase { "RackEmphasis", 4, 1.0f, false, true }),
                          hx::test::caseName<HostileInputCase>);
} // namespace
