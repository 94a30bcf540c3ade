#include "engine/EmphasisRun.h"

#include "support/NamedCases.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

// Every vector kernel this CPU runs against the sections processed one sample at a time, bit for bit:
// the kernels promise the scalar arithmetic, so a fused multiply-add, a reordered sum or a lane that
// takes the wrong neighbour's output shows as a difference. Section counts cover a lone section,
// partly filled vectors, exactly filled ones and chains long enough to be split, for one channel and
// for two side by side (of equal and of different lengths); run lengths cover runs shorter than the
// stagger, runs worked in pieces and states carried from one run into the next. The signals make the
// states flush: a decay into silence takes them under the floor and back up from zero, a NaN and an
// infinity make them non-finite, in one channel only where there are two.

namespace
{
using hx::test::caseName;
using hx::test::PrintTo;
using Type = hx::Emphasis::Type;

enum class Signal
{
    noise,
    decayIntoSilence, // noise, long silence, noise again
    nonFinite         // noise with a NaN and an infinity in the first channel
};

struct KernelCase
{
    const char* name;
    std::vector<int> numSections; // per channel
    bool inverse;
    Signal signal;
};

/** Bells, shelves and passes at spread frequencies, gains and Qs, as a pair's sections would be. At
    the lower rate they decay into silence in fewer samples. */
std::vector<hx::Emphasis> designedSections (int count, bool inverse, int channel, Signal signal)
{
    const auto sampleRate = signal == Signal::decayIntoSilence ? 8000.0 : 96000.0;
    const Type forwardTypes[] { Type::Bell, Type::LowShelf, Type::HighShelf, Type::HighPass, Type::LowPass };
    const Type invertibleTypes[] { Type::Bell, Type::LowShelf, Type::HighShelf };
    std::vector<hx::Emphasis> sections (static_cast<size_t> (count));
    for (int s = 0; s < count; ++s)
    {
        const auto type = inverse ? invertibleTypes[s % 3] : forwardTypes[(s + channel) % 5];
        const auto freqHz = 40.0 * std::pow (1.23, s) * (1.0 + 0.1 * channel);
        const auto gainDb = s % 2 == 0 ? -9.0 + s * 0.5 : 12.0 - s * 0.3;
        sections[static_cast<size_t> (s)].setParams (type, freqHz, gainDb, 0.5 + 0.4 * (s % 7), sampleRate);
    }
    return sections;
}

// Long enough a silence for every section's states to decay under the floor.
constexpr size_t silenceBegin = 1500, silenceEnd = 90000;

std::vector<double> input (Signal signal, int channel)
{
    std::mt19937 random (11 + static_cast<unsigned> (channel));
    std::uniform_real_distribution<double> uniform (-1.0, 1.0);
    std::vector<double> samples (signal == Signal::decayIntoSilence ? silenceEnd + 1500 : 2000);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = signal == Signal::decayIntoSilence && i >= silenceBegin && i < silenceEnd ? 0.0 : uniform (random);
    if (signal == Signal::nonFinite && channel == 0)
    {
        samples[300] = std::numeric_limits<double>::quiet_NaN();
        samples[1100] = std::numeric_limits<double>::infinity();
    }
    return samples;
}

class EmphasisKernel : public testing::TestWithParam<KernelCase>
{
};

TEST_P (EmphasisKernel, GivesTheSameBitsAsTheSectionsSampleBySample)
{
    const auto& c = GetParam();
    const auto numChannels = static_cast<int> (c.numSections.size());

    std::vector<std::vector<double>> inputs, expected;
    std::vector<std::vector<hx::Emphasis>> reference;
    for (int channel = 0; channel < numChannels; ++channel)
    {
        inputs.push_back (input (c.signal, channel));
        reference.push_back (
            designedSections (c.numSections[static_cast<size_t> (channel)], c.inverse, channel, c.signal));
        expected.push_back (inputs.back());
        for (size_t i = 0; i < expected.back().size(); ++i)
        {
            if (c.signal == Signal::decayIntoSilence && (i == silenceEnd || i == expected.back().size() - 1))
            {
                for (const auto& section : reference.back())
                    ASSERT_EQ (section.ic1eq == 0.0, i == silenceEnd)
                        << c.name << ": the silence should flush every state, the signal after it wake every section";
            }
            for (auto& section : reference.back())
                expected.back()[i] = c.inverse ? section.processInverse (expected.back()[i])
                                               : section.processForward (expected.back()[i]);
        }
    }

    for (const auto& kernel : hx::sectionRunKernels())
    {
        if (! kernel.isSupported)
            continue;

        std::vector<std::vector<hx::Emphasis>> sections;
        std::vector<std::vector<hx::Emphasis*>> chains;
        auto actual = inputs;
        for (int channel = 0; channel < numChannels; ++channel)
        {
            sections.push_back (
                designedSections (c.numSections[static_cast<size_t> (channel)], c.inverse, channel, c.signal));
            chains.emplace_back();
            for (auto& section : sections.back())
                chains.back().push_back (&section);
        }

        const int runLengths[] { 1, 2, 3, 7, 40, 256, 5, 2500 };
        const auto total = actual[0].size();
        for (size_t start = 0, r = 0; start < total; ++r)
        {
            const auto length = std::min (static_cast<size_t> (runLengths[r % std::size (runLengths)]), total - start);
            std::vector<hx::ChannelSections> channels;
            for (int channel = 0; channel < numChannels; ++channel)
            {
                const auto k = static_cast<size_t> (channel);
                channels.push_back (
                    { chains[k].data(), static_cast<int> (chains[k].size()), actual[k].data() + start });
            }
            kernel.run (channels.data(), numChannels, static_cast<int> (length), c.inverse);
            start += length;
        }

        for (size_t channel = 0; channel < actual.size(); ++channel)
        {
            for (size_t i = 0; i < total; ++i)
                ASSERT_TRUE (std::bit_cast<std::uint64_t> (actual[channel][i]) ==
                                 std::bit_cast<std::uint64_t> (expected[channel][i]) ||
                             (std::isnan (actual[channel][i]) && std::isnan (expected[channel][i])))
                    << kernel.name << ", " << c.name << ", channel " << channel << ", sample " << i << ": "
                    << actual[channel][i] << " instead of " << expected[channel][i];

            for (size_t s = 0; s < sections[channel].size(); ++s)
            {
                const auto& got = sections[channel][s];
                const auto& want = reference[channel][s];
                EXPECT_EQ (std::bit_cast<std::uint64_t> (got.ic1eq), std::bit_cast<std::uint64_t> (want.ic1eq))
                    << kernel.name << ", " << c.name << ", channel " << channel << ", section " << s;
                EXPECT_EQ (std::bit_cast<std::uint64_t> (got.ic2eq), std::bit_cast<std::uint64_t> (want.ic2eq))
                    << kernel.name << ", " << c.name << ", channel " << channel << ", section " << s;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P (
    SectionCounts,
    EmphasisKernel,
    testing::Values (KernelCase { "OneForward", { 1 }, false, Signal::noise },
                     KernelCase { "ThreeInverse", { 3 }, true, Signal::noise },
                     KernelCase { "FourForward", { 4 }, false, Signal::noise },
                     KernelCase { "FiveInverse", { 5 }, true, Signal::noise },
                     KernelCase { "EightForward", { 8 }, false, Signal::noise },
                     KernelCase { "NineInverse", { 9 }, true, Signal::noise },
                     KernelCase { "SeventeenForward", { 17 }, false, Signal::noise },
                     KernelCase { "TwentyInverse", { 20 }, true, Signal::noise },
                     KernelCase { "ThirtyThreeForward", { 33 }, false, Signal::noise },
                     KernelCase { "ThirtySixInverse", { 36 }, true, Signal::noise },
                     KernelCase { "StereoOneForward", { 1, 1 }, false, Signal::noise },
                     KernelCase { "StereoFiveInverse", { 5, 5 }, true, Signal::noise },
                     KernelCase { "StereoTwentyForward", { 20, 20 }, false, Signal::noise },
                     KernelCase { "StereoTwentyInverse", { 20, 20 }, true, Signal::noise },
                     KernelCase { "StereoThirtySixForward", { 36, 36 }, false, Signal::noise },
                     KernelCase { "StereoTwentyAndSevenInverse", { 20, 7 }, true, Signal::noise },
                     KernelCase { "StereoThreeAndThirtyFourForward", { 3, 34 }, false, Signal::noise },
                     KernelCase { "StereoFourAndNoneForward", { 4, 0 }, false, Signal::noise },
                     KernelCase { "TwentyInverseIntoSilence", { 20 }, true, Signal::decayIntoSilence },
                     KernelCase { "StereoTwentyForwardIntoSilence", { 20, 20 }, false, Signal::decayIntoSilence },
                     KernelCase { "StereoNineAndFourInverseIntoSilence", { 9, 4 }, true, Signal::decayIntoSilence },
                     KernelCase { "NineForwardNonFinite", { 9 }, false, Signal::nonFinite },
                     KernelCase { "StereoTwentyInverseNonFinite", { 20, 20 }, true, Signal::nonFinite },
                     KernelCase { "StereoThirtySixForwardNonFinite", { 36, 36 }, false, Signal::nonFinite }),
    caseName<KernelCase>);

} // namespace
