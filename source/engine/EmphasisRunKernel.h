// The emphasis section kernel for one vector width: EmphasisRun.cpp includes this file once per
// instruction set, each time inside a namespace of its own and a `#pragma GCC target` region, so that
// every function here, the comparisons in the helpers included, is compiled for that set. (Helpers
// compiled for the baseline and only inlined into a wider kernel would have their 512-bit comparisons
// split into scalar ones first.) No include guard, on purpose; the includer provides LaneTypes, the
// standard headers, hasSigned64Compare (whether the set compares 64-bit integers in one instruction)
// and smallerMagnitude (least, state), the lesser of least and |state| lane by lane, least where the
// state is NaN.

// A chain longer than this many vectors runs as several shorter chains, one after the other. One
// long chain pays for its start and end once and gives the most recursions to overlap; past five
// vectors, though, its states no longer fit the registers (nine runs slower than five or six).
constexpr int maxVectors = 5;

// A run is worked first without flushing the states (see SectionChain::settled) and again with it
// where a flush would have changed a state; the first pass keeps a copy of the run for the second,
// on the stack, so longer runs are worked in pieces of this many samples.
constexpr int maxUnflushedRun = 1024;

constexpr double settledFloor = 1e-30; // Emphasis::settled's

template<typename Vector, typename Scalar, std::size_t... lane>
[[gnu::always_inline]] inline Vector broadcast (Scalar x, std::index_sequence<lane...>) noexcept
{
    return Vector { (static_cast<void> (lane), x)... };
}

/** Lane l < channels takes lane lanes − channels + l of `before`, lane l the lane l − channels of
    `current`: every section takes what the one before it in its channel gave. */
template<int channels, typename Vector, std::size_t... lane>
[[gnu::always_inline]] inline Vector shiftedIn (const Vector& before,
                                                const Vector& current,
                                                std::index_sequence<lane...>) noexcept
{
    constexpr int lanes = sizeof...(lane);
    return __builtin_shufflevector (before, current, (lanes - channels + static_cast<int> (lane))...);
}

/** The sections of one or two channels side by side: section s of channel c sits at position
    s · channels + c, lane position % lanes of vector position / lanes, and takes sample i − s in step
    i. A channel's sections are `depth` consecutive ones of its chain. Positions no section of the
    channel fills hold a pass-through (directGain and its inverse 1, everything else 0) that is never
    read back. */
