#pragma once

#include <string>
#include <vector>

namespace hx::lv2
{
/** Declares the plug-in's LV2 classes and its version in the description's lines.

    JUCE 7.0.5's LV2 wrapper calls every effect a bare lv2:Plugin, so hosts file it under no
    category; `classes` (names in the lv2 namespace, such as "DynamicsPlugin") are added beside it.
    The version "MAJOR.MINOR.MICRO" is written as LV2 states it (lv2:minorVersion, lv2:microVersion;
    the major version lives in the URI) and as the release's revision, so the description always
    carries the version the project builds. Returns false with a message when a line it rewrites is
    missing: JUCE's helper then writes a description this step does not know. */
bool declareIdentity (std::vector<std::string>& lines,
                      const std::string& version,
                      const std::vector<std::string>& classes,
                      std::string& error);
} // namespace hx::lv2
