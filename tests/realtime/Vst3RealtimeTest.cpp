#include "bundle/BundleFixture.h"
#include "realtime/RealtimeWatch.h"

namespace
{
// The process call as a VST3 host makes it, through the built bundle: JUCE's hosting, the plug-in's
// VST3 wrapper and the processor. Only the thread that calls process is watched, after warm-up
// blocks in which host and wrapper may size their buffers.
TEST (Vst3BundleRealtime, ProcessCallAllocatesNothing)
{
    constexpr int blockSize = 512;
    auto hosted = hx::test::loadBundle (hx::render::PluginFormat::vst3, 48000.0, blockSize);
    ASSERT_TRUE (hosted.has_value());
    for (const auto& desc : hx::moduleDescs())
        hosted->set (juce::String (desc.prefix) + "_bypass=0");

    auto& instance = hosted->instance();
    instance.prepareToPlay (48000.0, blockSize);
    juce::MemoryBlock state;
    const auto stateUse = hx::test::realtimeUseOf ([&] { instance.getStateInformation (state); });
    ASSERT_GT (stateUse.allocations, 0) << "the watch does not see the bundle's allocations";

    const auto input = hx::test::programme (2, 64 * blockSize);
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    hx::test::RealtimeUse use;
    for (int start = 0; start < input.getNumSamples(); start += blockSize)
    {
        for (int channel = 0; channel < 2; ++channel)
            block.copyFrom (channel, 0, input, channel, start, blockSize);
        const auto warmedUp = start >= 8 * blockSize;
        const auto blockUse = hx::test::realtimeUseOf ([&] { instance.processBlock (block, midi); });
        if (warmedUp)
            use += blockUse;
    }
    EXPECT_EQ (use.allocations, 0) << "heap allocations in process calls after warm-up";
    EXPECT_GT (block.getMagnitude (0, blockSize), 0.01f) << "the plug-in did not process";
}
} // namespace
