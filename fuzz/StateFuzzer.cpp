#include "parameters/ModuleDescs.h"
#include "plugin/HalvexAudioProcessor.h"

#include <cmath>
#include <cstdlib>

// A host may hand setStateInformation anything: a blob from another version or product, a truncated
// file, random bytes. Whatever it restores, the next blocks must process without a crash or a
// sanitizer report, and produce finite audio; the state it leaves must save and load again.

namespace
{
struct Fixture
{
    Fixture()
    {
        for (const auto& desc : hx::moduleDescs())
            if (auto* bypass = processor.apvts.getParameter (juce::String (desc.prefix) + "_bypass"))
                bypass->setValueNotifyingHost (0.0f);
        processor.prepareToPlay (48000.0, blockSize);
        processor.getStateInformation (defaults);
    }

    static constexpr int blockSize = 256;
    HalvexAudioProcessor processor;
    juce::MemoryBlock defaults;
    juce::AudioBuffer<float> buffer { 2, blockSize };
    juce::MidiBuffer midi;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static Fixture fixture;
    auto& processor = fixture.processor;
    processor.setStateInformation (fixture.defaults.getData(), static_cast<int> (fixture.defaults.getSize()));
    processor.setStateInformation (data, static_cast<int> (size));

    // Oversampling and latency class take effect through the engine re-preparation, as on the timer.
    processor.applyEngineConfigIfChanged();
    for (int block = 0; block < 2; ++block)
    {
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < Fixture::blockSize; ++i)
                fixture.buffer.setSample (channel, i, 0.5f * std::sin (0.05f * static_cast<float> (i + channel)));
        processor.processBlock (fixture.buffer, fixture.midi);
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < Fixture::blockSize; ++i)
                if (! std::isfinite (fixture.buffer.getSample (channel, i)))
                    std::abort();
    }

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    processor.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
    return 0;
}
