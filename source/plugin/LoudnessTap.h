#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

namespace hx
{
/** The latest 65536 stereo frames of a signal (1.3 s at 48 kHz, a third of a second at 192 kHz),
    written by the audio thread and read on the message thread by the loudness meters without locks.
    Unlike the analyser's rings it keeps both channels, which loudness weighs apart, and counts every
    frame ever written, so that a reader takes each frame once and knows when it fell behind.

    The audio thread pays two relaxed stores a frame and one release store a block; it never waits.
    About 512 kB, held on the heap by its owner. */
class LoudnessTap
{
public:
    static constexpr int size = 1 << 16;
    static constexpr int mask = size - 1;

    // audio thread ---------------------------------------------------------------------------
    /** Appends the block's first one or two channels (a mono block fills the left only). */
    void push (const juce::AudioBuffer<float>& block, int numChannels) noexcept
    {
        const auto start = written.load (std::memory_order_relaxed);
        const auto numSamples = block.getNumSamples();
        for (int channel = 0; channel < std::min (numChannels, 2); ++channel)
        {
            const auto* samples = block.getReadPointer (channel);
            auto& ring = channels[static_cast<size_t> (channel)];
            for (int i = 0; i < numSamples; ++i)
                ring[static_cast<size_t> ((start + static_cast<std::uint64_t> (i)) & mask)].store (
                    samples[i], std::memory_order_relaxed);
        }
        written.store (start + static_cast<std::uint64_t> (numSamples), std::memory_order_release);
    }

    // message thread -------------------------------------------------------------------------
    /** Frames written since the tap was made. */
    std::uint64_t framesWritten() const noexcept { return written.load (std::memory_order_acquire); }

    /** Copies frames [from, from + count) of a channel into destination. The caller keeps count
        within `size` of framesWritten() and checks afterwards that the writer did not lap it. */
    void copy (int channel, std::uint64_t from, int count, float* destination) const noexcept
    {
        const auto& ring = channels[static_cast<size_t> (channel)];
        for (int i = 0; i < count; ++i)
            destination[i] = ring[static_cast<size_t> ((from + static_cast<std::uint64_t> (i)) & mask)].load (
                std::memory_order_relaxed);
    }

private:
    std::array<std::array<std::atomic<float>, size>, 2> channels {};
    std::atomic<std::uint64_t> written { 0 };
};
} // namespace hx
