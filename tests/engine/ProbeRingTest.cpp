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
// A writer holds the position while it pushes and publishes it when it goes: readers see the block
// only then, and the ring holds what pushing one sample at a time gives, across the wrap.
TEST (ProbeRing, WriterPublishesItsSamplesWhenItGoes)
{
    hx::ProbeRing one, many;
    for (int i = 0; i < hx::ProbeRing::size - 3; ++i)
    {
        one.push (static_cast<float> (i));
        many.push (static_cast<float> (i));
    }
    {
        hx::ProbeRing::Writer writer (many);
        for (int i = 0; i < 10; ++i)
        {
            writer.push (static_cast<float> (1000 + i));
            one.push (static_cast<float> (1000 + i));
        }
        EXPECT_EQ (many.writeIndex(), hx::ProbeRing::size - 3);
    }
    EXPECT_EQ (many.writeIndex(), 7);
    for (int i = 0; i < hx::ProbeRing::size; ++i)
        ASSERT_EQ (many.sampleAt (i), one.sampleAt (i)) << "slot " << i;
}
} // namespace