template<int lanes, int channels, int vectors> struct SectionChain
{
    using Values = typename LaneTypes<lanes>::Values;
    using Masks = typename LaneTypes<lanes>::Masks;
    using Unsigned = typename LaneTypes<lanes>::Unsigned;
    static constexpr auto laneIndices = std::make_index_sequence<lanes> {};
    static constexpr auto signBit = 1ULL << 63;

    struct Place
    {
        std::size_t vector;
        int lane;
    };
    static Place placeOf (int section, int channel) noexcept
    {
        const auto position = section * channels + channel;
        return { static_cast<std::size_t> (position / lanes), position % lanes };
    }

    [[gnu::always_inline]] inline void load (const ChannelSections* lists, int first, const int* depths) noexcept
    {
        for (int v = 0; v < vectors; ++v)
        {
            const auto i = static_cast<std::size_t> (v);
            stateWeight1[i] = stateWeight2[i] = twoA1MinusOne[i] = twoA2[i] = twoA3[i] = Values {};
            ic1[i] = ic2[i] = out[i] = Values {};
            directGain[i] = inverseDirectGain[i] = broadcast<Values> (1.0, laneIndices);
            least[i] = broadcast<Values> (std::numeric_limits<double>::infinity(), laneIndices);
        }
        for (int c = 0; c < channels; ++c)
            for (int s = 0; s < depths[c]; ++s)
            {
                const auto& section = *lists[c].sections[first + s];
                const auto [i, l] = placeOf (s, c);
                stateWeight1[i][l] = section.stateWeight1;
                stateWeight2[i][l] = section.stateWeight2;
                twoA1MinusOne[i][l] = section.twoA1MinusOne;
                twoA2[i][l] = section.twoA2;
                twoA3[i][l] = section.twoA3;
                directGain[i][l] = section.directGain;
                inverseDirectGain[i][l] = section.inverseDirectGain;
                ic1[i][l] = section.ic1eq;
                ic2[i][l] = section.ic2eq;
            }
    }

    [[gnu::always_inline]] inline void store (const ChannelSections& list,
                                              int first,
                                              int depth,
                                              int channel) const noexcept
    {
        for (int s = 0; s < depth; ++s)
        {
            const auto [i, l] = placeOf (s, channel);
            list.sections[first + s]->ic1eq = ic1[i][l];
            list.sections[first + s]->ic2eq = ic2[i][l];
        }
    }

    /** After a run without the flush: true when no state of the channel's sections ever needed it,
        so that the run gave the flushing run's bits. A state that turned infinite or NaN stays so
        (every update adds both states, scaled, to one of them), so the final states tell. */
    [[gnu::always_inline]] inline bool neededNoFlush (int depth, int channel) const noexcept
    {
        for (int s = 0; s < depth; ++s)
        {
            const auto [i, l] = placeOf (s, channel);
            if (! (least[i][l] >= settledFloor && std::abs (ic1[i][l]) <= std::numeric_limits<double>::max() &&
                   std::abs (ic2[i][l]) <= std::numeric_limits<double>::max()))
                return false;
        }
        return true;
    }

    [[gnu::always_inline]] static inline Values settled (const Values& state) noexcept
    {
        // Emphasis::settled, lane by lane. The bit patterns of non-negative doubles are ordered as
        // their values, with infinity and NaN above the largest finite one, so the range test is
        // one on the magnitude's bits: offset by 2^63 − bits(floor), those in range are the
        // integers up to 2^63 + bits(max) − bits(floor) as signed numbers, one comparison.
        constexpr auto floorBits = std::bit_cast<unsigned long long> (settledFloor);
        constexpr auto maxBits = std::bit_cast<unsigned long long> (std::numeric_limits<double>::max());
        if constexpr (hasSigned64Compare)
        {
            const auto magnitudeBits = (Unsigned) state & broadcast<Unsigned> (~signBit, laneIndices);
            const auto shifted = (Masks) (magnitudeBits + broadcast<Unsigned> (signBit - floorBits, laneIndices));
            const auto inRange = shifted <= static_cast<long long> (maxBits - floorBits + signBit);
            return (Values) ((Masks) inRange & (Masks) state);
        }
        else
        {
            const auto magnitude = (Values) ((Unsigned) state & broadcast<Unsigned> (~signBit, laneIndices));
            return magnitude >= settledFloor && magnitude <= std::numeric_limits<double>::max() ? state : Values {};
        }
    }

    /** One step of vector v: Emphasis::processForward or processInverse in every lane. Unless
        every lane is in the run, a lane whose flag is off keeps its states (the run has not
        reached it yet, or has left it). Without the flush, the smallest state magnitude each lane
        has held is kept instead. */
    template<bool inverse, bool allActive, bool flushing>
    [[gnu::always_inline]] inline Values step (std::size_t v, const Values& in, const Masks& active) noexcept
    {
        const auto fromStates = stateWeight1[v] * ic1[v];
        const auto x = inverse ? (in - fromStates - stateWeight2[v] * ic2[v]) * inverseDirectGain[v] : in;
        const auto y = inverse ? x : directGain[v] * in + fromStates + stateWeight2[v] * ic2[v];

        const auto u = x - ic2[v];
        auto nextIc1 = twoA1MinusOne[v] * ic1[v] + twoA2[v] * u;
        auto nextIc2 = ic2[v] + twoA2[v] * ic1[v] + twoA3[v] * u;
        if constexpr (flushing)
        {
            nextIc1 = settled (nextIc1);
            nextIc2 = settled (nextIc2);
        }
        if constexpr (allActive)
        {
            ic1[v] = nextIc1;
            ic2[v] = nextIc2;
        }
        else
        {
            ic1[v] = active ? nextIc1 : ic1[v];
            ic2[v] = active ? nextIc2 : ic2[v];
        }
        if constexpr (! flushing)
            least[v] = smallerMagnitude (smallerMagnitude (least[v], ic1[v]), ic2[v]);
        return y;
    }

    /** Step i of a run of numSamples: the section at position p takes sample i − p / channels,
        which the section before it finished in the step before (the first section of channel c
        takes x[c], sample i). Vectors go last to first so that each still sees what the one before
        it gave in the previous step. Unless every lane is known to be in the run, a vector with no
        lane in it is skipped (its output only ever reaches lanes outside the run too), and only one
        with lanes on both sides pays for the masks. */
    template<bool inverse, bool allActive, bool flushing>
    [[gnu::always_inline]] inline void advance (int i, const Values& x, int numSamples) noexcept
    {
        for (int v = vectors - 1; v >= 0; --v)
        {
            const auto k = static_cast<std::size_t> (v);
            const auto newest = i - v * lanes / channels;               // the sample lane 0 takes
            const auto oldest = i - (v * lanes + lanes - 1) / channels; // the sample the last lane takes
            if (! allActive && (newest < 0 || oldest >= numSamples))
                continue;

            const auto in = shiftedIn<channels> (v == 0 ? x : out[k - 1], out[k], laneIndices);
            if (allActive || (oldest >= 0 && newest < numSamples))
            {
                out[k] = step<inverse, true, flushing> (k, in, Masks {});
            }
            else
            {
                const auto sample =
                    broadcast<Masks> (static_cast<long long> (i), laneIndices) -
                    (broadcast<Masks> (static_cast<long long> (v * lanes), laneIndices) + laneOffsets (laneIndices)) /
                        channels;
                const Masks active = sample >= 0 && sample < static_cast<long long> (numSamples);
                out[k] = step<inverse, false, flushing> (k, in, active);
            }
        }
    }

    template<std::size_t... lane>
    [[gnu::always_inline]] static inline Masks laneOffsets (std::index_sequence<lane...>) noexcept
    {
        return Masks { static_cast<long long> (lane)... };
    }

    /** Sample i of every channel, channel c in lane l when l % channels = c: the last lanes, where
        the first sections take it from, hold sample i of channel 0, 1, ... */
    [[gnu::always_inline]] static inline Values inputs (const ChannelSections* lists, int i) noexcept
    {
        return inputsAt (lists, i, laneIndices);
    }

    template<std::size_t... lane>
    [[gnu::always_inline]] static inline Values inputsAt (const ChannelSections* lists,
                                                          int i,
                                                          std::index_sequence<lane...>) noexcept
    {
        return Values { lists[lane % channels].samples[i]... };
    }

    std::array<Values, vectors> stateWeight1, stateWeight2, twoA1MinusOne, twoA2, twoA3;
    std::array<Values, vectors> directGain, inverseDirectGain, ic1, ic2;
    std::array<Values, vectors> out;   // each lane's output in the last step
    std::array<Values, vectors> least; // the smallest state magnitude in the run, without the flush
};

