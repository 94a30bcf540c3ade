#pragma once

#include <array>
#include <cmath>

namespace hx::bench
{
/** The source peaks a preset can be dialled against, in dBFS: the steps of the preset bar's DESIGN
    readout and the cells of the save dialog's level strip. */
inline constexpr std::array<float, 8> kLevels { -3.0f, -6.0f, -7.0f, -8.0f, -10.0f, -12.0f, -14.0f, -18.0f };

/** The index of the first level within 0.01 dB of the peak, or -1 when the peak is none of them. */
inline int designLevelIndex (float designPeakDb)
{
    for (size_t i = 0; i < kLevels.size(); ++i)
        if (std::abs (kLevels[i] - designPeakDb) <= 0.01f)
            return static_cast<int> (i);
    return -1;
}
} // namespace hx::bench
