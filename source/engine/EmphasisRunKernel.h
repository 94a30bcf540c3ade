// The emphasis section kernel for one vector width: EmphasisRun.cpp includes this file once per
// instruction set, each time inside a namespace of its own and a `#pragma GCC target` region, so that
// every function here, the comparisons in the helpers included, is compiled for that set. (Helpers
// compiled for the baseline and only inlined into a wider kernel would have their 512-bit comparisons
// split into scalar ones first.) No include guard, on purpose; the includer provides LaneTypes, the
// standard headers and hasSigned64Compare (whether the set compares 64-bit integers in one instruction).

// A chain longer than this many vectors runs as several shorter chains, one after the other. One
// long chain pays for its start and end once and gives the most recursions to overlap; past five
// vectors, though, its states no longer fit the registers (nine runs slower than five or six).
constexpr int maxVectors = 5;

template<typename Vector, typename Scalar, std::size_t... lane>
[[gnu::always_inline]] inline Vector broadcast (Scalar x, std::index_sequence<lane...>) noexcept
{
    return Vector { (static_cast<void> (lane), x)... };
}

/** Lane 0 takes the last lane of `before`, lane l the lane l - 1 of `current`. */
template<typename Vector, std::size_t... lane>
[[gnu::always_inline]] inline Vector shiftedIn (const Vector& before,
                                                const Vector& current,
                                                std::index_sequence<lane...>) noexcept
{
    constexpr int lanes = sizeof...(lane);
    return __builtin_shufflevector (before, current, (lanes - 1 + static_cast<int> (lane))...);
}

/** vectors × lanes consecutive sections; section v·lanes + l sits in lane l of vector v. Lanes
    past the last section hold a pass-through (directGain and its inverse 1, everything else 0)
    that is never read back. */
