#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// Parameters, timers and plug-in hosting expect JUCE's message manager on the main thread.
int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    const juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
