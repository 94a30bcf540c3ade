#include "bundle/BundleFixture.h"
#include "support/NamedCases.h"

#include <string>

// What a host reads as the plug-in's latency, from the end of its preparation on: before any audio
// block (a host that processes nothing while stopped) and after blocks have run, with the plug-in's
// timer free to tick in between.

namespace
{
using hx::render::PluginFormat;
using hx::test::PrintTo;

constexpr double sampleRate = 44100.0;
constexpr int blockSize = 512;

void runMessageLoop (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

struct LatencyCase
{
    std::string name;
    const char* latencyClass;
    const char* factor;
    int latencySamples;
};

class ReportedLatency : public testing::TestWithParam<LatencyCase>
{
};

TEST_P (ReportedLatency, HoldsFromPreparationOnWithOrWithoutAudio)
{
    const auto& [name, latencyClass, factor, expected] = GetParam();
    auto hosted = hx::test::loadBundle (PluginFormat::vst3, sampleRate, blockSize);
    ASSERT_TRUE (hosted.has_value());
    hosted->set (juce::String ("latency_class=") + latencyClass);
    hosted->set (juce::String ("os_factor=") + factor);

    auto& instance = hosted->instance();
    instance.prepareToPlay (sampleRate, blockSize);
    runMessageLoop (1000); // four ticks of the plug-in's timer and no block
    EXPECT_EQ (instance.getLatencySamples(), expected) << "before any audio";

    juce::AudioBuffer<float> silence (2, blockSize);
    juce::MidiBuffer midi;
    for (int block = 0; block < 40; ++block)
    {
        silence.clear();
        instance.processBlock (silence, midi);
        runMessageLoop (12); // about a block's worth of real time
    }
    EXPECT_EQ (instance.getLatencySamples(), expected) << "after audio ran";
}

// At 44.1 kHz the limiter's 1.5 ms lookahead is 66 samples: all the latency Live has; Normal and
// Mastering report their 3 ms and 10 ms floors where the chain is faster.
INSTANTIATE_TEST_SUITE_P (ClassesAndFactors,
                          ReportedLatency,
                          testing::Values (LatencyCase { "Live1x", "Live", "1x", 66 },
                                           LatencyCase { "Normal1x", "Normal", "1x", 132 },
                                           LatencyCase { "Mastering1x", "Mastering", "1x", 441 },
                                           LatencyCase { "Live4x", "Live", "4x", 66 },
                                           LatencyCase { "Normal4x", "Normal", "4x", 132 },
                                           LatencyCase { "Mastering4x", "Mastering", "4x", 441 }),
                          hx::test::caseName<LatencyCase>);
} // namespace
