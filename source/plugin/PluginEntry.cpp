#include "HalvexAudioProcessor.h"

// The one symbol every plug-in format's wrapper asks for.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new HalvexAudioProcessor();
}
