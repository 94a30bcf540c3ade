#include "tools/ToolCommand.h"

#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <set>

namespace
{
const juce::Colour benchPaper { 0xffd5cdba };
constexpr int firstViewDesignWidth = 1180;

class SnapshotCommand : public hx::test::ToolCommand
{
protected:
    /** A snapshot of the editor with the saturation driven, at a pixel scale; invalid on failure. */
    juce::Image snapshotAt (const juce::String& scale) const
    {
        const auto name = "bench-" + scale + "x.png";
        const auto result = run ({ "snapshot", name, "--scale", scale, "--set", "sat_drive=12" });
        EXPECT_EQ (result.exitCode, 0) << result.err;
        EXPECT_TRUE (result.err.isEmpty()) << result.err;
        EXPECT_TRUE (result.out.contains ("wrote ")) << result.out;
        return juce::ImageFileFormat::loadFrom (folder.getChildFile (name));
    }
};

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
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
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
} // namespace
