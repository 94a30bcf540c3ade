#include "OutputMeter.h"

#include "engine/FastMath.h"

#include <algorithm>
#include <cmath>

namespace hx
{
namespace
{
    constexpr double peakDecay = 0.99997;
    constexpr double leak = 0.99999;       // counts and maxima forget with a time constant of 100000 samples
    constexpr double loudRelax = 2e-6;     // how fast the loudness extremes drift back to the current level
    constexpr double hotThreshold = 0.891; // about -1 dB below the ceiling

    double amplitudeDb (double x)
    {
        return 20.0 * std::log10 (std::max (x, 1e-12));
    }
    double powerDb (double p)
    {
        return 10.0 * std::log10 (std::max (p, 1e-24));
    }
} // namespace

void OutputMeter::prepare (double sampleRate)
{
    *this = {};
    coefFast = std::exp (-1.0 / (0.02 * sampleRate));
    coefSlow = std::exp (-1.0 / (3.0 * sampleRate));
}

void OutputMeter::push (float sample, double ceiling) noexcept
{
    // A non-finite sample would stick in the running values for good; it counts as silence.
    const double x = std::isfinite (sample) ? sample : 0.0;
    const auto magnitude = std::abs (x);
    peak = std::max (magnitude, peakDecay * peak);
    msFast = (1.0 - coefFast) * x * x + coefFast * msFast;
    msSlow = (1.0 - coefSlow) * x * x + coefSlow * msSlow;

    if (msSlow > 1e-12)
    {
        const auto level = 10.0 * fastLog10 (msSlow); // per sample: within 1e-11 dB (FastMath.h)
        if (! loudInit)
        {
            loudInit = true;
            loudHigh = loudLow = level;
        }
        else
        {
            loudHigh = level > loudHigh ? level : loudHigh + loudRelax * (level - loudHigh);
            loudLow = level < loudLow ? level : loudLow + loudRelax * (level - loudLow);
        }
    }

    hotCount = leak * hotCount + (magnitude > hotThreshold * ceiling ? 1.0 : 0.0);
    totalCount = leak * totalCount + 1.0;

    if (magnitude > ceiling)
    {
        maxOverDb = std::max (maxOverDb, amplitudeDb (magnitude) - amplitudeDb (ceiling));
        ++run;
        maxRun = std::max (maxRun, static_cast<double> (run));
    }
    else
    {
        run = 0;
        maxOverDb *= leak;
        maxRun *= leak;
    }
}

OutputMeter::Figures OutputMeter::figures() const noexcept
{
    if (! (peak > 1e-5 && msFast > 1e-14))
        return {};

    const auto peakDb = 20.0 * std::log10 (std::max (peak, 1e-9));
    Figures f;
    f.shortCrestDb = static_cast<float> (peakDb - powerDb (msFast));
    f.longCrestDb = static_cast<float> (peakDb - powerDb (msSlow));
    f.rangeDb = loudInit ? static_cast<float> (std::max (loudHigh - loudLow, 0.0)) : 0.0f;
    f.hotPercent = totalCount > 0.0 ? static_cast<float> (100.0 * hotCount / totalCount) : 0.0f;
    return f;
}
} // namespace hx
