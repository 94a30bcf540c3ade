#include "LevelFollower.h"

#include "engine/FastMath.h"

#include <juce_core/juce_core.h>

namespace hx
{
void LevelFollower::setSampleRate (double sampleRate)
{
    constexpr double averagingSeconds = 0.3;
    constexpr double dcCutoffHz = 20.0;
    smoothing = std::exp (-1.0 / (averagingSeconds * sampleRate));
    dcCoeff = 1.0 - juce::MathConstants<double>::twoPi * dcCutoffHz / sampleRate;
}

double LevelFollower::crestDb() const
{
    // Per block: the fast logarithm, within 2e-11 dB of the library's (FastMath.h).
    return 20.0 * fastLog10 (std::max (peak, 1e-12)) - 10.0 * fastLog10 (std::max (meanSquare, 1e-24));
}
} // namespace hx
