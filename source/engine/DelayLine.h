#pragma once

#include <cstddef>
#include <vector>

namespace hx
{
/** A fixed-size float ring that delays a signal by a whole number of samples. Sized on the message
    thread (setSize allocates); step, clear and setDelay never allocate. */
class DelayLine
{
public:
    /** Allocates `size` slots (at least 1), zeroes them and sets the delay to 0. */
    void setSize (int size);

    /** Delays longer than the line can hold are clamped to size - 1. */
    void setDelay (int samples) noexcept;

    int getDelay() const noexcept { return delay; }
    int getSize() const noexcept { return static_cast<int> (buffer.size()); }

    /** Zeroes the contents and returns the write position to the start; the delay stays. */
    void clear() noexcept;

    /** Writes one sample and returns the one written `delay` steps ago (the input itself at delay 0). */
    float step (float input) noexcept
    {
        buffer[static_cast<std::size_t> (write)] = input;
        auto read = write - delay;
        if (read < 0)
            read += static_cast<int> (buffer.size());
        const auto output = buffer[static_cast<std::size_t> (read)];
        if (++write == static_cast<int> (buffer.size()))
            write = 0;
        return output;
    }

    /** step over `count` samples in place, in stretches that neither end of the line wraps within. */
    void process (float* samples, int count) noexcept;

    /** True when every slot holds a positive zero: fed silence, the line gives silence. */
    bool holdsSilence() const noexcept;

    /** What process over `count` zeros does to a line that holds silence: only the position moves. */
    void passSilence (int count) noexcept;

private:
    std::vector<float> buffer = std::vector<float> (1, 0.0f);
    int write = 0;
    int delay = 0;
};
} // namespace hx
