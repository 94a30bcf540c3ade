#include "engine/ProbeTap.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

// The chain feeds its six taps together, in pairs that share one vector; each tap must record exactly
// what it would have recorded fed alone, whatever the pairing, the decimation phase each tap is in,
// or a non-finite sample in one of a pair.

namespace
{
std::vector<float> noise (int length, unsigned seed)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
    std::vector<float> samples (static_cast<size_t> (length));
    for (auto& x : samples)
        x = uniform (random);
    return samples;
}

TEST (ProbeTapEach, RecordsWhatEachTapRecordsAlone)
{
    constexpr int numTaps = 5; // two pairs and one alone
    constexpr int factor = 4;
    std::array<hx::ProbeTap, numTaps> together, alone;
    std::array<std::vector<float>, numTaps> inputs;
    for (int k = 0; k < numTaps; ++k)
    {
        const auto i = static_cast<size_t> (k);
        together[i].prepare (48000.0, factor);
        alone[i].prepare (48000.0, factor);
        inputs[i] = noise (4000, static_cast<unsigned> (k + 1));
    }
    inputs[1][777] = std::numeric_limits<float>::quiet_NaN();
    inputs[2][1234] = std::numeric_limits<float>::infinity();

    // Tap 3 starts a sample ahead, so its decimator is in another phase than its partner's.
    together[3].push (inputs[3].data(), 1);
    alone[3].push (inputs[3].data(), 1);

    const int blockLengths[] { 1, 64, 7, 512, 3 };
    for (int start = 1, b = 0; start < 4000; ++b)
    {
        const auto length = std::min (blockLengths[b % 5], 4000 - start);
        std::array<hx::ProbeTap*, numTaps> taps {};
        std::array<const float*, numTaps> samples {};
        for (int k = 0; k < numTaps; ++k)
        {
            const auto i = static_cast<size_t> (k);
            taps[i] = &together[i];
            samples[i] = inputs[i].data() + start;
            alone[i].push (inputs[i].data() + start, length);
        }
        hx::ProbeTap::pushEach (taps.data(), samples.data(), numTaps, length);
        start += length;
    }

    for (size_t k = 0; k < numTaps; ++k)
    {
        ASSERT_EQ (together[k].ring.writeIndex(), alone[k].ring.writeIndex()) << "tap " << k;
        for (int i = 0; i < hx::ProbeRing::size; ++i)
            ASSERT_EQ (together[k].ring.sampleAt (i), alone[k].ring.sampleAt (i)) << "tap " << k << ", slot " << i;
        for (size_t s = 0; s < together[k].stages.size(); ++s)
        {
            EXPECT_EQ (together[k].stages[s].s1, alone[k].stages[s].s1) << "tap " << k << ", stage " << s;
            EXPECT_EQ (together[k].stages[s].s2, alone[k].stages[s].s2) << "tap " << k << ", stage " << s;
        }
    }
}

// Three or four taps in one phase share a wider vector where the processor has one: 3 and 4 fill one
// such group, 7 one of each.
TEST (ProbeTapEach, AlikeTapsInWideGroupsRecordWhatEachRecordsAlone)
{
    for (const int numTaps : { 3, 4, 7 })
    {
        std::vector<hx::ProbeTap> together (static_cast<size_t> (numTaps)), alone (static_cast<size_t> (numTaps));
        std::vector<std::vector<float>> inputs;
        for (int k = 0; k < numTaps; ++k)
        {
            together[static_cast<size_t> (k)].prepare (44100.0, 8);
            alone[static_cast<size_t> (k)].prepare (44100.0, 8);
            inputs.push_back (noise (3000, static_cast<unsigned> (k + 11)));
        }
        inputs[2][500] = std::numeric_limits<float>::quiet_NaN();

        const int blockLengths[] { 512, 3, 64, 1 };
        for (int start = 0, b = 0; start < 3000; ++b)
        {
            const auto length = std::min (blockLengths[b % 4], 3000 - start);
            std::vector<hx::ProbeTap*> taps;
            std::vector<const float*> samples;
            for (int k = 0; k < numTaps; ++k)
            {
                const auto i = static_cast<size_t> (k);
                taps.push_back (&together[i]);
                samples.push_back (inputs[i].data() + start);
                alone[i].push (inputs[i].data() + start, length);
            }
            hx::ProbeTap::pushEach (taps.data(), samples.data(), numTaps, length);
            start += length;
        }

        for (size_t k = 0; k < static_cast<size_t> (numTaps); ++k)
        {
            ASSERT_EQ (together[k].ring.writeIndex(), alone[k].ring.writeIndex()) << numTaps << " taps, tap " << k;
            for (int i = 0; i < hx::ProbeRing::size; ++i)
                ASSERT_EQ (together[k].ring.sampleAt (i), alone[k].ring.sampleAt (i))
                    << numTaps << " taps, tap " << k << ", slot " << i;
            EXPECT_TRUE (together[k].recordsLike (alone[k])) << numTaps << " taps, tap " << k;
        }
    }
}
} // namespace
