#pragma once

#include <bit>
#include <cstdint>

namespace hx
{
/** True when no sample is an infinity or a NaN: a scan that vectorises, so that the common case costs
    a pass of bit tests rather than a branch per sample. */
inline bool allFinite (const float* samples, int numSamples) noexcept
{
    constexpr std::uint32_t exponent = 0x7f800000u;
    std::uint32_t nonFinite = 0;
    for (int i = 0; i < numSamples; ++i)
        nonFinite |= (std::bit_cast<std::uint32_t> (samples[i]) & exponent) == exponent ? 1u : 0u;
    return nonFinite == 0;
}
} // namespace hx
