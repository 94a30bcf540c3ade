#include "DelayLine.h"

#include "Silence.h"

#include <algorithm>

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
        if (read < 0)
            read += size;
        const auto stretch = std::min ({ count - done, size - write, size - read });
        // Written before read, as step does: a delay shorter than the stretch reads what it wrote.
        for (int i = 0; i < stretch; ++i)
        {
            line[write + i] = samples[done + i];
            samples[done + i] = line[read + i];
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
