#include "CanonicalOrder.h"

#include <cstddef>

namespace hx
{
ChainConfig canonicalOrder (const std::array<float, numStations>& positions,
                            const std::array<bool, numStations>& bypassed)
{
    ChainConfig config;
    config.bypassed = bypassed;

    // Insertion sort: stable, and with "strictly greater" as the only reason to move, a NaN (for
    // which every comparison is false) neither moves nor lets anything past it.
    for (std::size_t k = 1; k < config.order.size(); ++k)
    {
        for (std::size_t place = k; place > 0; --place)
        {
            const auto current = config.order[place];
            const auto before = config.order[place - 1];
            if (! (positions[static_cast<std::size_t> (before)] > positions[static_cast<std::size_t> (current)]))
                break;
            config.order[place] = before;
            config.order[place - 1] = current;
        }
    }

    return config;
}
} // namespace hx
