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
    windowLarge (static_cast<size_t> (largeSize)), windowSmall (static_cast<size_t> (smallSize)),
    input (static_cast<size_t> (largeSize)), magsLarge (static_cast<size_t> (largeSize / 2 + 1)),
    magsSmall (static_cast<size_t> (smallSize / 2 + 1)), ringCopy (static_cast<size_t> (ProbeRing::size))
{
    // Hann, symmetric: 0.5 - 0.5 cos (2 pi i / (N - 1)), as JUCE's windowing function makes it.
    for (auto* window : { &windowLarge, &windowSmall })
    {
        const auto last = static_cast<double> (window->size() - 1);
        for (size_t i = 0; i < window->size(); ++i)
            (*window)[i] = static_cast<float> (0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * i / last));
    }

    const auto decades = std::log10 (highestHz / lowestHz);
    for (int i = 0; i < numPoints; ++i)
        pointHz[static_cast<size_t> (i)] = lowestHz * std::pow (10.0, decades * i / (numPoints - 1));

    for (int i = 0; i < numPoints; ++i)
    {
        const auto point = static_cast<size_t> (i);
        const auto centre = pointHz[point];
        pointLoHz[point] = i > 0 ? std::sqrt (pointHz[point - 1] * centre) : centre;
        pointHiHz[point] = i < numPoints - 1 ? std::sqrt (centre * pointHz[point + 1]) : centre;
        pointBlend[point] = smoothstep (std::log (centre / blendLowHz) / std::log (blendHighHz / blendLowHz));
        pointTiltDb[point] = tiltDbPerOctave * std::log2 (centre / tiltPivotHz);
    }

    reset();
}

void Spectrum::reset() noexcept
{
    pointDb.fill (floorDb);
}

void Spectrum::analyse (const float* ring,
                        int ringSize,
                        int writeIndex,
                        RealFft& fft,
                        const std::vector<float>& window,
                        std::vector<float>& magnitudes) noexcept
{
    const auto size = fft.getSize();
    auto* buffer = input.data();

    // The newest samples, oldest first and ending at the last transform slot; a ring shorter than the
    // transform leaves its older part silent. The first index is reduced modulo the ring size in 64
    // bits, which is the usual "& (size - 1)" for a power of two and stays in range for any other size
    // or an out-of-range write index; the rest follow it, wrapping at most once.
    const auto available = ring != nullptr && ringSize > 0 ? std::min (size, ringSize) : 0;
    const auto silent = size - available;
    std::fill (buffer, buffer + silent, 0.0f);
    if (available > 0)
    {
        const auto first = static_cast<std::int64_t> (writeIndex) - available;
        const auto start = static_cast<int> (((first % ringSize) + ringSize) % ringSize);
        const auto beforeWrap = std::min (available, ringSize - start);
        const auto copy = [&] (int from, int to, int count)
        {
            for (int i = 0; i < count; ++i)
            {
                const auto sample = ring[from + i];
                buffer[to + i] = (std::isfinite (sample) ? sample : 0.0f) * window[static_cast<size_t> (to + i)];
            }
        };
        copy (start, silent, beforeWrap);
        copy (0, silent + beforeWrap, available - beforeWrap);
    }

    fft.magnitudes (buffer, magnitudes.data());
}

void Spectrum::push (const float* ring, int ringSize, int writeIndex, double sampleRate, double dtSeconds) noexcept
{
    const auto dt = clampedTick (dtSeconds);
    const auto rise = 1.0 - std::exp (-dt / riseSeconds);
    const auto fallDb = fallDbPerSecond * dt;

    analyse (ring, ringSize, writeIndex, fftLarge, windowLarge, magsLarge);
    analyse (ring, ringSize, writeIndex, fftSmall, windowSmall, magsSmall);

    const auto rate = std::isfinite (sampleRate) && sampleRate > 0.0 ? sampleRate : fallbackRate;
    const auto binLarge = rate / largeSize;
    const auto binSmall = rate / smallSize;

    for (int i = 0; i < numPoints; ++i)
    {
        const auto point = static_cast<size_t> (i);
        const auto centre = pointHz[point];
        const auto lo = pointLoHz[point];
        const auto hi = pointHiHz[point];

        const auto s = pointBlend[point];
        const auto large = gather (magsLarge.data(), largeSize, lo, hi, centre, binLarge);
        const auto small = gather (magsSmall.data(), smallSize, lo, hi, centre, binSmall);
        const auto value = s * small + (1.0 - s) * large;

        auto level = value > 0.0 ? std::clamp (20.0 * std::log10 (value), double (floorDb), ceilingDb) : floorDb;
        level += pointTiltDb[point];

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
