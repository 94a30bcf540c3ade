#include "PolyphaseOversampler.h"

#include "Silence.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <type_traits>

namespace hx
{
namespace
{
    using Lanes = PolyphaseOversampler::Lanes;
    using Filter = PolyphaseOversampler::Filter;
    using LaneMask = int __attribute__ ((vector_size (16)));

    // JUCE's design at maximum quality: stage n's transition width (the first stage's halved) and
    // stopband, up and down.
    constexpr float transitionUp = 0.10f, transitionDown = 0.12f;
    constexpr float stopbandUpDb = -90.0f, stopbandDownDb = -75.0f, stopbandStepDb = 10.0f;

    // JUCE's fractional delay is at least this long (a Thiran allpass is poor below it), and its
    // delay line holds up to 8 samples.
    constexpr float shortestFractionalDelay = 0.618f;
    constexpr float longestDelay = 8.0f;

    // Filter states this small become exact zeros after each block, as juce::dsp snaps them.
    constexpr float snapLimit = 1.0e-8f;

    Filter designFilter (float transitionWidth, float stopbandDb)
    {
        const auto structure =
            juce::dsp::FilterDesign<float>::designIIRLowpassHalfBandPolyphaseAllpassMethod (transitionWidth,
                                                                                            stopbandDb);

        // The delayed path's first section is the one-sample delay itself, which the polyphase
        // interleaving provides; only the allpasses after it filter.
        const auto direct = structure.directPath.size();
        const auto delayed = structure.delayedPath.size() - 1;
        jassert (direct == delayed || direct == delayed + 1);
        jassert (direct <= Filter::maxSteps);

        Filter filter;
        filter.pairedSteps = delayed;
        filter.hasDirectOnlyStep = direct > delayed;
        for (int n = 0; n < direct; ++n)
        {
            const auto d = structure.directPath.getObjectPointer (n)->coefficients[0];
            const auto p = n < delayed ? structure.delayedPath.getObjectPointer (n + 1)->coefficients[0] : 0.0f;
            filter.alpha[static_cast<size_t> (n)] = Lanes { d, d, p, p };
        }
        return filter;
    }

    /** One step of a first-order allpass section, JUCE's arithmetic lane by lane. */
    inline Lanes allpass (Lanes x, Lanes alpha, Lanes& state) noexcept
    {
        const auto output = alpha * x + state;
        state = x - alpha * output;
        return output;
    }

    /** Both paths of both channels through a stage's allpass chain of `steps` paired steps and, where
        directOnly, one more on the direct path; state holds the chain's states. The counts are
        template arguments so that the states stay in registers over a loop of frames. */
    template<int steps, bool directOnly>
    [[gnu::always_inline]] inline Lanes runChain (const Filter& filter,
                                                  std::array<Lanes, Filter::maxSteps>& state,
                                                  Lanes x) noexcept
    {
        for (int n = 0; n < steps; ++n)
            x = allpass (x, filter.alpha[static_cast<size_t> (n)], state[static_cast<size_t> (n)]);
        if constexpr (directOnly)
        {
            // The delayed lanes of this step run on a zero coefficient and are dropped.
            const auto y = allpass (x, filter.alpha[static_cast<size_t> (steps)], state[static_cast<size_t> (steps)]);
            constexpr LaneMask directLanes { -1, -1, 0, 0 };
            x = std::bit_cast<Lanes> ((std::bit_cast<LaneMask> (y) & directLanes) |
                                      (std::bit_cast<LaneMask> (x) & ~directLanes));
        }
        return x;
    }

