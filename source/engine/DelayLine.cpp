#include "DelayLine.h"

#include "Silence.h"

#include <algorithm>
#include <array>

namespace hx
{
void DelayLine::setSize (int size)
{
    buffer.assign (static_cast<size_t> (std::max (size, 1)), 0.0f);
    write = 0;
    delay = 0;
}

void DelayLine::setDelay (int samples) noexcept
{
    delay = std::clamp (samples, 0, static_cast<int> (buffer.size()) - 1);
}

void DelayLine::process (float* samples, int count) noexcept
{
    const auto size = static_cast<int> (buffer.size());
    auto* line = buffer.data();
    for (int done = 0; done < count;)
    {
        auto read = write - delay;
        const auto wrapped = read < 0;
        if (wrapped)
            read += size;
        const auto stretch = std::min ({ count - done, size - write, size - read });
        auto* block = samples + done;
        if (! wrapped)
        {
            // The read end trails the write end (or meets it at delay 0): stepping through, a slot is
            // written before it is read, so the whole stretch can be written first and then read.
            std::copy_n (block, stretch, line + write);
            std::copy_n (line + read, stretch, block);
        }
        else
        {
            // The read end leads: every slot it reads within the stretch is one the stretch has yet
            // to write, so each run is read before it is written, through a copy of its input.
            constexpr int run = 256;
            std::array<float, run> input;
            for (int start = 0; start < stretch; start += run)
            {
                const auto length = std::min (run, stretch - start);
                std::copy_n (block + start, length, input.begin());
                std::copy_n (line + read + start, length, block + start);
                std::copy_n (input.begin(), length, line + write + start);
            }
        }
        done += stretch;
        write += stretch;
        if (write == size)
            write = 0;
    }
}

bool DelayLine::holdsSilence() const noexcept
{
    return isSilent (buffer.data(), static_cast<int> (buffer.size()));
}

void DelayLine::passSilence (int count) noexcept
{
    write = static_cast<int> ((write + static_cast<long long> (count)) % static_cast<long long> (buffer.size()));
}

void DelayLine::clear() noexcept
{
    std::fill (buffer.begin(), buffer.end(), 0.0f);
    write = 0;
}
} // namespace hx
