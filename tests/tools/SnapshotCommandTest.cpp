#include "tools/ToolCommand.h"

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <vector>

namespace
{
const juce::Colour benchPaper { 0xffd5cdba };
const juce::Colour benchInk { 0xff1a1813 };
constexpr int firstViewDesignWidth = 1180;
constexpr int headerRows = 120; // the header ends near row 90 of a picture at scale 1

class SnapshotCommand : public hx::test::ToolCommand
{
protected:
    /** A snapshot of the editor with the saturation driven, taken after `more` options; invalid on
        failure. */
    juce::Image snapshot (const juce::String& name, const juce::StringArray& more) const
    {
        juce::StringArray args { "snapshot", name, "--set", "sat_drive=12" };
        args.addArray (more);
        const auto result = run (args);
        EXPECT_EQ (result.exitCode, 0) << result.err;
        EXPECT_TRUE (result.err.isEmpty()) << result.err;
        EXPECT_TRUE (result.out.contains ("wrote ")) << result.out;
        return juce::ImageFileFormat::loadFrom (folder.getChildFile (name));
    }

    juce::Image snapshotAt (const juce::String& scale) const
    {
        return snapshot ("bench-" + scale + "x.png", { "--scale", scale });
    }
};

bool hasNoDisplay()
{
    return juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty();
}

struct NoDisplayCase
{
    const char* name;
    const char* environment; // how the display is taken away
    const char* message;     // part of the one-line error
};

class SnapshotWithoutDisplay : public SnapshotCommand, public testing::WithParamInterface<NoDisplayCase>
{
};

// Without a display there is nothing to open the editor on: one line says so, and the file the
// snapshot would have replaced stays as it was.
TEST_P (SnapshotWithoutDisplay, FailsInOneLineAndKeepsTheOutput)
{
    folder.getChildFile ("bench.png").replaceWithText ("previous snapshot");

    const auto result = run ({ "snapshot", "bench.png", "--scale", "2" }, GetParam().environment);

    EXPECT_NE (result.exitCode, 0);
    EXPECT_EQ (juce::StringArray::fromLines (result.err.trimEnd()).size(), 1) << result.err;
    EXPECT_TRUE (result.err.startsWith ("halvex-render: error: no X display")) << result.err;
    EXPECT_TRUE (result.err.contains (GetParam().message)) << result.err;
    EXPECT_EQ (folder.getChildFile ("bench.png").loadFileAsString(), "previous snapshot");
    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false, "*.png").size(), 1) << "no temporary file left";
}

INSTANTIATE_TEST_SUITE_P (NoDisplay,
                          SnapshotWithoutDisplay,
                          testing::Values (NoDisplayCase { "Unset", "env -u DISPLAY", "DISPLAY is not set" },
                                           NoDisplayCase { "Unreachable", "DISPLAY=:65432", "cannot open ':65432'" }),
                          [] (const auto& testCase) { return std::string (testCase.param.name); });

/** How many of the image's aligned 2 x 2 blocks hold more than one colour: none in a picture made
    by doubling every pixel of a smaller one. */
int mixedBlocks (const juce::Image& image)
{
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    int count = 0;
    for (int y = 0; y + 1 < image.getHeight(); y += 2)
        for (int x = 0; x + 1 < image.getWidth(); x += 2)
        {
            const auto corner = pixels.getPixelColour (x, y);
            if (pixels.getPixelColour (x + 1, y) != corner || pixels.getPixelColour (x, y + 1) != corner ||
                pixels.getPixelColour (x + 1, y + 1) != corner)
                ++count;
        }
    return count;
}

/** The mean difference per channel (0 to 255) between a picture and one twice its size averaged
    down to it. */
double differenceToHalf (const juce::Image& image, const juce::Image& twice)
{
    const juce::Image::BitmapData small (image, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData large (twice, juce::Image::BitmapData::readOnly);
    const auto width = std::min (image.getWidth(), twice.getWidth() / 2);
    const auto height = std::min (image.getHeight(), twice.getHeight() / 2);
    double sum = 0.0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const juce::Colour quad[] { large.getPixelColour (2 * x, 2 * y),
                                        large.getPixelColour (2 * x + 1, 2 * y),
                                        large.getPixelColour (2 * x, 2 * y + 1),
                                        large.getPixelColour (2 * x + 1, 2 * y + 1) };
            const auto here = small.getPixelColour (x, y);
            const auto channel = [&] (auto get)
            {
                const auto mean = (get (quad[0]) + get (quad[1]) + get (quad[2]) + get (quad[3])) / 4.0;
                return std::abs (mean - get (here));
            };
            sum += channel ([] (juce::Colour c) { return static_cast<double> (c.getRed()); }) +
                   channel ([] (juce::Colour c) { return static_cast<double> (c.getGreen()); }) +
                   channel ([] (juce::Colour c) { return static_cast<double> (c.getBlue()); });
        }
    return sum / (3.0 * width * height);
}

