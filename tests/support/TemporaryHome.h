#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>

namespace hx::test
{
/** HOME pointed at an empty folder of its own for as long as this lives, so that user preset files
    never meet the real user's or another test's. */
struct TemporaryHome
{
    TemporaryHome()
    {
        // Unique across the parallel processes ctest runs.
        home = juce::File::getSpecialLocation (juce::File::tempDirectory)
                   .getChildFile ("hx-presets-" + juce::Uuid().toString());
        home.createDirectory();
        if (const auto* previous = std::getenv ("HOME"))
            previousHome = previous;
        setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    }

    ~TemporaryHome()
    {
        setenv ("HOME", previousHome.toRawUTF8(), 1);
        home.deleteRecursively();
    }

    juce::File home;
    juce::String previousHome;

    JUCE_DECLARE_NON_COPYABLE (TemporaryHome)
};
} // namespace hx::test
