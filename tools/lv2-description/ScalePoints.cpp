/*
 * Walks the lines once, keeping the latest lv2:minimum and lv2:maximum seen and counting the
 * rdf:value lines since the last "lv2:scalePoint [" line. Each such value is rewritten as minimum
 * plus that count.
 */
#include "ScalePoints.h"

#include <algorithm>
#include <cmath>
#include <regex>

namespace hx::lv2
{
bool mendScalePoints (std::vector<std::string>& lines, std::string& error)
{
    const std::regex minimum (R"(^\tlv2:minimum (-?[0-9.e+-]+) ;$)");
    const std::regex maximum (R"(^\tlv2:maximum (-?[0-9.e+-]+)\s*;?$)");
    const std::regex value (R"(^\t\trdf:value (-?[0-9.e+-]+) ;$)");

    double lowest = 0.0, highest = 0.0;
    int point = 0;
    std::smatch match;
    for (auto& line : lines)
    {
        if (std::regex_match (line, match, minimum))
            lowest = std::stod (match[1]);
        else if (std::regex_match (line, match, maximum))
            highest = std::stod (match[1]);
        else if (line == "\tlv2:scalePoint [")
            point = 0;
        else if (std::regex_match (line, match, value))
        {
            const auto written = std::stod (match[1]);
            const auto steps = highest - lowest;
            const auto plain = lowest + point;
            // In a range of 0..8, point 2 written as 0.25 gives 0.25 × 8 − 2 = 0, so it counts as
            // normalised and becomes 2. The tolerance grows with the range to absorb rounded
            // decimals.
            const auto isNormalised = std::abs (written * steps - point) <= 1e-3 * std::max (1.0, steps);
            // A description mended before (a rerun without JUCE's helper) already holds plain values.
            if (lowest != std::floor (lowest) || plain > highest || ! (isNormalised || written == plain))
            {
                error = "unexpected scale point " + match[1].str() + " in a range " + std::to_string (lowest) + ".." +
                        std::to_string (highest);
                return false;
            }
            line = "\t\trdf:value " + std::to_string (static_cast<long> (plain)) + " ;";
            ++point;
        }
    }
    return true;
}
} // namespace hx::lv2
