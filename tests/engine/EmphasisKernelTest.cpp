#include "engine/EmphasisRun.h"

#include "support/NamedCases.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

// Every vector kernel this CPU runs against the sections processed one sample at a time, bit for bit:
// the kernels promise the scalar arithmetic, so a fused multiply-add, a reordered sum or a lane that
// takes the wrong neighbour's output shows as a difference. Section counts cover a lone section,
// partly filled vectors, exactly filled ones and chains long enough to be split; run lengths cover
// runs shorter than the stagger and states carried from one run into the next.

namespace
{
using hx::test::caseName;
using hx::test::PrintTo;
using Type = hx::Emphasis::Type;

struct KernelCase
{
    const char* name;
    int numSections;
    bool inverse;
};

/** Bells, shelves and passes at spread frequencies, gains and Qs, as a pair's sections would be. */
std::vector<hx::Emphasis> designedSections (int count, bool inverse)
{
    constexpr double sampleRate = 96000.0;
    const Type forwardTypes[] { Type::Bell, Type::LowShelf, Type::HighShelf, Type::HighPass, Type::LowPass };
    const Type invertibleTypes[] { Type::Bell, Type::LowShelf, Type::HighShelf };
    std::vector<hx::Emphasis> sections (static_cast<size_t> (count));
    for (int s = 0; s < count; ++s)
    {
        const auto type = inverse ? invertibleTypes[s % 3] : forwardTypes[s % 5];
        const auto freqHz = 40.0 * std::pow (1.23, s);
        const auto gainDb = s % 2 == 0 ? -9.0 + s * 0.5 : 12.0 - s * 0.3;
        sections[static_cast<size_t> (s)].setParams (type, freqHz, gainDb, 0.5 + 0.4 * (s % 7), sampleRate);
    }
    return sections;
}

std::vector<double> noise (size_t length)
{
    std::mt19937 random (11);
    std::uniform_real_distribution<double> uniform (-1.0, 1.0);
    std::vector<double> samples (length);
    for (auto& x : samples)
        x = uniform (random);
    return samples;
}

class EmphasisKernel : public testing::TestWithParam<KernelCase>
{
};

TEST_P (EmphasisKernel, GivesTheSameBitsAsTheSectionsSampleBySample)
{
    const auto& c = GetParam();
    const auto input = noise (2000);

    auto reference = designedSections (c.numSections, c.inverse);
    auto expected = input;
    for (auto& x : expected)
        for (auto& section : reference)
            x = c.inverse ? section.processInverse (x) : section.processForward (x);

    for (const auto& kernel : hx::sectionRunKernels())
    {
        if (! kernel.isSupported)
            continue;

        auto sections = designedSections (c.numSections, c.inverse);
        std::vector<hx::Emphasis*> chain;
        for (auto& section : sections)
            chain.push_back (&section);

        auto actual = input;
        const int runLengths[] { 1, 2, 3, 7, 40, 256, 5, 600 };
        for (size_t start = 0, r = 0; start < actual.size(); ++r)
        {
            const auto length =
                std::min (static_cast<size_t> (runLengths[r % std::size (runLengths)]), actual.size() - start);
            kernel.run (chain.data(), c.numSections, actual.data() + start, static_cast<int> (length), c.inverse);
            start += length;
        }

        for (size_t i = 0; i < input.size(); ++i)
            ASSERT_EQ (std::bit_cast<std::uint64_t> (actual[i]), std::bit_cast<std::uint64_t> (expected[i]))
                << kernel.name << ", " << c.name << ", sample " << i << ": " << actual[i] << " instead of "
                << expected[i];

        for (size_t s = 0; s < sections.size(); ++s)
        {
            EXPECT_EQ (sections[s].ic1eq, reference[s].ic1eq) << kernel.name << ", " << c.name << ", section " << s;
            EXPECT_EQ (sections[s].ic2eq, reference[s].ic2eq) << kernel.name << ", " << c.name << ", section " << s;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (SectionCounts,
                          EmphasisKernel,
                          testing::Values (KernelCase { "OneForward", 1, false },
                                           KernelCase { "ThreeInverse", 3, true },
                                           KernelCase { "FourForward", 4, false },
                                           KernelCase { "FiveInverse", 5, true },
                                           KernelCase { "EightForward", 8, false },
                                           KernelCase { "NineInverse", 9, true },
                                           KernelCase { "SeventeenForward", 17, false },
                                           KernelCase { "TwentyInverse", 20, true },
                                           KernelCase { "ThirtyThreeForward", 33, false },
                                           KernelCase { "ThirtySixInverse", 36, true }),
                          caseName<KernelCase>);

} // namespace
