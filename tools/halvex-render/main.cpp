#include "Commands.h"
#include "Console.h"

#include <juce_events/juce_events.h>

#include <clocale>

int main (int argc, char* argv[])
{
    // Case folding (preset names) follows Unicode only in a UTF-8 character locale; the "C" locale a
    // script runs in folds ASCII alone. Numbers keep the "C" locale's format.
    std::setlocale (LC_CTYPE, "C.UTF-8");

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    juce::String error;
    const auto options = hx::render::parseOptions (args, error);
    if (! options)
    {
        hx::render::fail (error);
        return 2;
    }

    // Plug-in hosting needs a message manager on this thread; only a snapshot opens a window.
    const juce::ScopedJuceInitialiser_GUI juce;
    return hx::render::runCommand (*options);
}
