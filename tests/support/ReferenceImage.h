/*
 * Gives tests one assertion that compares a rendered juce::Image with a PNG on disk and returns a
 * gtest AssertionResult that carries the reason. It first checks an environment switch that
 * rewrites the reference and returns, then loads the reference and checks it exists and matches in
 * size, then makes one per-pixel pass that counts differences and builds a diff image. The
 * writePng and keepActual lambdas share the failure folder and supply the paths named in the
 * messages.
 */
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace hx::test
{
/** Compares a rendered image with a checked-in reference PNG. A pixel differs when any channel is
    more than `channelTolerance` apart; the comparison passes while at most `allowedShare` of the
    pixels differ (anti-aliasing may move a little between compilers). On a failure the actual image
    and a map of the differing pixels are written beside the test binary. With
    HX_UPDATE_REFERENCES=1 in the environment the reference is written instead
    (scripts/update-reference-images.sh). */
inline testing::AssertionResult matchesReference (const juce::Image& actual,
                                                  const juce::File& reference,
                                                  int channelTolerance = 8,
                                                  double allowedShare = 0.002)
{
    const auto writePng = [] (const juce::Image& image, const juce::File& file)
    {
        // FileOutputStream appends to a file that already exists, so deleting first keeps a
        // shorter PNG from being left with the old file's tail.
        file.deleteFile();
        juce::FileOutputStream out (file);
        return out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
    };

    // Update mode needs the exact value "1"; an unset variable or any other value compares as
    // usual.
    if (const auto* update = std::getenv ("HX_UPDATE_REFERENCES"); update != nullptr && juce::String (update) == "1")
    {
        reference.getParentDirectory().createDirectory();
        return writePng (actual, reference)
                   ? testing::AssertionSuccess() << "reference written"
                   : testing::AssertionFailure() << "could not write " << reference.getFullPathName();
    }

    // An image that is missing or cannot be decoded loads as invalid and is reported below.
    const auto expected = juce::ImageFileFormat::loadFrom (reference);
    const auto outputs = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                             .getParentDirectory()
                             .getChildFile ("reference-failures");
    const auto name = reference.getFileNameWithoutExtension();
    const auto keepActual = [&]
    {
        outputs.createDirectory();
        writePng (actual, outputs.getChildFile (name + ".actual.png"));
        return outputs.getFullPathName().toStdString();
    };

    if (! expected.isValid())
        return testing::AssertionFailure()
               << "no reference " << reference.getFullPathName() << "; actual in " << keepActual();
    // Sizes are checked before the pixel loop because that loop reads both images at the same
    // coordinates.
    if (expected.getBounds() != actual.getBounds())
        return testing::AssertionFailure()
               << "size " << actual.getWidth() << "x" << actual.getHeight() << ", reference " << expected.getWidth()
               << "x" << expected.getHeight() << "; actual in " << keepActual();

    juce::Image diff (juce::Image::ARGB, actual.getWidth(), actual.getHeight(), true);
    int differing = 0, worst = 0;
    for (int y = 0; y < actual.getHeight(); ++y)
        for (int x = 0; x < actual.getWidth(); ++x)
        {
            const auto a = actual.getPixelAt (x, y), e = expected.getPixelAt (x, y);
            // A pixel's delta is its largest channel difference, so with tolerance 8 a pixel whose
            // alpha alone is off by 9 counts as differing.
            const auto delta = std::max ({ std::abs (a.getRed() - e.getRed()),
                                           std::abs (a.getGreen() - e.getGreen()),
                                           std::abs (a.getBlue() - e.getBlue()),
                                           std::abs (a.getAlpha() - e.getAlpha()) });
            worst = std::max (worst, delta);
            if (delta > channelTolerance)
            {
                ++differing;
                diff.setPixelAt (x, y, juce::Colours::red);
            }
            else
                diff.setPixelAt (x, y, e.withAlpha (0.15f));
        }

    // For example, a 200x100 image has 20000 pixels, and with allowedShare 0.002 up to 40 may
    // differ and still pass, while 41 fails.
    const auto share = static_cast<double> (differing) / (actual.getWidth() * actual.getHeight());
    if (share <= allowedShare)
        return testing::AssertionSuccess();
    // Saving the actual image first also creates the folder that the diff is then written into.
    const auto where = keepActual();
    writePng (diff, outputs.getChildFile (name + ".diff.png"));
    return testing::AssertionFailure() << differing << " pixels (" << share * 100.0 << " %) differ by up to " << worst
                                       << " from " << reference.getFullPathName() << "; actual and diff in " << where;
}
} // namespace hx::test
