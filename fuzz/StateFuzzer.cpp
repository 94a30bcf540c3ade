#include "parameters/ModuleDescs.h"
#include "plugin/HalvexAudioProcessor.h"

#include <cmath>
#include <cstdlib>

// A host may hand setStateInformation anything: a blob from another version or product, a truncated
// file, random bytes. Whatever it restores, the next blocks must process without a crash or a
// sanitizer report, and produce finite audio. (Saving the restored state again is left to the
// state tests: it writes the tree the restore built with the same code as any other, and would cost
// as much as the rest of an accepted input.)
//
// One processor serves every input (building one costs more than most inputs) and is put back to
// the same known state after each: every station engaged, the rest at its defaults, the engine
// cleared with no crossfade pending. So an input meets the processor exactly as the first input of
// a fresh run does, and a finding reproduces from its input alone. A blob the processor ignores
// leaves it in that state, and processing it again would show nothing new.

namespace
{
class Fixture
{
public:
    static constexpr double sampleRate = 48000.0;
    // Short blocks reach every stage (oversampling, every station, the crossfade into the restored
    // rack) at a fraction of the cost of long ones; one of them past the latency is checked.
    static constexpr int blockSize = 64;
    static constexpr int checkedSamples = blockSize;

    Fixture()
    {
        for (const auto& desc : hx::moduleDescs())
            if (auto* bypass = processor.apvts.getParameter (juce::String (desc.prefix) + "_bypass"))
                bypass->setValueNotifyingHost (0.0f);
        processor.prepareToPlay (sampleRate, blockSize);

        // A restored value sits on its parameter's grid of steps, where a constructed default may
        // not (an attack of 0.3 ms reads back as 0.32): the known state holds every value as a
        // restore leaves it.
        for (auto* parameter : processor.getParameters())
            parameter->setValueNotifyingHost (parameter->getValue());
        knownState = processor.apvts.copyState();
        putBack();
    }

    /** Restores the known state (the very tree, so that what an input allocated is freed again
        within its run and libFuzzer's leak check stays quiet) and clears the engine in it. The
        engine stays prepared for the last oversampling and latency class: cleared, a prepared
        engine is the same whichever input prepared it, and the next input that needs another
        preparation makes it. */
    void putBack()
    {
        processor.apvts.replaceState (knownState);
        processor.presetManager.adoptLoadedState();
        processor.pushParameters();
        processor.chain.completeCrossfade();
        processor.chain.reset();
    }

    /** A sine through the processor in short blocks until the output holds `checkedSamples` of
        processed audio after the rack's latency (before it, the output is the delay lines'
        silence; the latency follows the restored settings from the first block on); false when
        any output sample is not finite. */
    bool processGivesFiniteAudio()
    {
        for (int start = 0; start < processor.chain.latencySamples + checkedSamples; start += blockSize)
        {
            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (channel, i, 0.5f * std::sin (0.05f * static_cast<float> (start + i + channel)));
            processor.processBlock (buffer, midi);
            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < blockSize; ++i)
                    if (! std::isfinite (buffer.getSample (channel, i)))
                        return false;
        }
        return true;
    }

    HalvexAudioProcessor processor;

private:
    juce::ValueTree knownState;
    juce::AudioBuffer<float> buffer { 2, blockSize };
    juce::MidiBuffer midi;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static Fixture fixture;
    auto& processor = fixture.processor;

    const auto before = processor.apvts.state;
    processor.setStateInformation (data, static_cast<int> (size));
    if (processor.apvts.state == before)
        return 0; // ignored: the processor is still in its known state

    // Oversampling and latency class take effect through the engine re-preparation, as on the timer.
    processor.applyEngineConfigIfChanged();
    if (! fixture.processGivesFiniteAudio())
        std::abort();

    fixture.putBack();
    return 0;
}
