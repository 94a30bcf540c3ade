/*
 * Derives the bench panels' design sizes from each station's knob count and from font and widget
 * heights, so their space can be reserved before any panel is laid out. A per-row rule turns knob
 * counts into rows, and mostRows takes the largest row count over the six stations.
 */
#include "PanelSizes.h"

#include "../look/Bench.h"
#include "../widgets/Fader.h"
#include "../widgets/KnobCell.h"

#include <algorithm>
#include <cmath>

namespace hx::bench::panel_sizes
{
namespace
{
    int ceilInt (float value)
    {
        return static_cast<int> (std::ceil (value));
    }

    int knobCount (int station)
    {
        return static_cast<int> (knobsFor (station).size());
    }

    /** Knobs per row on a card. */
    int cardKnobsPerRow (int knobs)
    {
        // Examples: 3 knobs give 2 per row, 7 give 3, 10 or more give 4.
        return knobs < 4 ? 2 : std::min ((knobs + 2) / 3, 4);
    }

    /** Knobs per row on the detail plate. */
    int plateKnobsPerRow (int knobs)
    {
        // Examples: 2 knobs give 2 per row, 5 give 3, 9 or more give 5.
        return knobs < 3 ? 2 : std::min ((knobs + 1) / 2, 5);
    }

    template<typename PerRow> int mostRows (PerRow perRow)
    {
        int rows = 1;
        for (int station = 0; station < 6; ++station)
        {
            const auto n = knobCount (station);
            const auto p = perRow (n);
            // Ceiling division: 7 knobs at 3 per row need 3 rows.
            rows = std::max (rows, (n + p - 1) / p);
        }
        return rows;
    }

    int faderRowHeight()
    {
        // A fader shorter than 28 pixels still gets a 28-pixel row.
        return std::max (Fader::designHeight(), 28);
    }
} // namespace

int cardKnobRows()
{
    return mostRows (cardKnobsPerRow);
}

int allSixDesignWidth()
{
    int widest = 1;
    for (int station = 0; station < 6; ++station)
        widest = std::max (widest, cardKnobsPerRow (knobCount (station)));
    return 474 * widest + 251;
}

int detailPlateDesignHeight()
{
    const auto rows = mostRows (plateKnobsPerRow);
    const auto labelHeight = ceilInt (fonts::mono (8.0f, 0.2f, true).getHeight());
    const auto titleHeight = ceilInt (fonts::display (19.0f, 80.0f).getHeight());
    // The plate takes the taller of a label-based minimum and its stacked content, then adds 40.
    return std::max (labelHeight + 243,
                     faderRowHeight() + rows * KnobCell::heightFor (80) + titleHeight + rows * 18 + 12) +
           40;
}

int footerExpandedHeight()
{
    return ceilInt (fonts::mono (8.0f, 0.2f, true).getHeight()) + KnobCell::heightFor (46) + 74;
}
} // namespace hx::bench::panel_sizes
