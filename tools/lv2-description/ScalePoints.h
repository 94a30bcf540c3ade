#pragma once

#include <string>
#include <vector>

namespace hx::lv2
{
/** Rewrites the scale points of the description's lines as plain values.

    JUCE 7.0.5's LV2 wrapper declares each parameter's range in plain units (a model choice runs from
    0 to 8) but writes its scale points as normalised values (0, 0.125 ... 1), so an LV2 host labels
    and sets choices wrongly: "Glass" would sit at 0.125, which the plug-in reads as "Silk". Every
    parameter with scale points here is a choice or a switch, whose k-th point is the plain value
    minimum + k. Returns false with a message on anything else, rather than write a wrong file. */
bool mendScalePoints (std::vector<std::string>& lines, std::string& error);
} // namespace hx::lv2