    /** work.template operator() <steps, directOnly> () for the filter's counts. */
    template<typename Work> void withChainOf (const Filter& filter, Work&& work) noexcept
    {
        const auto dispatch = [&] (auto directOnly)
        {
            constexpr bool direct = decltype (directOnly)::value;
            switch (filter.pairedSteps)
            {
                case 0:
                    work.template operator()<0, direct>();
                    break;
                case 1:
                    work.template operator()<1, direct>();
                    break;
                case 2:
                    work.template operator()<2, direct>();
                    break;
                case 3:
                    work.template operator()<3, direct>();
                    break;
                case 4:
                    work.template operator()<4, direct>();
                    break;
                case 5:
                    work.template operator()<5, direct>();
                    break;
                case 6:
                    work.template operator()<6, direct>();
                    break;
                case 7:
                    work.template operator()<7, direct>();
                    break;
                default:
                    // Eight paired steps fill the chain: the design leaves no direct-only step then.
                    if constexpr (! direct)
                        work.template operator()<Filter::maxSteps, false>();
                    break;
            }
        };
        if (filter.hasDirectOnlyStep)
            dispatch (std::true_type {});
        else
            dispatch (std::false_type {});
    }

    void snapToZero (Filter& filter) noexcept
    {
#if JUCE_INTEL
        for (auto& state : filter.state)
        {
            const auto keep = (state < -snapLimit) | (state > snapLimit);
            state = std::bit_cast<Lanes> (std::bit_cast<LaneMask> (state) & keep);
        }
#else
        juce::ignoreUnused (filter);
#endif
    }

    /** Puts back the right channel's lanes of the states, from before a mono block. */
    void keepRightLanes (Filter& filter, const std::array<Lanes, Filter::maxSteps>& before) noexcept
    {
        for (size_t n = 0; n < before.size(); ++n)
        {
            filter.state[n][1] = before[n][1];
            filter.state[n][3] = before[n][3];
        }
    }

    /** Host-rate frames of two planar channels; and the oversampled pairs of frames there. */
    struct Planar
    {
        float* left;
        float* right;

        Lanes frameTwice (int i) const noexcept { return Lanes { left[i], right[i], left[i], right[i] }; }
        Lanes framePair (int i) const noexcept
        {
            return Lanes { left[2 * i], right[2 * i], left[2 * i + 1], right[2 * i + 1] };
        }
        void setFrame (int i, Lanes frame) const noexcept
        {
            left[i] = frame[0];
            right[i] = frame[1];
        }
        void setFramePair (int i, Lanes frames) const noexcept
        {
            left[2 * i] = frames[0];
            right[2 * i] = frames[1];
            left[2 * i + 1] = frames[2];
            right[2 * i + 1] = frames[3];
        }
    };

    /** The same frames interleaved, left then right: a pair of frames is one vector. */
    struct Interleaved
    {
        float* data;

        Lanes frameTwice (int i) const noexcept
        {
            return Lanes { data[2 * i], data[2 * i + 1], data[2 * i], data[2 * i + 1] };
        }
        Lanes framePair (int i) const noexcept
        {
            Lanes frames;
            std::memcpy (&frames, data + 4 * i, sizeof (frames));
            return frames;
        }
        void setFrame (int i, Lanes frame) const noexcept
        {
            data[2 * i] = frame[0];
            data[2 * i + 1] = frame[1];
        }
        void setFramePair (int i, Lanes frames) const noexcept { std::memcpy (data + 4 * i, &frames, sizeof (frames)); }
    };

    /** Doubles numFrames frames: each input frame through the direct path gives the even output
        frame, through the delayed path the odd one. */
    template<typename Source, typename Destination>
    void upsample (Filter& filter, Source source, Destination destination, int numFrames) noexcept
    {
        withChainOf (
            filter,
            [&]<int steps, bool directOnly>()
            {
                auto state = filter.state;
                for (int i = 0; i < numFrames; ++i)
                    destination.setFramePair (i, runChain<steps, directOnly> (filter, state, source.frameTwice (i)));
                filter.state = state;
            });
        snapToZero (filter);
    }