std::set<juce::uint32> coloursIn (const juce::Image& image)
{
    std::set<juce::uint32> colours;
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            colours.insert (pixels.getPixelColour (x, y).getARGB());
    return colours;
}

// The same bench at 1x and 2x: the 2x picture is exactly twice the size, shows the same thing, and
// was painted at that density rather than enlarged.
TEST_F (SnapshotCommand, DrawsTheEditorAtEachScale)
{
    if (hasNoDisplay())
        GTEST_SKIP() << "needs an X display: run under scripts/with-display.sh";

    const auto one = snapshotAt ("1");
    const auto two = snapshotAt ("2");
    ASSERT_TRUE (one.isValid() && two.isValid());

    // The editor opens fitted to the display, at no less than its smallest size.
    EXPECT_GE (one.getWidth(), static_cast<int> (0.55 * firstViewDesignWidth));
    // Twice a size rounded to whole pixels: within one pixel of twice the 1x size.
    EXPECT_NEAR (two.getWidth(), 2 * one.getWidth(), 1);
    EXPECT_NEAR (two.getHeight(), 2 * one.getHeight(), 1);

    for (const auto* image : { &one, &two })
    {
        const auto colours = coloursIn (*image);
        EXPECT_TRUE (colours.contains (benchPaper.getARGB())) << "no bench paper at " << image->getWidth() << " wide";
        EXPECT_GT (colours.size(), 16u) << "the header's type and meters are anti-aliased in many shades";
    }

    // Nearly all of the difference is anti-aliasing along edges; the bench drawn only in part of the
    // window, or another layout, differs by tens.
    EXPECT_LT (differenceToHalf (one, two), 2.0);
    // The header's type alone leaves thousands of blocks with an edge through them.
    EXPECT_GT (mixedBlocks (two), 2000) << "the 2x picture is the 1x one with its pixels doubled";
}

/** A horizontal run of one colour in a picture. */
struct Run
{
    int y = -1, left = 0, right = 0; // right is one past the last pixel

    int width() const { return right - left; }
    juce::String point (int x) const { return juce::String (x) + "," + juce::String (y); }
};

/** The selected view tab, as a user finds it: the leftmost box filled with ink in the header, a run
    of ink wide enough not to be a stroke of type, repeated on many rows (the master switch, the other
    ink box there, is right of the tabs). Its y is the box's middle row, between the rows its label
    crosses. */
Run selectedTab (const juce::Image& image)
{
    constexpr int boxWidth = 40, boxRows = 8; // a tab is over 60 wide and near 30 high
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    std::map<std::pair<int, int>, std::vector<int>> rowsOfRun; // (left, right) -> the rows it fills
    for (int y = 0; y < std::min (headerRows, image.getHeight()); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            if (pixels.getPixelColour (x, y) != benchInk)
                continue;
            auto end = x;
            while (end < image.getWidth() && pixels.getPixelColour (end, y) == benchInk)
                ++end;
            if (end - x >= boxWidth)
                rowsOfRun[{ x, end }].push_back (y);
            x = end;
        }
    for (const auto& [run, rows] : rowsOfRun) // leftmost first
        if (static_cast<int> (rows.size()) >= boxRows)
            return { (rows.front() + rows.back()) / 2, run.first, run.second };
    return {};
}

/** The smallest rectangle around every pixel in which two pictures of one size differ. */
/** Where two pictures differ by more than a level or two of a channel: the anti-aliased edge of a
    curve designed again for a new layout may land a level apart, which nobody sees. */
