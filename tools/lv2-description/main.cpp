// Mends an LV2 bundle's dsp.ttl after JUCE's helper has written it: the scale points in plain units
// (ScalePoints.h), the plug-in's classes and its version (Identity.h).
//
//     lv2-description DSP.ttl VERSION [CLASS ...]

#include "Identity.h"
#include "ScalePoints.h"

#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace
{
int fail (const std::string& message)
{
    std::cerr << "lv2-description: " << message << std::endl;
    return 1;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 3)
        return fail ("usage: lv2-description DSP.ttl VERSION [CLASS ...]");

    std::ifstream in (argv[1]);
    if (! in)
        return fail (std::string ("cannot read ") + argv[1]);
    std::vector<std::string> lines;
    for (std::string line; std::getline (in, line);)
        lines.push_back (line);
    in.close();

    std::string error;
    if (! hx::lv2::mendScalePoints (lines, error) ||
        ! hx::lv2::declareIdentity (lines, argv[2], std::vector<std::string> (argv + 3, argv + argc), error))
        return fail (error);

    std::ofstream rewritten (argv[1], std::ios::trunc);
    for (const auto& line : lines)
        rewritten << line << '\n';
    return rewritten ? 0 : fail (std::string ("cannot write ") + argv[1]);
}