    /** Halves 2 · numFrames frames: the direct path's output of the even frame plus the delayed path's
        output of the odd frame before it, halved. */
    template<typename Source, typename Destination>
    void downsample (Filter& filter,
                     std::array<float, 2>& delayedOut,
                     Source source,
                     Destination destination,
                     int numFrames) noexcept
    {
        withChainOf (filter,
                     [&]<int steps, bool directOnly>()
                     {
                         auto state = filter.state;
                         Lanes previous { delayedOut[0], delayedOut[1], 0.0f, 0.0f };
                         for (int i = 0; i < numFrames; ++i)
                         {
                             const auto paths = runChain<steps, directOnly> (filter, state, source.framePair (i));
                             destination.setFrame (i, (previous + paths) * 0.5f);
                             previous = Lanes { paths[2], paths[3], 0.0f, 0.0f };
                         }
                         delayedOut = { previous[0], previous[1] };
                         filter.state = state;
                     });
        snapToZero (filter);
    }
    /** Two doubling stages in one loop: upsample through `a`, then through `b` at twice the rate,
        frame by frame instead of stage after stage. Each stage's recursion waits only on itself, so
        in one loop the two overlap. The same samples and states, and the middle frames written as
        the first stage alone writes them. */
    template<int stepsA, bool directA, int stepsB, bool directB, typename Source, typename Destination>
    void upsampleTwice (Filter& a,
                        Filter& b,
                        Source source,
                        Interleaved middle,
                        Destination destination,
                        int numFrames) noexcept
    {
        auto stateA = a.state;
        auto stateB = b.state;
        for (int i = 0; i < numFrames; ++i)
        {
            const auto pair = runChain<stepsA, directA> (a, stateA, source.frameTwice (i));
            middle.setFramePair (i, pair);
            const Lanes even { pair[0], pair[1], pair[0], pair[1] };
            const Lanes odd { pair[2], pair[3], pair[2], pair[3] };
            destination.setFramePair (2 * i, runChain<stepsB, directB> (b, stateB, even));
            destination.setFramePair (2 * i + 1, runChain<stepsB, directB> (b, stateB, odd));
        }
        a.state = stateA;
        b.state = stateB;
        snapToZero (a);
        snapToZero (b);
    }

    /** Two halving stages in one loop: downsample through `b` (the higher rate), then through `a`,
        as upsampleTwice does. numFrames counts the frames that come out of `a`. */
    template<int stepsB, bool directB, int stepsA, bool directA, typename Source, typename Destination>
    void downsampleTwice (Filter& b,
                          std::array<float, 2>& delayedOutB,
                          Filter& a,
                          std::array<float, 2>& delayedOutA,
                          Source source,
                          Interleaved middle,
                          Destination destination,
                          int numFrames) noexcept
    {
        auto stateB = b.state;
        auto stateA = a.state;
        Lanes previousB { delayedOutB[0], delayedOutB[1], 0.0f, 0.0f };
        Lanes previousA { delayedOutA[0], delayedOutA[1], 0.0f, 0.0f };
        for (int i = 0; i < numFrames; ++i)
        {
            const auto pathsEven = runChain<stepsB, directB> (b, stateB, source.framePair (2 * i));
            const auto even = (previousB + pathsEven) * 0.5f;
            middle.setFrame (2 * i, even);
            const auto pathsOdd = runChain<stepsB, directB> (b, stateB, source.framePair (2 * i + 1));
            const auto odd = (Lanes { pathsEven[2], pathsEven[3], 0.0f, 0.0f } + pathsOdd) * 0.5f;
            middle.setFrame (2 * i + 1, odd);
            previousB = Lanes { pathsOdd[2], pathsOdd[3], 0.0f, 0.0f };

            const auto paths = runChain<stepsA, directA> (a, stateA, Lanes { even[0], even[1], odd[0], odd[1] });
            destination.setFrame (i, (previousA + paths) * 0.5f);
            previousA = Lanes { paths[2], paths[3], 0.0f, 0.0f };
        }
        delayedOutB = { previousB[0], previousB[1] };
        delayedOutA = { previousA[0], previousA[1] };
        b.state = stateB;
        a.state = stateA;
        snapToZero (b);
        snapToZero (a);
    }

    /** A stage's chain, as withChainOf dispatches it. */
    struct Shape
    {
        int steps;
        bool directOnly;
        bool operator== (const Shape&) const = default;
    };

    Shape shapeOf (const Filter& filter) noexcept
    {
        return { filter.pairedSteps, filter.hasDirectOnlyStep };
    }

