#include "LookaheadLimiter.h"

#include "FastMath.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace hx
{
namespace
{
    constexpr int maxBoxes = 4;
    constexpr double ln9 = 2.1972245773362196; // a 10 % to 90 % step response takes the set time
    constexpr double tiny = 1e-30;             // recursive states below this become exact zeros

    // "Auto": light limiting recovers quickly, sustained limiting slowly, judged by the average
    // reduction; from this much average reduction on the release is fully slow.
    constexpr double autoFastSeconds = 0.040;
    constexpr double autoSlowSeconds = 0.900;
    constexpr double autoEnvelopeSeconds = 0.25;
    constexpr double autoFullySlowDb = 6.0;
    constexpr double autoFloorGain = 1e-6; // below this the reduction reads as 120 dB
    constexpr double autoFloorDb = 120.0;
} // namespace

void LookaheadLimiter::prepare (int maxLookaheadSamples, int)
{
    maxLookahead = std::max (maxLookaheadSamples, 1);
    const auto slots = static_cast<std::size_t> (maxLookahead) + 2;
    minValues.assign (slots, 1.0f);
    minTimes.assign (slots, 0);
    for (auto& box : boxes)
        box.ring.assign (slots, 1.0f);
    // Two windows: enough to rebuild both the minimum and every box after a new set-up.
    needHistory.assign (2 * slots - 2, 1.0f);
    historyWrite = 0;

    setLookahead (maxLookahead, 2);
    reset();
}

void LookaheadLimiter::setLookahead (int lookaheadSamples, int boxesWanted) noexcept
{
    lookahead = lookaheadSamples <= 0 ? 1 : std::min (lookaheadSamples, maxLookahead);
    const auto wanted = boxesWanted <= 0 ? 1 : std::min (boxesWanted, maxBoxes);
    boxCount = std::min (lookahead, wanted);
    boxLength = lookahead / boxCount + 1;
    clearWindow();

    // The audio delay already holds up to a window of samples the new window has not seen; feeding
    // it the recent needs again (the boxes reach one window further back) rebuilds the state the new
    // settings would have reached, so those peaks are limited too.
    const auto size = needHistory.size();
    const auto replay = std::min (2 * static_cast<std::size_t> (lookahead) + 1, size);
    auto read = (historyWrite + size - replay) % size;
    auto smoothed = 1.0;
    for (std::size_t i = 0; i < replay; ++i)
    {
        smoothed = advance (needHistory[read]);
        if (++read == size)
            read = 0;
    }
    gain = static_cast<float> (autoRelease ? std::min (smoothed, autoGainState) : smoothed);
}

void LookaheadLimiter::setAutoRelease (bool isOn, double sampleRate) noexcept
{
    // The release state is not updated while "Auto" is off, so coming on it must not start from an
    // old reduction.
    if (isOn && ! autoRelease)
    {
        autoGainState = 1.0;
        autoEnvDb = 0.0;
    }
    autoRelease = isOn;
    if (sampleRate > 0.0)
    {
        autoFastCoef = std::exp (-ln9 / (autoFastSeconds * sampleRate));
        autoSlowCoef = std::exp (-ln9 / (autoSlowSeconds * sampleRate));
        autoEnvCoef = std::exp (-1.0 / (autoEnvelopeSeconds * sampleRate));
    }
}

void LookaheadLimiter::reset() noexcept
{
    clearWindow();
    autoGainState = 1.0;
    autoEnvDb = 0.0;
    std::fill (needHistory.begin(), needHistory.end(), 1.0f);
    historyWrite = 0;
}

void LookaheadLimiter::clearWindow() noexcept
{
    head = tail = 0;
    capacity = static_cast<std::size_t> (lookahead) + 2;
    counter = 0;
    gain = 1.0f;
    for (int b = 0; b < boxCount; ++b)
    {
        auto& box = boxes[static_cast<std::size_t> (b)];
        std::fill_n (box.ring.begin(), boxLength, 1.0f);
        box.sum = boxLength;
        box.position = 0;
    }
}

namespace
{
    /** The gain that brings the detector's level to the ceiling, never above unity. */
    float needFor (float detector, float ceiling) noexcept
    {
        const auto magnitude = std::abs (detector);
        auto need = 1.0f;
        if (magnitude > 0.0f && ceiling < magnitude) // false for NaN: no reduction
        {
            need = static_cast<float> (std::max (0.0, static_cast<double> (ceiling) / magnitude));
            // Rounded down, so that need × detector cannot land even one float step over the ceiling
            // (the product of two floats is exact in double).
            if (static_cast<double> (need) * magnitude > ceiling)
                need = std::nextafter (need, 0.0f);
        }
        return need;
    }
} // namespace

void LookaheadLimiter::process (float detector, float ceiling) noexcept
{
    processNeed (needFor (detector, ceiling));
}

void LookaheadLimiter::processRun (const float* detectors, float ceiling, float* gains, int count) noexcept
{
    // The loudest level first, four at a time (a NaN is passed over, as needFor passes it over): at or
    // under the ceiling, every need of the run is unity.
    using Floats = float __attribute__ ((vector_size (16)));
    Floats loudestLanes {};
    auto i = 0;
    for (; i + 4 <= count; i += 4)
    {
        Floats levels;
        std::memcpy (&levels, detectors + i, sizeof (levels));
        levels = levels < 0.0f ? -levels : levels;
        loudestLanes = levels > loudestLanes ? levels : loudestLanes;
    }
    auto loudest = 0.0f;
    for (int j = 0; j < 4; ++j)
        loudest = loudestLanes[j] > loudest ? loudestLanes[j] : loudest;
    for (; i < count; ++i)
        loudest = std::abs (detectors[i]) > loudest ? std::abs (detectors[i]) : loudest;

    if (! (ceiling < loudest))
    {
        std::fill_n (gains, count, 1.0f);
        if (holdsUnity())
        {
            advanceAtUnity (count);
            return;
        }
    }
    else
        for (int n = 0; n < count; ++n)
            gains[n] = needFor (detectors[n], ceiling);

    for (int n = 0; n < count; ++n)
    {
        processNeed (gains[n]);
        gains[n] = gain;
    }
}

bool LookaheadLimiter::holdsUnity() const noexcept
{
    // The queue rises from its head, so a head of unity means every need in it is unity (an expired
    // head below unity only makes this answer no). A box's sum is exact, and its values are at most
    // unity, so a sum equal to its length means every value in it is unity. "Auto" is left out: its
    // release recovers towards unity in steps that need not land on it.
    if (autoRelease || (head != tail && minValues[head] != 1.0f))
        return false;
    for (int b = 0; b < boxCount; ++b)
        if (boxes[static_cast<std::size_t> (b)].sum != boxLength)
            return false;
    return true;
}

void LookaheadLimiter::advanceAtUnity (int count) noexcept
{
    if (count <= 0)
        return;

    // The needs go to the history in at most a few stretches between its wraps.
    for (auto left = static_cast<std::size_t> (count); left > 0;)
    {
        const auto stretch = std::min (left, needHistory.size() - historyWrite);
        std::fill_n (needHistory.begin() + static_cast<std::ptrdiff_t> (historyWrite), stretch, 1.0f);
        historyWrite = (historyWrite + stretch) % needHistory.size();
        left -= stretch;
    }

    // Each unity need would take every earlier one off the queue: only the newest stays.
    counter += count;
    head = 0;
    minValues[0] = 1.0f;
    minTimes[0] = counter - 1;
    tail = 1;

    // Boxes full of unity stay so; only their write positions move on.
    for (int b = 0; b < boxCount; ++b)
    {
        auto& box = boxes[static_cast<std::size_t> (b)];
        box.position = static_cast<int> ((box.position + static_cast<std::int64_t> (count)) % boxLength);
    }
    gain = 1.0f; // the run's gains are its needs: unity already
}

void LookaheadLimiter::processNeed (float need) noexcept
{
    needHistory[historyWrite] = need;
    if (++historyWrite == needHistory.size())
        historyWrite = 0;

    auto smoothed = advance (need);

    if (autoRelease)
    {
        // Per sample: the fast logarithm stays within 1e-11 dB of the library's (FastMath.h).
        const auto reductionDb = smoothed > autoFloorGain ? -20.0 * fastLog10 (smoothed) : autoFloorDb;
        autoEnvDb = (1.0 - autoEnvCoef) * reductionDb + autoEnvCoef * autoEnvDb;
        if (std::abs (autoEnvDb) < tiny)
            autoEnvDb = 0.0;
        const auto slowness = std::clamp (autoEnvDb / autoFullySlowDb, 0.0, 1.0);
        const auto k = autoFastCoef + (autoSlowCoef - autoFastCoef) * slowness;
        // The gain still drops at once to the boxes' output; only the recovery is slowed.
        autoGainState = std::min (smoothed, k * autoGainState + (1.0 - k));
        smoothed = autoGainState;
    }

    // Never above unity, even should a running sum have lost exactness to an extreme need.
    gain = static_cast<float> (std::min (smoothed, 1.0));
}

double LookaheadLimiter::advance (float need) noexcept
{
    const auto next = [this] (std::size_t index) { return index + 1 == capacity ? 0 : index + 1; };
    const auto previous = [this] (std::size_t index) { return index == 0 ? capacity - 1 : index - 1; };

    // The window is the current sample and the `lookahead` before it. Expired entries leave before
    // the new one enters, so the queue holds at most lookahead + 1 of its lookahead + 2 slots and a
    // full ring is never mistaken for an empty one (head == tail).
    while (head != tail && minTimes[head] + lookahead < counter)
        head = next (head);
    while (head != tail && minValues[previous (tail)] >= need)
        tail = previous (tail);
    minValues[tail] = need;
    minTimes[tail] = counter;
    tail = next (tail);
    ++counter;

    // Each box stores what it adds, rounded to float, so the running sum subtracts exactly what it
    // added. A double holds the exact sum of up to 2^14 floats between 2^-16 and 1 (any reduction
    // short of 96 dB), so the sums do not drift and the average of values under a need stays under it.
    double smoothed = minValues[head];
    for (int b = 0; b < boxCount; ++b)
    {
        auto& box = boxes[static_cast<std::size_t> (b)];
        const auto value = static_cast<float> (smoothed);
        auto& slot = box.ring[static_cast<std::size_t> (box.position)];
        box.sum += static_cast<double> (value) - slot;
        slot = value;
        if (++box.position == boxLength)
            box.position = 0;
        smoothed = box.sum / boxLength;
    }
    return smoothed;
}
} // namespace hx