template<int lanes, int vectors> struct SectionChain
{
    using Values = typename LaneTypes<lanes>::Values;
    using Masks = typename LaneTypes<lanes>::Masks;
    using Unsigned = typename LaneTypes<lanes>::Unsigned;
    static constexpr auto laneIndices = std::make_index_sequence<lanes> {};

    [[gnu::always_inline]] inline void load (Emphasis* const* sections, int numSections) noexcept
    {
        for (int v = 0; v < vectors; ++v)
        {
            const auto i = static_cast<std::size_t> (v);
            stateWeight1[i] = stateWeight2[i] = twoA1MinusOne[i] = twoA2[i] = twoA3[i] = Values {};
            ic1[i] = ic2[i] = out[i] = Values {};
            directGain[i] = inverseDirectGain[i] = broadcast<Values> (1.0, laneIndices);
            for (int l = 0; l < lanes; ++l)
            {
                if (v * lanes + l >= numSections)
                    break;
                const auto& section = *sections[v * lanes + l];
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
    }

    [[gnu::always_inline]] inline void store (Emphasis* const* sections, int numSections) const noexcept
    {
        for (int s = 0; s < numSections; ++s)
        {
            const auto i = static_cast<std::size_t> (s / lanes);
            sections[s]->ic1eq = ic1[i][s % lanes];
            sections[s]->ic2eq = ic2[i][s % lanes];
        }
    }

    [[gnu::always_inline]] static inline Values settled (const Values& state) noexcept
    {
        // Emphasis::settled, lane by lane. The bit patterns of non-negative doubles are ordered as
        // their values, with infinity and NaN above the largest finite one, so the range test is
        // one on the magnitude's bits: offset by 2^63 − bits(floor), those in range are the
        // integers up to 2^63 + bits(max) − bits(floor) as signed numbers, one comparison.
        constexpr auto signBit = 1ULL << 63;
        constexpr auto floorBits = std::bit_cast<unsigned long long> (1e-30);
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
            return magnitude >= 1e-30 && magnitude <= std::numeric_limits<double>::max() ? state : Values {};
        }
    }

    /** One step of vector v: Emphasis::processForward or processInverse in every lane. Unless
        every lane is in the run, a lane whose flag is off keeps its states (the run has not
        reached it yet, or has left it). */
    template<bool inverse, bool allActive>
    [[gnu::always_inline]] inline Values step (std::size_t v, const Values& in, const Masks& active) noexcept
    {
        const auto fromStates = stateWeight1[v] * ic1[v];
        const auto x = inverse ? (in - fromStates - stateWeight2[v] * ic2[v]) * inverseDirectGain[v] : in;
        const auto y = inverse ? x : directGain[v] * in + fromStates + stateWeight2[v] * ic2[v];

        const auto u = x - ic2[v];
        const auto nextIc1 = settled (twoA1MinusOne[v] * ic1[v] + twoA2[v] * u);
        const auto nextIc2 = settled (ic2[v] + twoA2[v] * ic1[v] + twoA3[v] * u);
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
        return y;
    }

    /** Step i of a run of numSamples: section s takes sample i - s, which section s - 1 finished
        in the step before (section 0 takes x, sample i). Vectors go last to first so that each
        still sees what the one before it gave in the previous step. Unless every lane is known to
        be in the run, a vector with no lane in it is skipped (its output only ever reaches lanes
        outside the run too), and only one with lanes on both sides pays for the masks. */
    template<bool inverse, bool allActive>
    [[gnu::always_inline]] inline void advance (int i, double x, int numSamples) noexcept
    {
        for (int v = vectors - 1; v >= 0; --v)
        {
            const auto k = static_cast<std::size_t> (v);
            const auto newest = i - v * lanes;        // the sample lane 0 takes
            const auto oldest = newest - (lanes - 1); // the sample the last lane takes
            if (! allActive && (newest < 0 || oldest >= numSamples))
                continue;

            const auto before = v == 0 ? broadcast<Values> (x, laneIndices) : out[k - 1];
            const auto in = shiftedIn (before, out[k], laneIndices);
            if (allActive || (oldest >= 0 && newest < numSamples))
            {
                out[k] = step<inverse, true> (k, in, Masks {});
            }
            else
            {
                const auto sample = broadcast<Masks> (static_cast<long long> (newest), laneIndices) -
                                    laneOffsets (laneIndices);
                const Masks active = sample >= 0 && sample < static_cast<long long> (numSamples);
                out[k] = step<inverse, false> (k, in, active);
            }
        }
    }

    template<std::size_t... lane>
    [[gnu::always_inline]] static inline Masks laneOffsets (std::index_sequence<lane...>) noexcept
    {
        return Masks { static_cast<long long> (lane)... };
    }

    std::array<Values, vectors> stateWeight1, stateWeight2, twoA1MinusOne, twoA2, twoA3;
    std::array<Values, vectors> directGain, inverseDirectGain, ic1, ic2;
    std::array<Values, vectors> out; // each lane's output in the last step
};

/** Sections 0 .. numSections - 1 (at most lanes × vectors) over a run, in place, staggered: the
    run takes numSamples + numSections - 1 steps, of which those where some section is before
    or past the run mask their lanes. */
template<int lanes, int vectors, bool inverse>
[[gnu::always_inline]] inline void runChain (Emphasis* const* sections,
                                             int numSections,
                                             double* samples,
                                             int numSamples) noexcept
{
    SectionChain<lanes, vectors> chain;
    chain.load (sections, numSections);

    const auto lastSection = numSections - 1;
    const auto lastVector = static_cast<std::size_t> (lastSection / lanes);
    const auto lastLane = lastSection % lanes;

    // Every section is inside the run from step lastSection until the input runs out; the steps
    // before and after mask the lanes outside it.
    const auto steps = numSamples + lastSection;
    const auto steadyBegin = lastSection;
    const auto steadyEnd = std::max (numSamples, steadyBegin);
    for (int i = 0; i < std::min (steadyBegin, steps); ++i)
        chain.template advance<inverse, false> (i, i < numSamples ? samples[i] : 0.0, numSamples);
    for (int i = steadyBegin; i < steadyEnd; ++i)
    {
        chain.template advance<inverse, true> (i, samples[i], numSamples);
        samples[i - lastSection] = chain.out[lastVector][lastLane];
    }
    for (int i = steadyEnd; i < steps; ++i)
    {
        chain.template advance<inverse, false> (i, 0.0, numSamples);
        samples[i - lastSection] = chain.out[lastVector][lastLane];
    }

    chain.store (sections, numSections);
}

/** runChain with as many vectors as the sections fill: each count is a loop of its own, with the
    vectors unrolled and their states in registers. */
template<int lanes, bool inverse, int... vectors>
[[gnu::always_inline]] inline void runChainOfAnyLength (Emphasis* const* sections,
                                                        int numSections,
                                                        double* samples,
                                                        int numSamples,
                                                        std::integer_sequence<int, vectors...>) noexcept
{
    const auto needed = (numSections + lanes - 1) / lanes;
    ((needed == vectors + 1 ? runChain<lanes, vectors + 1, inverse> (sections, numSections, samples, numSamples)
                            : void()),
     ...);
}

/** Splits a long chain into the fewest chains of at most maxVectors vectors, run one after the
    other, with the vectors shared out as evenly as they go and every chain but the last filling
    its vectors. */
template<int lanes>
[[gnu::always_inline]] inline void runSectionsWith (Emphasis* const* sections,
                                                    int numSections,
                                                    double* samples,
                                                    int numSamples,
                                                    bool inverse) noexcept
{
    const auto vectorsFor = [] (int count) { return (count + lanes - 1) / lanes; };
    const auto chains = (vectorsFor (numSections) + maxVectors - 1) / maxVectors;
    for (int c = 0, done = 0; c < chains; ++c)
    {
        const auto chainsLeft = chains - c;
        const auto vectors = (vectorsFor (numSections - done) + chainsLeft - 1) / chainsLeft;
        const auto length = std::min (vectors * lanes, numSections - done);
        constexpr auto vectorCounts = std::make_integer_sequence<int, maxVectors> {};
        if (inverse)
            runChainOfAnyLength<lanes, true> (sections + done, length, samples, numSamples, vectorCounts);
        else
            runChainOfAnyLength<lanes, false> (sections + done, length, samples, numSamples, vectorCounts);
        done += length;
    }
}