/** Sections first .. first + depths[c] − 1 of each channel's chain over a run of at most
    maxUnflushedRun samples, in place, staggered: the run takes numSamples + depth − 1 steps (the
    deepest channel's depth), of which those where some section is before or past the run mask its
    lanes. Flushing, as Emphasis does; otherwise returns, per channel, whether the run gave the
    flushing run's bits, and keeps the states of the channels where it did not. */
template<int lanes, int channels, int vectors, bool inverse, bool flushing>
[[gnu::always_inline]] inline std::array<bool, channels> runChain (const ChannelSections* lists,
                                                                   int first,
                                                                   const int* depths,
                                                                   int numSamples) noexcept
{
    using Chain = SectionChain<lanes, channels, vectors>;
    using Values = typename Chain::Values;
    Chain chain;
    chain.load (lists, first, depths);

    const auto deepest = *std::max_element (depths, depths + channels);
    std::array<typename Chain::Place, channels> outlets;
    for (int c = 0; c < channels; ++c)
        outlets[static_cast<std::size_t> (c)] = chain.placeOf (depths[c] - 1, c);
    const auto deliver = [&] (int i, bool mayBeOutside) noexcept
    {
        for (int c = 0; c < channels; ++c)
        {
            const auto n = i - (depths[c] - 1);
            const auto [vector, lane] = outlets[static_cast<std::size_t> (c)];
            if (! mayBeOutside || (n >= 0 && n < numSamples))
                lists[c].samples[n] = chain.out[vector][lane];
        }
    };

    // Every section is inside the run from step deepest − 1 until the input runs out; the steps
    // before and after mask the lanes outside it.
    const auto steps = numSamples + deepest - 1;
    const auto steadyBegin = deepest - 1;
    const auto steadyEnd = std::max (numSamples, steadyBegin);
    for (int i = 0; i < std::min (steadyBegin, steps); ++i)
    {
        chain.template advance<inverse, false, flushing> (i,
                                                          i < numSamples ? chain.inputs (lists, i) : Values {},
                                                          numSamples);
        deliver (i, true);
    }
    for (int i = steadyBegin; i < steadyEnd; ++i)
    {
        chain.template advance<inverse, true, flushing> (i, chain.inputs (lists, i), numSamples);
        deliver (i, false);
    }
    for (int i = steadyEnd; i < steps; ++i)
    {
        chain.template advance<inverse, false, flushing> (i, Values {}, numSamples);
        deliver (i, true);
    }

    std::array<bool, channels> exact;
    for (int c = 0; c < channels; ++c)
    {
        exact[static_cast<std::size_t> (c)] = flushing || chain.neededNoFlush (depths[c], c);
        if (exact[static_cast<std::size_t> (c)])
            chain.store (lists[c], first, depths[c], c);
    }
    return exact;
}