juce::Rectangle<int> differenceBounds (const juce::Image& a, const juce::Image& b)
{
    const juce::Image::BitmapData first (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData second (b, juce::Image::BitmapData::readOnly);
    const auto differs = [] (juce::Colour p, juce::Colour q)
    {
        constexpr int levels = 2;
        return std::abs (p.getRed() - q.getRed()) > levels || std::abs (p.getGreen() - q.getGreen()) > levels ||
               std::abs (p.getBlue() - q.getBlue()) > levels || std::abs (p.getAlpha() - q.getAlpha()) > levels;
    };
    juce::Rectangle<int> bounds;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (differs (first.getPixelColour (x, y), second.getPixelColour (x, y)))
                bounds = bounds.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : bounds.getUnion ({ x, y, 1, 1 });
    return bounds;
}

// A user takes the bench in FOCUS, finds the ALL SIX tab beside the selected one and clicks it: the
// picture shows the six cards, which lay the bench out wider, at any scale; clicking the FOCUS tab
// in that picture brings back the first one.
TEST_F (SnapshotCommand, ClicksChooseTheViewBeforeThePicture)
{
    if (hasNoDisplay())
        GTEST_SKIP() << "needs an X display: run under scripts/with-display.sh";

    const auto focus = snapshot ("focus.png", {});
    ASSERT_TRUE (focus.isValid());
    const auto focusTab = selectedTab (focus);
    ASSERT_GE (focusTab.y, 0) << "no selected tab in the header";
    // The cells are of one width: the next one's middle.
    const auto allSixTab = focusTab.point (focusTab.right + focusTab.width() / 2);

    const auto allSix = snapshot ("all-six.png", { "--click", allSixTab });
    ASSERT_TRUE (allSix.isValid());
    const auto aspect = [] (const juce::Image& image) { return double (image.getWidth()) / image.getHeight(); };
    // Six cards side by side against the detail plate under the strip: the window's shape changes.
    EXPECT_GT (aspect (allSix), 1.3 * aspect (focus)) << allSix.getWidth() << " x " << allSix.getHeight();

    // The same point at scale 2 lands on the same tab: the coordinates are the editor's, not the window's.
    const auto allSixTwice = snapshot ("all-six-2x.png", { "--click", allSixTab, "--scale", "2" });
    ASSERT_TRUE (allSixTwice.isValid());
    EXPECT_NEAR (allSixTwice.getWidth(), 2 * allSix.getWidth(), 1);
    EXPECT_NEAR (allSixTwice.getHeight(), 2 * allSix.getHeight(), 1);

    // Each click lands on the editor as the clicks before it left it: the FOCUS tab is where the
    // ALL SIX picture shows it.
    const auto shownTab = selectedTab (allSix);
    ASSERT_GE (shownTab.y, 0) << "no selected tab in the ALL SIX header";
    const auto back =
        snapshot ("back.png",
                  { "--click", allSixTab, "--click", shownTab.point (shownTab.left - shownTab.width() / 2) });
    ASSERT_TRUE (back.isValid());
    ASSERT_EQ (back.getBounds(), focus.getBounds());
    // The same bench and readings, pixel for pixel: a click takes no keyboard focus, so no outline
    // stays around the clicked tab.
    const auto changed = differenceBounds (back, focus);
    EXPECT_TRUE (changed.isEmpty()) << "changed " << changed.toString();
}

struct BadClickCase
{
    const char* name;
    const char* point;
    int exitCode;
    const char* message; // part of the one-line error
};

class SnapshotRefusesClick : public SnapshotCommand, public testing::WithParamInterface<BadClickCase>
{
};

// A point that is not one, or lies outside the editor, fails in one line before anything is written.
TEST_P (SnapshotRefusesClick, InOneLineAndKeepsTheOutput)
{
    if (hasNoDisplay())
        GTEST_SKIP() << "needs an X display: run under scripts/with-display.sh";
    folder.getChildFile ("bench.png").replaceWithText ("previous snapshot");

    const auto result = run ({ "snapshot", "bench.png", "--click", GetParam().point });

    EXPECT_EQ (result.exitCode, GetParam().exitCode);
    EXPECT_EQ (juce::StringArray::fromLines (result.err.trimEnd()).size(), 1) << result.err;
    EXPECT_TRUE (result.err.contains (GetParam().message)) << result.err;
    EXPECT_EQ (folder.getChildFile ("bench.png").loadFileAsString(), "previous snapshot");
    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false, "*.png").size(), 1) << "no temporary file left";
}

INSTANTIATE_TEST_SUITE_P (
    BadPoints,
    SnapshotRefusesClick,
    testing::Values (BadClickCase { "PastTheRight", "5000,40", 1, "--click 5000,40 is outside the editor, which is " },
                     BadClickCase { "AboveTheTop", "40,-1", 1, "--click 40,-1 is outside the editor" },
                     BadClickCase { "OneNumber", "880", 2, "--click must be X,Y in whole pixels" },
                     BadClickCase { "Fraction", "880.5,60", 2, "not '880.5,60'" }),
    [] (const auto& testCase) { return std::string (testCase.param.name); });
} // namespace