    // The shapes of the pairs of stages that JUCE's designs at maximum quality give (stage 0 and 1,
    // 2 and 3); any other pair runs stage by stage.
    constexpr Shape upFirst { 3, true }, upSecond { 2, true }, upLater { 2, false };
    constexpr Shape downFirst { 3, false }, downSecond { 2, false }, downLater { 1, true };

    template<typename Source, typename Destination>
    bool upTwice (Filter& a, Filter& b, Source source, Interleaved middle, Destination destination, int numFrames) noexcept
    {
        if (shapeOf (a) == upFirst && shapeOf (b) == upSecond)
            upsampleTwice<3, true, 2, true> (a, b, source, middle, destination, numFrames);
        else if (shapeOf (a) == upLater && shapeOf (b) == upLater)
            upsampleTwice<2, false, 2, false> (a, b, source, middle, destination, numFrames);
        else
            return false;
        return true;
    }

    template<typename Source, typename Destination>
    bool downTwice (Filter& b,
                    std::array<float, 2>& delayedOutB,
                    Filter& a,
                    std::array<float, 2>& delayedOutA,
                    Source source,
                    Interleaved middle,
                    Destination destination,
                    int numFrames) noexcept
    {
        if (shapeOf (b) == downSecond && shapeOf (a) == downFirst)
            downsampleTwice<2, false, 3, false> (b, delayedOutB, a, delayedOutA, source, middle, destination, numFrames);
        else if (shapeOf (b) == downLater && shapeOf (a) == downLater)
            downsampleTwice<1, true, 1, true> (b, delayedOutB, a, delayedOutA, source, middle, destination, numFrames);
        else
            return false;
        return true;
    }
} // namespace

void PolyphaseOversampler::prepare (int numStages, int maxBlockSize)
{
    numStages = std::clamp (numStages, 0, 4);
    maxBlockSize = std::max (maxBlockSize, 1);

    stages.assign (static_cast<size_t> (numStages), {});
    for (int n = 0; n < numStages; ++n)
    {
        auto& stage = stages[static_cast<size_t> (n)];
        const auto widthScale = n == 0 ? 0.5f : 1.0f;
        stage.upFilter =
            designFilter (transitionUp * widthScale, stopbandUpDb + stopbandStepDb * static_cast<float> (n));
        stage.downFilter =
            designFilter (transitionDown * widthScale, stopbandDownDb + stopbandStepDb * static_cast<float> (n));
        // The last stage writes to the oversampled channels instead.
        const auto framesOut = n + 1 < numStages ? static_cast<size_t> (maxBlockSize) << (n + 1) : 0;
        stage.output.assign (2 * framesOut, 0.0f);
    }
    spareChannel.assign (2 * static_cast<size_t> (maxBlockSize), 0.0f);
    for (auto& channel : oversampled)
        channel.assign (static_cast<size_t> (maxBlockSize) << numStages, 0.0f);

    // The latency exactly as JUCE works it out: its own figure for the filters, then the fractional
    // delay that makes the total a whole number of samples.
    const auto filterLatency =
        juce::dsp::Oversampling<float> (2,
                                        static_cast<size_t> (numStages),
                                        juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR,
                                        true,
                                        false)
            .getLatencyInSamples();
    auto fractionalDelay = 1.0f - (filterLatency - std::floor (filterLatency));
    if (fractionalDelay == 1.0f)
        fractionalDelay = 0.0f;
    else if (fractionalDelay < shortestFractionalDelay)
        fractionalDelay += 1.0f;
    latency = filterLatency + fractionalDelay;

    // The delay line's split into whole and fractional part, then its Thiran coefficient. The delay
    // lies below two samples, so the whole part always ends at 0: the allpass runs on the newest
    // input and the one before.
    const auto delay = std::clamp (fractionalDelay, 0.0f, longestDelay);
    auto delayWhole = static_cast<int> (std::floor (delay));
    auto delayFraction = delay - static_cast<float> (delayWhole);
    if (delayFraction < shortestFractionalDelay && delayWhole >= 1)
    {
        delayFraction++;
        delayWhole--;
    }
    jassert (delayWhole == 0);
    hasFractionalDelay = fractionalDelay > 0.0f && delayFraction != 0.0f;
    thiranAlpha = (1.0f - delayFraction) / (1.0f + delayFraction);

    reset();
}

bool PolyphaseOversampler::holdsSilence() const noexcept
{
    const auto silentLanes = [] (const Filter& filter)
    {
        for (const auto& lanes : filter.state)
            for (int lane = 0; lane < 4; ++lane)
                if (! isSilent (lanes[lane]))
                    return false;
        return true;
    };
    for (const auto& stage : stages)
        if (! silentLanes (stage.upFilter) || ! silentLanes (stage.downFilter) || ! isSilent (stage.delayedOut[0]) ||
            ! isSilent (stage.delayedOut[1]))
            return false;
    return isSilent (thiranPreviousIn[0]) && isSilent (thiranPreviousIn[1]) && isSilent (thiranPreviousOut[0]) &&
           isSilent (thiranPreviousOut[1]);
}

void PolyphaseOversampler::reset() noexcept
{
    for (auto& stage : stages)
    {
        stage.upFilter.state = {};
        stage.downFilter.state = {};
        stage.delayedOut = {};
    }
    thiranPreviousIn = {};
    thiranPreviousOut = {};
    for (auto& stage : stages)
        std::fill (stage.output.begin(), stage.output.end(), 0.0f);
    for (auto& channel : oversampled)
        std::fill (channel.begin(), channel.end(), 0.0f);
}

std::array<float*, 2> PolyphaseOversampler::up (float* const* channels, int numChannels, int numSamples) noexcept
{
    if (stages.empty())
        return { channels[0], numChannels > 1 ? channels[1] : nullptr };

    // A mono block through stereo filters goes as through JUCE's: the first stage filters the one
    // channel and leaves the other's state and output as they were, the later stages filter both.
    // Here the first stage's right lanes work on a copy of the left, then are put back.
    const auto mono = numChannels < 2;
    auto& first = stages.front();
    const auto firstFrames = 2 * numSamples;
    const auto keptState = first.upFilter.state;
    if (mono && stages.size() > 1)
        for (int i = 0; i < firstFrames; ++i)
            spareChannel[static_cast<size_t> (i)] = first.output[static_cast<size_t> (2 * i + 1)];

    const auto last = static_cast<int> (stages.size()) - 1;
    const Planar host { channels[0], mono ? channels[0] : channels[1] };
    const Planar out { oversampled[0].data(), oversampled[1].data() };
    auto frames = numSamples;
    for (int n = 0; n <= last; ++n)
    {
        // Two stages at once where a pair is left, unless the first is a mono block's first stage,
        // which must put its right lanes back before the next stage reads them.
        if (n < last && ! (mono && n == 0))
        {
            auto& a = stages[static_cast<size_t> (n)];
            auto& b = stages[static_cast<size_t> (n + 1)];
            const Interleaved middle { a.output.data() };
            const Interleaved pairOut { b.output.data() };
            const auto paired =
                n == 0 ? (n + 1 == last ? upTwice (a.upFilter, b.upFilter, host, middle, out, frames)
                                        : upTwice (a.upFilter, b.upFilter, host, middle, pairOut, frames))
                       : (n + 1 == last ? upTwice (a.upFilter, b.upFilter, Interleaved { stages[static_cast<size_t> (n - 1)].output.data() }, middle, out, frames)
                                        : upTwice (a.upFilter, b.upFilter, Interleaved { stages[static_cast<size_t> (n - 1)].output.data() }, middle, pairOut, frames));
            if (paired)
            {
                ++n;
                frames *= 4;
                continue;
            }
        }

        auto& filter = stages[static_cast<size_t> (n)].upFilter;
        const Interleaved stageOut { stages[static_cast<size_t> (n)].output.data() };
        const Interleaved stageIn { n > 0 ? stages[static_cast<size_t> (n - 1)].output.data() : nullptr };
        if (n == 0 && n == last)
            upsample (filter, host, out, frames);
        else if (n == 0)
            upsample (filter, host, stageOut, frames);
        else if (n == last)
            upsample (filter, stageIn, out, frames);
        else
            upsample (filter, stageIn, stageOut, frames);

        if (n == 0 && mono)
        {
            keepRightLanes (filter, keptState);
            if (last > 0)
                for (int i = 0; i < firstFrames; ++i)
                    first.output[static_cast<size_t> (2 * i + 1)] = spareChannel[static_cast<size_t> (i)];
        }
        frames *= 2;
    }

    return { oversampled[0].data(), mono ? nullptr : oversampled[1].data() };
}

void PolyphaseOversampler::down (float* const* channels, int numChannels, int numSamples) noexcept
{
    if (stages.empty())
        return;

    // As up: a mono block leaves the first stage's right lanes as they were; the right output of
    // that stage goes to a spare channel.
    const auto mono = numChannels < 2;
    auto& first = stages.front();
    const auto keptState = first.downFilter.state;
    const auto keptDelayedOut = first.delayedOut[1];

    const auto last = static_cast<int> (stages.size()) - 1;
    const Planar host { channels[0], mono ? spareChannel.data() : channels[1] };
    const Planar in { oversampled[0].data(), oversampled[1].data() };
    for (int n = last; n >= 0; --n)
    {
        // Two stages at once where a pair is left: stage n, then stage n − 1.
        if (n > 0)
        {
            auto& b = stages[static_cast<size_t> (n)];
            auto& a = stages[static_cast<size_t> (n - 1)];
            const Interleaved middle { a.output.data() };
            const auto framesOut = numSamples << (n - 1);
            const auto runPair = [&] (auto destination)
            {
                return n == last ? downTwice (b.downFilter, b.delayedOut, a.downFilter, a.delayedOut, in, middle, destination, framesOut)
                                 : downTwice (b.downFilter, b.delayedOut, a.downFilter, a.delayedOut, Interleaved { b.output.data() }, middle, destination, framesOut);
            };
            const auto paired = n - 1 == 0 ? runPair (host) : runPair (Interleaved { stages[static_cast<size_t> (n - 2)].output.data() });
            if (paired)
            {
                --n;
                continue;
            }
        }

        auto& stage = stages[static_cast<size_t> (n)];
        const auto frames = numSamples << n;
        const Interleaved stageIn { stage.output.data() };
        const Interleaved stageOut { n > 0 ? stages[static_cast<size_t> (n - 1)].output.data() : nullptr };
        if (n == 0 && n == last)
            downsample (stage.downFilter, stage.delayedOut, in, host, frames);
        else if (n == 0)
            downsample (stage.downFilter, stage.delayedOut, stageIn, host, frames);
        else if (n == last)
            downsample (stage.downFilter, stage.delayedOut, in, stageOut, frames);
        else
            downsample (stage.downFilter, stage.delayedOut, stageIn, stageOut, frames);
    }
    if (mono)
    {
        keepRightLanes (first.downFilter, keptState);
        first.delayedOut[1] = keptDelayedOut;
    }

    if (! hasFractionalDelay)
        return;

    // y[n] = x[n − 1] + alpha · (x[n] − y[n − 1]), JUCE's delay line at a whole part of 0. Both
    // channels in one loop, so that their chains of dependent steps overlap.
    const auto numDelayed = std::min (numChannels, 2);
    auto* right = numDelayed > 1 ? channels[1] : spareChannel.data();
    auto previousIn = thiranPreviousIn, previousOut = thiranPreviousOut;
    for (int i = 0; i < numSamples; ++i)
    {
        const std::array<float, 2> x { channels[0][i], right[i] };
        for (size_t c = 0; c < 2; ++c)
        {
            previousOut[c] = previousIn[c] + thiranAlpha * (x[c] - previousOut[c]);
            previousIn[c] = x[c];
        }
        channels[0][i] = previousOut[0];
        right[i] = previousOut[1];
    }
    thiranPreviousIn[0] = previousIn[0];
    thiranPreviousOut[0] = previousOut[0];
    if (numDelayed > 1)
    {
        thiranPreviousIn[1] = previousIn[1];
        thiranPreviousOut[1] = previousOut[1];
    }
}
} // namespace hx
