#include "Commands.h"

#include <juce_events/juce_events.h>

#include <iostream>

int main (int argc, char* argv[])
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    juce::String error;
    const auto options = hx::render::parseOptions (args, error);
    if (! options)
    {
        std::cerr << "halvex-render: error: " << error << std::endl;
        return 2;
    }

    // Plug-in hosting needs a message manager on this thread; only a snapshot opens a window.
    const juce::ScopedJuceInitialiser_GUI juce;
    return hx::render::runCommand (*options);
}
