#include "Module.h"

#include <algorithm>
#include <cmath>

namespace hx
{
namespace
{
    /** Per limiter model: boxes at the default attack shape, share of the lookahead used, release. */
    struct LimiterModel
    {
        int boxes;
        double lookaheadShare;
        bool hasProgrammeRelease;
    };

    constexpr LimiterModel limiterModels[] {
        { 3, 1.0, false },  // "Clean": S-shaped ramp over the whole lookahead
        { 1, 1.0, false },  // "Punch": one box, a linear ramp
        { 4, 1.0, true },   // "Auto": the smoothest ramp, a release of 40 ms to 900 ms
        { 1, 0.25, false }, // "Wall": a linear ramp over a quarter of the lookahead
    };

    constexpr int defaultAttackShape = 2;
    constexpr int minAttackShape = 1, maxAttackShape = 4;
    constexpr int maxBoxes = 4;
    constexpr int emphasisRun = 256; // samples the emphasis pair takes at a time, on the stack
} // namespace

void Module::setUpLimiter (bool force) noexcept
{
    if (! force)
        return; // neither the lookahead, the model nor the attack shape changed

    const auto& model = limiterModels[std::clamp (params.model, 0, 3)];

    // At its default the attack shape keeps the model's own box count, so defaults and presets sound
    // as designed; each step either way adds or takes away one box.
    const auto attackShape = std::clamp (params.attackShape, minAttackShape, maxAttackShape);
    const auto boxes = std::clamp (model.boxes + attackShape - defaultAttackShape, 1, maxBoxes);

    const auto wantedSamples = rate * params.lookaheadMs * model.lookaheadShare * 0.001;
    const auto lookahead = wantedSamples >= 1.0
                               ? (wantedSamples < limiter.maxLookahead ? static_cast<int> (std::lround (wantedSamples))
                                                                       : limiter.maxLookahead)
                               : 1;

    // A change that leaves the window and the box count as they were (say another model with the
    // same boxes and share) keeps the running state: a set-up would only rebuild the same state.
    if (lookahead != limiter.lookahead || std::min (lookahead, boxes) != limiter.boxCount)
        limiter.setLookahead (lookahead, boxes);

    limiter.setAutoRelease (model.hasProgrammeRelease, rate);
    setLatency (limiter.lookahead);
}

void Module::resetLimiter() noexcept
{
    limiter.reset();
    for (auto& line : lookDelay)
        line.clear();
}

void Module::processLimiter (float* const* channelData, int numChannels, int numSamples) noexcept
{
    // Both emphasis routes colour only what the detector hears: equalised audio could leave the
    // ceiling behind, and the limiter's promise is its ceiling.
    const auto detectorEq = params.emphOn && params.emphScope == 0 && params.emphRoute != 0;
    const auto ceiling = static_cast<float> (ceilingGain (params.ceilingDb / 20.0));
    const auto count = std::clamp (numChannels, 0, 2);
    auto smallestGain = 1.0f;

    // In runs of samples: the emphasis pair, the detector, the gain computer and the delay each take
    // a run at a time, which costs them far less than sample by sample.
    std::array<std::array<double, emphasisRun>, 2> preRuns;
    const std::array<double*, 2> preRunData { preRuns[0].data(), preRuns[1].data() };
    const std::array<EmphasisEq*, 2> pairs { &emph[0], &emph[1] };
    std::array<float, emphasisRun> detector, gains;
    for (int start = 0; start < numSamples; start += emphasisRun)
    {
        const auto length = std::min (emphasisRun, numSamples - start);

        if (detectorEq)
        {
            for (int c = 0; c < count; ++c)
                std::copy_n (channelData[c] + start, length, preRuns[static_cast<size_t> (c)].begin());
            EmphasisEq::processPre (pairs.data(), preRunData.data(), count, length);
        }

        // One detector for both channels, so the stereo image does not move under limiting.
        std::fill_n (detector.begin(), length, 0.0f);
        for (int c = 0; c < count; ++c)
        {
            const auto* samples = channelData[c] + start;
            if (detectorEq)
            {
                const auto& preRun = preRuns[static_cast<size_t> (c)];
                for (int n = 0; n < length; ++n)
                    detector[static_cast<size_t> (n)] =
                        std::max (detector[static_cast<size_t> (n)],
                                  static_cast<float> (std::abs (preRun[static_cast<size_t> (n)])));
            }
            else
                for (int n = 0; n < length; ++n)
                    detector[static_cast<size_t> (n)] =
                        std::max (detector[static_cast<size_t> (n)], std::abs (samples[n]));
        }

        limiter.processRun (detector.data(), ceiling, gains.data(), length);
        for (int n = 0; n < length; ++n)
            smallestGain = std::min (smallestGain, gains[static_cast<size_t> (n)]);

        for (int c = 0; c < count; ++c)
        {
            auto* samples = channelData[c] + start;
            lookDelay[static_cast<size_t> (c)].process (samples, length);
            for (int n = 0; n < length; ++n)
                samples[n] *= gains[static_cast<size_t> (n)];
        }
    }

    // A block the limiter left alone reads 0 dB without a logarithm, most blocks of most programmes.
    grDb = smallestGain >= 1.0f ? 0.0f
                                : static_cast<float> (std::max (
                                      0.0, -20.0 * std::log10 (std::max (static_cast<double> (smallestGain), 1e-12))));
}
} // namespace hx
