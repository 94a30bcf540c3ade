#include "editor/WidgetHarness.h"
#include "editor/widgets/Rocker.h"
#include "support/NamedCases.h"

#include <gtest/gtest.h>

namespace
{
using hx::bench::Rocker;
using hx::test::laidOut;
using hx::test::PrintTo;
using hx::test::WidgetHarness;

constexpr int slideTicks = 7;
// The thumb moves a seventh per tick; only float rounding of the steps separates it from k / 7.
constexpr float stepRounding = 1.0e-6f;

/** The columns the thumb covers in the rocker's middle row, inside its one-pixel outline: those that
    differ from the plate just inside the left edge, where the thumb never reaches. Empty when they are
    not one run. */
juce::Range<int> thumbColumns (Rocker& rocker)
{
    const auto image = hx::test::snapshot (rocker);
    const auto y = image.getHeight() / 2;
    const auto plate = image.getPixelAt (1, y);
    int first = -1, last = -1;
    for (int x = 1; x < image.getWidth() - 1; ++x)
        if (image.getPixelAt (x, y) != plate)
        {
            if (first >= 0 && x != last + 1)
                return {};
            first = first < 0 ? x : first;
            last = x;
        }
    return first < 0 ? juce::Range<int>() : juce::Range<int> (first, last + 1);
}

TEST (WidgetRocker, InvertedOnABypassShowsOnAtOnceAndSlidesOffOverSevenTicksWhenClicked)
{
    WidgetHarness bench;
    ASSERT_EQ (bench.plain ("sat_bypass"), 0.0f);
    Rocker rocker { bench.state, "sat_bypass", true };
    laidOut (rocker, 40, 21);

    EXPECT_TRUE (rocker.isOn());
    EXPECT_EQ (rocker.thumbPosition(), 1.0f) << "no slide at construction";
    // 40 x 21: the thumb is 18 wide inside a 2-pixel margin, with 18 pixels of travel.
    EXPECT_EQ (thumbColumns (rocker), juce::Range<int> (20, 38));

    bench.mouse.click (rocker, { 20.0f, 10.0f });

    EXPECT_EQ (bench.plain ("sat_bypass"), 1.0f);
    EXPECT_TRUE (bench.recorder.isOneGesture ("sat_bypass"));
    EXPECT_FALSE (rocker.isOn());
    for (int tick = 1; tick < slideTicks; ++tick)
    {
        rocker.timerCallback();
        EXPECT_NEAR (rocker.thumbPosition(), 1.0f - static_cast<float> (tick) / slideTicks, stepRounding) << tick;
    }
    rocker.timerCallback();
    EXPECT_EQ (rocker.thumbPosition(), 0.0f);
    EXPECT_EQ (thumbColumns (rocker), juce::Range<int> (2, 20));
}

struct ShownCase
{
    const char* name;
    const char* id;
    bool inverted;
    float hostValue;
    bool shownOn;
};

class RockerShows : public testing::TestWithParam<ShownCase>
{
};

TEST_P (RockerShows, AHostChangeAndSlidesThereInSevenTicks)
{
    const auto& c = GetParam();
    WidgetHarness bench;
    Rocker rocker { bench.state, c.id, c.inverted };
    laidOut (rocker, 40, 21);
    ASSERT_NE (rocker.isOn(), c.shownOn) << "each case starts from the other side";

    bench.setFromHost (c.id, c.hostValue);

    EXPECT_EQ (rocker.isOn(), c.shownOn);
    EXPECT_EQ (rocker.getToggleState(), c.shownOn) << "what a screen reader is told";
    const auto end = c.shownOn ? 1.0f : 0.0f;
    for (int tick = 1; tick < slideTicks; ++tick)
    {
        rocker.timerCallback();
        EXPECT_NE (rocker.thumbPosition(), end) << "arrived early, at tick " << tick;
    }
    rocker.timerCallback();
    EXPECT_EQ (rocker.thumbPosition(), end);
}

// "fast_bypass" starts at 1 and "sat_bypass" at 0.
INSTANTIATE_TEST_SUITE_P (
    WidgetRocker,
    RockerShows,
    testing::Values (ShownCase { "PlainGoesOff", "fast_bypass", false, 0.0f, false },
                     ShownCase { "PlainGoesOn", "sat_bypass", false, 1.0f, true },
                     ShownCase { "InvertedGoesOffWhenBypassed", "sat_bypass", true, 1.0f, false },
                     ShownCase { "InvertedGoesOnWhenNoLongerBypassed", "fast_bypass", true, 0.0f, true }),
    hx::test::caseName<ShownCase>);
} // namespace
