#pragma once

#include "engine/Silence.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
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

    The audio thread pays two relaxed stores a frame and one release store a block, and in long
    silence only the release store; it never waits.
    About 512 kB, held on the heap by its owner. */
class LoudnessTap
{
public:
    static constexpr int size = 1 << 16;
    static constexpr int mask = size - 1;

    // audio thread ---------------------------------------------------------------------------
    /** Appends the block's first one or two channels (a mono block fills the left only). A channel
        of silence (positive zeros) into a ring that holds nothing else only moves the count on. */
    void push (const juce::AudioBuffer<float>& block, int numChannels) noexcept
    {
        const auto start = written.load (std::memory_order_relaxed);
        const auto numSamples = block.getNumSamples();
        const auto numWritten = std::clamp (numChannels, 0, 2);
        for (int channel = 0; channel < 2; ++channel)
        {
            auto& zeros = zerosAtEnd[static_cast<size_t> (channel)];
            if (channel >= numWritten)
            {
                // Left as it was: its slots for these frames hold what they held a ring ago.
                if (zeros < size)
                    zeros = 0;
                continue;
            }
            const auto* samples = block.getReadPointer (channel);
            const auto silent = isSilent (samples, numSamples);
            if (silent && zeros >= size)
                continue;

            auto& ring = channels[static_cast<size_t> (channel)];
            // In at most two stretches, each up to the ring's end.
            for (int done = 0; done < numSamples;)
            {
                const auto index = static_cast<int> ((start + static_cast<std::uint64_t> (done)) & mask);
                const auto stretch = std::min (numSamples - done, size - index);
                auto* slots = ring.data() + index;
                for (int i = 0; i < stretch; ++i)
                    slots[i].store (samples[done + i], std::memory_order_relaxed);
                done += stretch;
            }
            zeros = silent ? std::min (zeros + numSamples, size) : 0;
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
    /** Audio thread: how many of each ring's newest frames are known to be positive zeros, up to size. */
    std::array<int, 2> zerosAtEnd { size, size };
};
} // namespace hx
