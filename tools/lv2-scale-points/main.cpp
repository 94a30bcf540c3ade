// Rewrites the scale points of an LV2 bundle's dsp.ttl as plain values.
//
// JUCE 7.0.5's LV2 wrapper declares each parameter's range in plain units (a model choice runs from
// 0 to 8) but writes its scale points as normalised values (0, 0.125 ... 1), so an LV2 host labels
// and sets choices wrongly: "Glass" would sit at 0.125, which the plug-in reads as "Silk". Every
// parameter with scale points here is a choice or a switch, whose k-th point is the plain value
// minimum + k; anything else stops the build rather than write a wrong file.

#include <cmath>
#include <fstream>
#include <iostream>
#include <regex>
#include <sstream>
#include <string>

namespace
{
int fail (const std::string& message)
{
    std::cerr << "lv2-scale-points: " << message << std::endl;
    return 1;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
        return fail ("usage: lv2-scale-points DSP.ttl");

    std::ifstream in (argv[1]);
    if (! in)
        return fail (std::string ("cannot read ") + argv[1]);

    const std::regex minimum (R"(^\tlv2:minimum (-?[0-9.e+-]+) ;$)");
    const std::regex maximum (R"(^\tlv2:maximum (-?[0-9.e+-]+)\s*;?$)");
    const std::regex value (R"(^\t\trdf:value (-?[0-9.e+-]+) ;$)");

    std::ostringstream out;
    double lowest = 0.0, highest = 0.0;
    int point = 0;
    std::string line;
    std::smatch match;
    while (std::getline (in, line))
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
            const auto isNormalised = std::abs (written * steps - point) <= 1e-3 * std::max (1.0, steps);
            // A description mended before (a rerun without JUCE's helper) already holds plain values.
            if (lowest != std::floor (lowest) || plain > highest || ! (isNormalised || written == plain))
                return fail ("unexpected scale point " + match[1].str() + " in a range " + std::to_string (lowest) +
                             ".." + std::to_string (highest));
            line = "\t\trdf:value " + std::to_string (static_cast<long> (plain)) + " ;";
            ++point;
        }
        out << line << '\n';
    }
    in.close();

    std::ofstream rewritten (argv[1], std::ios::trunc);
    rewritten << out.str();
    return rewritten ? 0 : fail (std::string ("cannot write ") + argv[1]);
}
