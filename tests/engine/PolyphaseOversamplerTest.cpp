/*
 * Checks the rack's oversampler against JUCE's by feeding both the same seeded noise, block by
 * block, and asserting exact equality. After each block is upsampled, every oversampled sample is
 * compared; it is then downsampled back into its own buffers and compared again. The whole signal
 * runs twice with a reset of both oversamplers in between, so the second pass also checks that
 * reset returns each to its freshly prepared state.
 */
#include "engine/PolyphaseOversampler.h"
#include "support/NamedCases.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

// The rack's oversampler replaces JUCE's polyphase IIR oversampler for speed only: it must report the
// same latency and give the same samples bit for bit, up and down, at every factor, for one or two
// channels, across odd block lengths, a reset, quiet passages where the filter states snap to zero,
// and a mono block through a stereo oversampler.

namespace
{
using hx::test::PrintTo;

// The stages value is the number of halvings, so the factor is 1 << stages; 0 gives x1 and 4 gives
// x16. The name only labels the test instance.
struct OversamplerCase
{
    std::string name;
    int stages;
    int channels;
};

class PolyphaseOversamplerMatchesJuce : public testing::TestWithParam<OversamplerCase>
{
};

/** Seeded noise whose level falls by 20 dB every blockLength samples, far below the snapping threshold. */
std::vector<float> fallingNoise (int length, int blockLength, unsigned seed)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
    std::vector<float> samples (static_cast<size_t> (length));
    for (int i = 0; i < length; ++i)
        samples[static_cast<size_t> (i)] = uniform (random) * std::pow (0.1f, static_cast<float> (i / blockLength));
    return samples;
}

TEST_P (PolyphaseOversamplerMatchesJuce, SameLatencyAndSamples)
{
    const auto [name, stages, channels] = GetParam();
    constexpr int maxBlock = 512;
    // These lengths repeat every 1395 samples, and the last block is cut short to end at 6000. No
    // length exceeds maxBlock, which both oversamplers were prepared for.
    const int blockLengths[] { 512, 1, 7, 300, 64, 511 };

    // In JUCE's constructor the two trailing flags select maximum filter quality and integer
    // latency.
    juce::dsp::Oversampling<float> reference (static_cast<size_t> (channels),
                                              static_cast<size_t> (stages),
                                              juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR,
                                              true,
                                              true);
    reference.initProcessing (maxBlock);
    hx::PolyphaseOversampler oversampler;
    oversampler.prepare (stages, maxBlock);
    EXPECT_EQ (oversampler.getLatencyInSamples(), reference.getLatencyInSamples());

    std::vector<std::vector<float>> signal;
    for (int c = 0; c < channels; ++c)
        signal.push_back (fallingNoise (6000, 500, static_cast<unsigned> (c + 1)));

    // The reset at the end of the first pass must make the second pass match too.
    for (int pass = 0; pass < 2; ++pass)
    {
        for (int start = 0, b = 0; start < 6000; ++b)
        {
            const auto length = std::min (blockLengths[b % 6], 6000 - start);
            // Every third block is mono, through the stereo filters.
            const auto blockChannels = channels == 2 && b % 3 == 2 ? 1 : channels;
            // Each side gets its own copy because down writes its result in place into the buffers
            // it is given.
            std::vector<std::vector<float>> ours, theirs;
            for (int c = 0; c < blockChannels; ++c)
            {
                const auto* first = signal[static_cast<size_t> (c)].data() + start;
                ours.emplace_back (first, first + length);
                theirs.emplace_back (first, first + length);
            }
            // Two slots cover the largest channel count; on mono blocks the second slot stays
            // null.
            std::array<float*, 2> ourChannels {}, theirChannels {};
            for (int c = 0; c < blockChannels; ++c)
            {
                ourChannels[static_cast<size_t> (c)] = ours[static_cast<size_t> (c)].data();
                theirChannels[static_cast<size_t> (c)] = theirs[static_cast<size_t> (c)].data();
            }

            juce::dsp::AudioBlock<float> block (theirChannels.data(),
                                                static_cast<size_t> (blockChannels),
                                                static_cast<size_t> (length));
            auto theirUp = reference.processSamplesUp (block);
            const auto ourUp = oversampler.up (ourChannels.data(), blockChannels, length);
            for (int c = 0; c < blockChannels; ++c)
                for (int i = 0; i < length << stages; ++i)
                    ASSERT_EQ (ourUp[static_cast<size_t> (c)][i],
                               theirUp.getChannelPointer (static_cast<size_t> (c))[i])
                        << "up, block " << b << ", channel " << c << ", sample " << i;

            // The result lands in theirs through the block's channel pointers.
            reference.processSamplesDown (block);
            oversampler.down (ourChannels.data(), blockChannels, length);
            for (int c = 0; c < blockChannels; ++c)
                for (int i = 0; i < length; ++i)
                    ASSERT_EQ (ours[static_cast<size_t> (c)][static_cast<size_t> (i)],
                               theirs[static_cast<size_t> (c)][static_cast<size_t> (i)])
                        << "down, block " << b << ", channel " << c << ", sample " << i;
            start += length;
        }
        reference.reset();
        // Both sides are reset together so they start the next pass from the same state.
        oversampler.reset();
    }
}

// caseName uses each case's name field to name its test instance.
INSTANTIATE_TEST_SUITE_P (FactorsAndChannels,
                          PolyphaseOversamplerMatchesJuce,
                          testing::Values (OversamplerCase { "x1Stereo", 0, 2 },
                                           OversamplerCase { "x2Mono", 1, 1 },
                                           OversamplerCase { "x2Stereo", 1, 2 },
                                           OversamplerCase { "x4Stereo", 2, 2 },
                                           OversamplerCase { "x8Mono", 3, 1 },
                                           OversamplerCase { "x16Stereo", 4, 2 }),
                          hx::test::caseName<OversamplerCase>);
} // namespace
