#include "Spectrum.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace hx
{
namespace
{
    constexpr double fallbackRate = 48000.0;

    // Ticks are clamped so that a stalled timer cannot jump the trace, nor a burst of ticks freeze it.
    constexpr double shortestTickSeconds = 0.001;
    constexpr double longestTickSeconds = 0.25;

    // A fast rise so transients show, and a meter-like fall so the trace stays readable.
    constexpr double riseSeconds = 0.028;
    constexpr double fallDbPerSecond = 26.0;

    // Below this the large transform alone, above the other edge the small one alone.
    constexpr double blendLowHz = 300.0;
    constexpr double blendHighHz = 1000.0;

    // Programme material falls by about 4.5 dB per octave on average; the tilt draws it level,
    // pivoting at 1 kHz so a tone there reads its own level.
    constexpr double tiltDbPerOctave = 4.5;
    constexpr double tiltPivotHz = 1000.0;

    // A level from an absurd but finite window (float samples near their maximum) can overflow the
    // transform to infinity, which a falling trace could never come down from. 200 dB is a sample of
    // 1e10, far beyond anything real.
    constexpr double ceilingDb = 200.0;

    double clampedTick (double dtSeconds)
    {
        if (! (dtSeconds >= shortestTickSeconds)) // also catches NaN
            return shortestTickSeconds;
        return std::min (dtSeconds, longestTickSeconds);
    }

    double smoothstep (double t)
    {
        t = std::clamp (t, 0.0, 1.0);
        return t * t * (3.0 - 2.0 * t);
    }
} // namespace

Spectrum::Spectrum() :
    windowLarge (static_cast<size_t> (largeSize), juce::dsp::WindowingFunction<float>::hann, false),
    windowSmall (static_cast<size_t> (smallSize), juce::dsp::WindowingFunction<float>::hann, false),
    bufLarge (2 * static_cast<size_t> (largeSize)), bufSmall (2 * static_cast<size_t> (smallSize)),
    ringCopy (static_cast<size_t> (ProbeRing::size))
{
    const auto decades = std::log10 (highestHz / lowestHz);
    for (int i = 0; i < numPoints; ++i)
        pointHz[static_cast<size_t> (i)] = lowestHz * std::pow (10.0, decades * i / (numPoints - 1));

    reset();
}

void Spectrum::reset() noexcept
{
    pointDb.fill (floorDb);
}

void Spectrum::analyse (const float* ring,
                        int ringSize,
                        int writeIndex,
                        juce::dsp::FFT& fft,
                        juce::dsp::WindowingFunction<float>& window,
                        std::vector<float>& buffer) noexcept
{
    const auto size = fft.getSize();
    std::fill (buffer.begin(), buffer.end(), 0.0f);

    // The newest samples, oldest first and ending at the last transform slot; a ring shorter than the
    // transform leaves its older part silent. The index is reduced modulo the ring size in 64 bits,
    // which is the usual "& (size - 1)" for a power of two and stays in range for any other size or
    // an out-of-range write index.
    const auto available = ring != nullptr && ringSize > 0 ? std::min (size, ringSize) : 0;
    for (int i = 0; i < available; ++i)
    {
        const auto position = static_cast<std::int64_t> (writeIndex) - available + i;
        const auto index = ((position % ringSize) + ringSize) % ringSize;
        const auto sample = ring[index];
        buffer[static_cast<size_t> (size - available + i)] = std::isfinite (sample) ? sample : 0.0f;
    }

    window.multiplyWithWindowingTable (buffer.data(), static_cast<size_t> (size));
    fft.performFrequencyOnlyForwardTransform (buffer.data(), true);
}

void Spectrum::push (const float* ring, int ringSize, int writeIndex, double sampleRate, double dtSeconds) noexcept
{
    const auto dt = clampedTick (dtSeconds);
    const auto rise = 1.0 - std::exp (-dt / riseSeconds);
    const auto fallDb = fallDbPerSecond * dt;

    analyse (ring, ringSize, writeIndex, fftLarge, windowLarge, bufLarge);
    analyse (ring, ringSize, writeIndex, fftSmall, windowSmall, bufSmall);

    const auto rate = std::isfinite (sampleRate) && sampleRate > 0.0 ? sampleRate : fallbackRate;
    const auto binLarge = rate / largeSize;
    const auto binSmall = rate / smallSize;

    for (int i = 0; i < numPoints; ++i)
    {
        const auto point = static_cast<size_t> (i);
        const auto centre = pointHz[point];
        const auto lo = i > 0 ? std::sqrt (pointHz[point - 1] * centre) : centre;
        const auto hi = i < numPoints - 1 ? std::sqrt (centre * pointHz[point + 1]) : centre;

        const auto large = gather (bufLarge.data(), largeSize, lo, hi, centre, binLarge);
        const auto small = gather (bufSmall.data(), smallSize, lo, hi, centre, binSmall);
        const auto s = smoothstep (std::log (centre / blendLowHz) / std::log (blendHighHz / blendLowHz));
        const auto value = s * small + (1.0 - s) * large;

        auto level = value > 0.0 ? std::clamp (20.0 * std::log10 (value), double (floorDb), ceilingDb) : floorDb;
        level += tiltDbPerOctave * std::log2 (centre / tiltPivotHz);

        double smoothed = pointDb[point];
        if (level > smoothed)
            smoothed += (level - smoothed) * rise;
        else
            smoothed = std::max (smoothed - fallDb, level);
        pointDb[point] = static_cast<float> (smoothed);
    }
}

void Spectrum::push (const ProbeRing& ring, double sampleRate, double dtSeconds) noexcept
{
    ring.copyLatest (ringCopy.data());
    push (ringCopy.data(), ProbeRing::size, 0, sampleRate, dtSeconds);
}

double Spectrum::gather (const float* magnitudes,
                         int fftSize,
                         double loHz,
                         double hiHz,
                         double centreHz,
                         double binHz) noexcept
{
    // Bin positions become integer indices below; a NaN or infinite frequency must not get there.
    const auto isSane = [] (double hz) { return std::isfinite (hz) && hz >= 0.0; };
    if (magnitudes == nullptr || fftSize < 4 || binHz == 0.0 || ! isSane (binHz) || ! isSane (loHz) ||
        ! isSane (hiHz) || ! isSane (centreHz))
        return 0.0;

    // Bin 0 (DC) is never read, nor the Nyquist bin.
    const auto lastBin = fftSize / 2 - 1;
    double value = 0.0;

    if (hiHz / binHz - loHz / binHz < 1.0)
    {
        const auto position = std::clamp (centreHz / binHz, 1.0, double (lastBin));
        const auto k = static_cast<int> (position);
        const auto fraction = position - k;
        value = magnitudes[k] * (1.0 - fraction) + magnitudes[std::min (k + 1, lastBin)] * fraction;
    }
    else
    {
        // Clamped as doubles first, so a band far outside the transform never overflows an int.
        const auto kLo = static_cast<int> (std::clamp (std::ceil (loHz / binHz), 1.0, double (lastBin)));
        const auto kHi = static_cast<int> (std::clamp (std::floor (hiHz / binHz), 1.0, double (lastBin)));
        for (int k = kLo; k <= kHi; ++k)
            value = std::max (value, double (magnitudes[k]));
    }

    return value * 4.0 / fftSize;
}
} // namespace hx
