#include "engine/TruePeakDetector.h"
#include "support/PinkNoise.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <vector>

// A host's block size decides how the detector's runs are cut, never what it reads: every cut of the
// same loud stereo signal gives the same levels, bit for bit, as one long pass.

namespace
{
std::vector<float> levelsInBlocksOf (int blockSize, const std::vector<float>& left, const std::vector<float>& right)
{
    hx::TruePeakDetector detector;
    std::vector<float> levels (left.size());
    for (size_t start = 0; start < left.size(); start += static_cast<size_t> (blockSize))
    {
        const auto length = std::min (static_cast<size_t> (blockSize), left.size() - start);
        const float* channels[] { left.data() + start, right.data() + start };
        detector.process (channels, 2, static_cast<int> (length), levels.data() + start, 0.0f);
    }
    return levels;
}

TEST (TruePeakDetector, ReadsTheSameWhateverTheBlockSize)
{
    const auto left = hx::test::pinkNoise (3000, 0.0f, 3);
    const auto right = hx::test::pinkNoise (3000, -2.0f, 5);
    const auto whole = levelsInBlocksOf (3000, left, right);
    for (const auto blockSize : { 1, 7, 16, 23, 24, 25, 100, 256, 512 })
    {
        const auto cut = levelsInBlocksOf (blockSize, left, right);
        const auto differs = std::mismatch (cut.begin(),
                                            cut.end(),
                                            whole.begin(),
                                            [] (float a, float b)
                                            { return std::bit_cast<std::uint32_t> (a) == std::bit_cast<std::uint32_t> (b); });
        EXPECT_EQ (differs.first, cut.end()) << "blocks of " << blockSize << " differ first at sample "
                                             << (differs.first - cut.begin());
    }
}
} // namespace
