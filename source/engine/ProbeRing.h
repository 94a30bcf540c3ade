#pragma once

#include <algorithm>
#include <array>
#include <atomic>

namespace hx
{
/** A mono ring of the latest 16384 samples at the host rate, written by the audio thread and read
    by the editor's analyser without locks. Samples and the write index are relaxed atomics: a reader
    may see a block-old or partly updated window, which an analyser tolerates, but never a data race. */
class ProbeRing
{
public:
    static constexpr int size = 16384;
    static constexpr int mask = size - 1;

    // audio thread
    void push (float sample) noexcept
    {
        zerosAtEnd = 0;
        const auto index = write.load (std::memory_order_relaxed);
        samples[static_cast<size_t> (index)].store (sample, std::memory_order_relaxed);
        write.store ((index + 1) & mask, std::memory_order_relaxed);
    }

    /** Pushes with the write position held here and published once, when the writer goes: the same
        samples as push one at a time, without a store and a load of the position for each. One
        writer to a ring at a time, on the audio thread; a default one writes nowhere. */
    class Writer
    {
    public:
        Writer() = default;
        explicit Writer (ProbeRing& ringToWrite) noexcept { attach (ringToWrite); }
        Writer (const Writer&) = delete;
        Writer& operator= (const Writer&) = delete;
        ~Writer() { publish(); }

        void attach (ProbeRing& ringToWrite) noexcept
        {
            publish();
            ring = &ringToWrite;
            index = ringToWrite.writeIndex();
            ring->zerosAtEnd = 0; // whatever this writer pushes need not be zeros
        }

        void push (float sample) noexcept
        {
            ring->samples[static_cast<size_t> (index)].store (sample, std::memory_order_relaxed);
            index = (index + 1) & mask;
        }

    private:
        void publish() noexcept
        {
            if (ring != nullptr)
                ring->write.store (index, std::memory_order_relaxed);
        }

        ProbeRing* ring = nullptr;
        int index = 0;
    };

    /** Pushes `count` positive zeros; once the ring holds nothing else, it only moves its position on. */
    void pushSilence (int count) noexcept
    {
        if (zerosAtEnd >= size)
        {
            write.store ((writeIndex() + count) & mask, std::memory_order_relaxed);
            return;
        }
        const auto known = zerosAtEnd; // the writer forgets it
        {
            Writer writer (*this);
            for (int i = 0; i < count; ++i)
                writer.push (0.0f);
        }
        zerosAtEnd = std::min (known + count, size);
    }

    void clear() noexcept
    {
        for (auto& sample : samples)
            sample.store (0.0f, std::memory_order_relaxed);
        write.store (0, std::memory_order_relaxed);
        zerosAtEnd = size;
    }

    // any thread
    /** The next position to be written, 0..size-1. */
    int writeIndex() const noexcept { return write.load (std::memory_order_relaxed); }

    float sampleAt (int index) const noexcept
    {
        return samples[static_cast<size_t> (index & mask)].load (std::memory_order_relaxed);
    }

    /** Copies the `size` samples that end just before the write position, oldest first. */
    void copyLatest (float* destination) const noexcept
    {
        const auto start = writeIndex();
        for (int i = 0; i < size; ++i)
            destination[i] = sampleAt (start + i);
    }

private:
    std::array<std::atomic<float>, size> samples {};
    std::atomic<int> write { 0 };
    /** Audio thread: how many of the newest samples pushSilence knows to be zeros, up to size. */
    int zerosAtEnd = size;
};
} // namespace hx
