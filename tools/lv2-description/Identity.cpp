#include "Identity.h"

#include <regex>

namespace hx::lv2
{
namespace
{
    /** Replaces the one line matching `pattern`; false when there is none or more than one. */
    bool replaceLine (std::vector<std::string>& lines, const std::regex& pattern, const std::string& replacement)
    {
        int found = 0;
        for (auto& line : lines)
            if (std::regex_match (line, pattern))
            {
                line = replacement;
                ++found;
            }
        return found == 1;
    }
} // namespace

bool declareIdentity (std::vector<std::string>& lines,
                      const std::string& version,
                      const std::vector<std::string>& classes,
                      std::string& error)
{
    std::smatch parts;
    if (! std::regex_match (version, parts, std::regex (R"(([0-9]+)\.([0-9]+)\.([0-9]+))")))
    {
        error = "the version '" + version + "' is not MAJOR.MINOR.MICRO";
        return false;
    }

    std::string types = "\ta lv2:Plugin";
    for (const auto& name : classes)
        types += " , lv2:" + name;
    types += " ;";

    // The plug-in's own type line is the only one naming lv2:Plugin; a rerun finds it with the classes.
    const bool written =
        replaceLine (lines, std::regex (R"(^\ta lv2:Plugin( , lv2:[A-Za-z]+)* ;$)"), types) &&
        replaceLine (lines, std::regex (R"(^\tlv2:minorVersion [0-9]+ ;$)"), "\tlv2:minorVersion " + parts[2].str() + " ;") &&
        replaceLine (lines, std::regex (R"(^\tlv2:microVersion [0-9]+ ;$)"), "\tlv2:microVersion " + parts[3].str() + " ;") &&
        replaceLine (lines, std::regex (R"(^\t\tdoap:revision "[^"]*" ;$)"), "\t\tdoap:revision \"" + version + "\" ;");
    if (! written)
        error = "the plug-in's type, version or revision line is missing or not unique";
    return written;
}
} // namespace hx::lv2
