/*
 * Measures a buffer's peak in dB and its crest factor with all channels pooled; silence or an
 * empty buffer keeps the defaults.
 */
#include "SignalStats.h"

#include <cmath>

namespace hx::render
{
SignalStats measure (const juce::AudioBuffer<float>& audio)
{
    double peak = 0.0, sumOfSquares = 0.0;
    const auto count = static_cast<double> (audio.getNumChannels()) * audio.getNumSamples();

    for (int channel = 0; channel < audio.getNumChannels(); ++channel)
        for (int i = 0; i < audio.getNumSamples(); ++i)
        {
            const double x = audio.getSample (channel, i);
            peak = std::max (peak, std::abs (x));
            sumOfSquares += x * x;
        }

    SignalStats stats;
    if (peak > 0.0 && count > 0.0)
    {
        stats.peakDb = 20.0 * std::log10 (peak);
        // For a full-scale sine the peak of 1 gives 0 dB and the mean square of 0.5 gives -3.01
        // dB, so the crest is 3.01 dB.
        stats.crestDb = stats.peakDb - 10.0 * std::log10 (sumOfSquares / count);
    }
    return stats;
}
} // namespace hx::render
