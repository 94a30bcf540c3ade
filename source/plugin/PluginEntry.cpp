#include "editor/HalvexAudioProcessorEditor.h"

// The one symbol every plug-in format's wrapper asks for: the processor with the bench as its editor.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new HalvexAudioProcessor ([] (HalvexAudioProcessor& processor) -> juce::AudioProcessorEditor*
                                     { return new HalvexAudioProcessorEditor (processor); });
}
