#include "engine/ProbeRing.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
TEST (ProbeRing, LatestWindowIsOldestFirstAcrossTheWrap)
{
    hx::ProbeRing ring;
    constexpr int extra = 100;
    for (int i = 0; i < hx::ProbeRing::size + extra; ++i)
        ring.push (static_cast<float> (i));

    EXPECT_EQ (ring.writeIndex(), extra);

    std::vector<float> window (hx::ProbeRing::size);
    ring.copyLatest (window.data());
    for (int i = 0; i < hx::ProbeRing::size; ++i)
        ASSERT_EQ (window[static_cast<size_t> (i)], static_cast<float> (extra + i)) << "window index " << i;
}
} // namespace