/** runChain with as many vectors as the sections fill: each count is a loop of its own, with the
    vectors unrolled and their states in registers. */
template<int lanes, int channels, bool inverse, bool flushing, int... vectors>
[[gnu::always_inline]] inline std::array<bool, channels> runChainOfAnyLength (
    const ChannelSections* lists,
    int first,
    const int* depths,
    int numSamples,
    std::integer_sequence<int, vectors...>) noexcept
{
    const auto deepest = *std::max_element (depths, depths + channels);
    const auto needed = (deepest * channels + lanes - 1) / lanes;
    std::array<bool, channels> exact {};
    ((needed == vectors + 1
          ? static_cast<void> (
                exact = runChain<lanes, channels, vectors + 1, inverse, flushing> (lists, first, depths, numSamples))
          : void()),
     ...);
    return exact;
}

template<int lanes, int channels, bool flushing>
[[gnu::always_inline]] inline std::array<bool, channels> runChainWith (const ChannelSections* lists,
                                                                       int first,
                                                                       const int* depths,
                                                                       int numSamples,
                                                                       bool inverse) noexcept
{
    constexpr auto vectorCounts = std::make_integer_sequence<int, maxVectors> {};
    return inverse
               ? runChainOfAnyLength<lanes, channels, true, flushing> (lists, first, depths, numSamples, vectorCounts)
               : runChainOfAnyLength<lanes, channels, false, flushing> (lists, first, depths, numSamples, vectorCounts);
}

/** True when a state of the sections is zero: a run from there would most likely need the flush
    (silence in, zeros out), so it goes flushing from the start. */
inline bool holdsRestingState (const ChannelSections& list, int first, int depth) noexcept
{
    for (int s = first; s < first + depth; ++s)
        if (list.sections[s]->ic1eq == 0.0 || list.sections[s]->ic2eq == 0.0)
            return true;
    return false;
}

