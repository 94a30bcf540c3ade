#include "HalvexAudioProcessor.h"

bool HalvexAudioProcessor::refreshAutoGainTrim()
{
    return false;
}
