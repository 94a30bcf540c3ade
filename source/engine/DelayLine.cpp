#include "DelayLine.h"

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

void DelayLine::clear() noexcept
{
    std::fill (buffer.begin(), buffer.end(), 0.0f);
    write = 0;
}
} // namespace hx
