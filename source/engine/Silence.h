#pragma once

#include <bit>
#include <cstdint>

namespace hx
{
/** Digital silence as the rack's resting test sees it: a positive zero, bit for bit. A negative zero
    counts as sound, since it can leave a different zero where a positive one would not. */
inline bool isSilent (float x) noexcept
{
    return std::bit_cast<std::uint32_t> (x) == 0;
}

inline bool isSilent (double x) noexcept
{
    return std::bit_cast<std::uint64_t> (x) == 0;
}

/** True when all numSamples samples are positive zeros; OR-ing the bits lets the loop vectorise. */
inline bool isSilent (const float* samples, int numSamples) noexcept
{
    std::uint32_t bits = 0;
    for (int i = 0; i < numSamples; ++i)
        bits |= std::bit_cast<std::uint32_t> (samples[i]);
    return bits == 0;
}
} // namespace hx