/** Sections first .. first + depths[c] − 1 of each channel over a run of at most maxUnflushedRun
    samples: without the flush where no state rests at zero, and again with it for a channel where
    that did not give the flushing run's bits. */
template<int lanes>
[[gnu::always_inline]] inline void runPiece (const ChannelSections* lists,
                                             int numChannels,
                                             int first,
                                             const int* depths,
                                             int numSamples,
                                             bool inverse) noexcept
{
    std::array<ChannelSections, maxRunChannels> unflushed;
    std::array<int, maxRunChannels> unflushedDepths {};
    auto count = 0;
    for (int c = 0; c < numChannels; ++c)
    {
        if (depths[c] <= 0)
            continue;
        if (holdsRestingState (lists[c], first, depths[c]))
            runChainWith<lanes, 1, true> (lists + c, first, depths + c, numSamples, inverse);
        else
        {
            unflushed[static_cast<std::size_t> (count)] = lists[c];
            unflushedDepths[static_cast<std::size_t> (count++)] = depths[c];
        }
    }
    if (count == 0)
        return;

    std::array<std::array<double, maxUnflushedRun>, maxRunChannels> kept;
    for (int c = 0; c < count; ++c)
        std::copy_n (unflushed[static_cast<std::size_t> (c)].samples,
                     numSamples,
                     kept[static_cast<std::size_t> (c)].begin());

    std::array<bool, maxRunChannels> exact {};
    if (count == 2)
    {
        const auto both =
            runChainWith<lanes, 2, false> (unflushed.data(), first, unflushedDepths.data(), numSamples, inverse);
        std::copy (both.begin(), both.end(), exact.begin());
    }
    else
        exact[0] =
            runChainWith<lanes, 1, false> (unflushed.data(), first, unflushedDepths.data(), numSamples, inverse)[0];

    for (int c = 0; c < count; ++c)
        if (const auto k = static_cast<std::size_t> (c); ! exact[k])
        {
            std::copy_n (kept[k].begin(), numSamples, unflushed[k].samples);
            runChainWith<lanes, 1, true> (&unflushed[k], first, &unflushedDepths[k], numSamples, inverse);
        }
}

/** Splits long chains into the fewest chains of at most maxVectors vectors, run one after the
    other, with the vectors shared out as evenly as they go and every chain but the last filling
    its vectors; two channels' chains run side by side. */
template<int lanes>
[[gnu::always_inline]] inline void runSectionsWith (const ChannelSections* lists,
                                                    int numChannels,
                                                    int numSamples,
                                                    bool inverse) noexcept
{
    auto deepest = 0;
    for (int c = 0; c < numChannels; ++c)
        deepest = std::max (deepest, lists[c].numSections);
    const auto vectorsFor = [numChannels] (int depth) { return (depth * numChannels + lanes - 1) / lanes; };
    const auto chains = (vectorsFor (deepest) + maxVectors - 1) / maxVectors;

    for (int start = 0; start < numSamples; start += maxUnflushedRun)
    {
        std::array<ChannelSections, maxRunChannels> pieces;
        for (int c = 0; c < numChannels; ++c)
            pieces[static_cast<std::size_t> (c)] = { lists[c].sections,
                                                     lists[c].numSections,
                                                     lists[c].samples + start };
        const auto length = std::min (maxUnflushedRun, numSamples - start);

        for (int c = 0, done = 0; c < chains; ++c)
        {
            const auto chainsLeft = chains - c;
            const auto vectors = (vectorsFor (deepest - done) + chainsLeft - 1) / chainsLeft;
            const auto depth = std::min (vectors * lanes / numChannels, deepest - done);
            std::array<int, maxRunChannels> depths {};
            for (int channel = 0; channel < numChannels; ++channel)
                depths[static_cast<std::size_t> (channel)] = std::clamp (lists[channel].numSections - done, 0, depth);
            runPiece<lanes> (pieces.data(), numChannels, done, depths.data(), length, inverse);
            done += depth;
        }
    }
}
