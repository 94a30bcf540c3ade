/*
 * Polls on a TimeSliceThread shared by every instance. Each slice calls poll, which holds pollLock
 * while it does three things. It prepares both meters again when the format changed or a reset was
 * asked for. It drains each tap's new frames, chunk by chunk through scratch, into that tap's
 * meter. It then stores the figures for readers. A per-tap frame position carries over from one
 * poll to the next.
 */
#include "LoudnessReadout.h"

namespace hx
{
namespace
{
    // Returned from useTimeSlice as the wait before the thread calls again.
    constexpr int millisecondsBetweenPolls = 100;
    // scratch is built 2 by this size, and measure never copies more than this per chunk.
    constexpr int framesPerChunk = 4096;

    // Relaxed stores: a reader may see figures from two different polls.
    void publish (const LoudnessMeter& meter, LoudnessReadout::Figures& figures)
    {
        figures.momentaryLufs.store (static_cast<float> (meter.momentaryLufs()), std::memory_order_relaxed);
        figures.shortTermLufs.store (static_cast<float> (meter.shortTermLufs()), std::memory_order_relaxed);
        figures.integratedLufs.store (static_cast<float> (meter.integratedLufs()), std::memory_order_relaxed);
        figures.truePeakDb.store (static_cast<float> (meter.truePeakDb()), std::memory_order_relaxed);
    }
} // namespace

LoudnessReadout::LoudnessReadout() : scratch (2, framesPerChunk)
{
    // Polling starts at once, but poll returns early until setFormat gives a positive rate.
    thread->addTimeSliceClient (this);
}

LoudnessReadout::~LoudnessReadout()
{
    // Waits for a poll in progress on the shared thread.
    thread->removeTimeSliceClient (this);
}

int LoudnessReadout::useTimeSlice()
{
    poll();
    return millisecondsBetweenPolls;
}

void LoudnessReadout::setFormat (double sampleRate, int numChannels) noexcept
{
    requestedChannels.store (std::clamp (numChannels, 1, 2), std::memory_order_relaxed);
    requestedRate.store (sampleRate, std::memory_order_relaxed);
}

void LoudnessReadout::poll()
{
    const juce::ScopedLock lock (pollLock);
    const auto rate = requestedRate.load (std::memory_order_relaxed);
    const auto channels = requestedChannels.load (std::memory_order_relaxed);
    if (rate <= 0.0)
        return;

    // Both meters are always prepared together, so the output meter's format stands for both. Its
    // rate starts at zero, so the first poll at a real rate counts as a change.
    const auto formatChanged = rate != outputMeter.sampleRate() || channels != outputMeter.numChannels();
    if (formatChanged || resetRequested.exchange (false, std::memory_order_relaxed))
    {
        inputMeter.prepare (rate, channels);
        outputMeter.prepare (rate, channels);
        // Only what comes after a change of format belongs to the new one.
        if (formatChanged)
        {
            nextInputFrame = inputTap.framesWritten();
            nextOutputFrame = outputTap.framesWritten();
        }
    }

    measure (inputTap, inputMeter, nextInputFrame);
    measure (outputTap, outputMeter, nextOutputFrame);
    publish (inputMeter, input);
    publish (outputMeter, output);
}

void LoudnessReadout::measure (const LoudnessTap& tap, LoudnessMeter& meter, std::uint64_t& nextFrame)
{
    const auto written = tap.framesWritten();
    // Frames already overwritten are skipped: the meter takes the most recent ring's worth.
    nextFrame = std::max (nextFrame, written > LoudnessTap::size ? written - LoudnessTap::size : 0);

    while (nextFrame < written)
    {
        // Capped to fit scratch: 10000 new frames go as 4096, 4096 and 1808.
        const auto count = static_cast<int> (std::min<std::uint64_t> (framesPerChunk, written - nextFrame));
        for (int channel = 0; channel < meter.numChannels(); ++channel)
            tap.copy (channel, nextFrame, count, scratch.getWritePointer (channel));

        // The writer may have lapped the chunk while it was copied: then it is not measured.
        if (tap.framesWritten() - nextFrame <= static_cast<std::uint64_t> (LoudnessTap::size))
            meter.add (scratch.getArrayOfReadPointers(), count);
        // Advances even for a dropped chunk, so those frames are never retried.
        nextFrame += static_cast<std::uint64_t> (count);
    }
}
} // namespace hx
