#include "OpenBench.h"

#include <cstdio>

// The editor benchmark's bench as pictures, to look at before and after a change to what or how it
// paints, and a check that its repaints cover every change: for each view at 100 % and 200 % pixel
// scale it paints the bench whole, then runs two seconds of the benchmark's steady steps, painting
// after each only what the ticks invalidated (as a window's peer does) into the same picture, and
// at the end compares that picture with the bench painted whole. Any pixel that differs (by more than
// a level of rounding) is a change that no repaint asked for. The programme, the ticks and their clock are the same on every run, so
// the pictures of two builds can be compared pixel for pixel.
//
//     hx_editor_pictures OUT_DIR     writes VIEW-SCALE.png (and VIEW-SCALE.stale.png where they differ)
//
// Prints per case the pixels that differ, and the device pixels repainted per second.

namespace
{
using namespace hx::perf;

bool writePng (const juce::Image& image, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream out (file);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
}

/** Pixels that differ at all between two pictures of one size, and the largest channel difference. */
std::pair<int, int> compare (const juce::Image& a, const juce::Image& b)
{
    int differing = 0, worst = 0;
    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly),
        db (b, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = da.getPixelColour (x, y), q = db.getPixelColour (x, y);
            const auto delta = std::max ({ std::abs (p.getRed() - q.getRed()),
                                           std::abs (p.getGreen() - q.getGreen()),
                                           std::abs (p.getBlue() - q.getBlue()) });
            worst = std::max (worst, delta);
            // The renderer may round an anti-aliased pixel where a clip rectangle cuts an edge by one
            // level: the same picture to the eye, and painted again by the next repaint there.
            if (delta > 1 && ++differing <= 3)
                std::printf ("  differs at %d,%d: %s, whole %s\n",
                             x,
                             y,
                             p.toDisplayString (false).toRawUTF8(),
                             q.toDisplayString (false).toRawUTF8());
        }
    return { differing, worst };
}

bool runCase (const juce::File& out, hx::bench::View view, const char* name, float scale)
{
    constexpr int seconds = 2;
    OpenBench bench;
    bench.setView (view);
    auto* dirty = new DirtyAreas();
    bench.editor.setCachedComponentImage (dirty); // owned by the editor from here

    auto image = bench.canvas (scale);
    bench.paint (image, scale);
    double repainted = 0.0;
    for (int step = 0; step < seconds * stepsPerSecond; ++step)
    {
        bench.playSeconds (1.0 / stepsPerSecond);
        dirty->areas.clear();
        bench.tickStep (step);
        if (dirty->areas.isEmpty())
            continue;
        dirty->areas.clipTo (bench.editor.getLocalBounds());
        for (const auto& area : dirty->areas)
            repainted += static_cast<double> (area.getWidth()) * area.getHeight() * scale * scale;
        bench.paint (image, scale, &dirty->areas);
    }

    auto whole = bench.canvas (scale);
    bench.paint (whole, scale);
    const auto [differing, worst] = compare (image, whole);
    const auto stem = juce::String (name) + "-" + juce::String (juce::roundToInt (scale * 100.0f));
    auto written = writePng (whole, out.getChildFile (stem + ".png"));
    if (differing > 0)
        written = writePng (image, out.getChildFile (stem + ".stale.png")) && written;
    std::printf ("%-16s %d x %d: %d pixels differ from the whole repaint (any by up to %d); %.0f pixels repainted a second\n",
                 stem.toRawUTF8(),
                 whole.getWidth(),
                 whole.getHeight(),
                 differing,
                 worst,
                 repainted / seconds);
    return written && differing == 0;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: hx_editor_pictures OUT_DIR\n");
        return 2;
    }
    const juce::ScopedJuceInitialiser_GUI juce;
    const juce::File out (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    out.createDirectory();
    auto allCovered = true;
    for (const auto& [view, name] : { std::pair { hx::bench::View::focus, "focus" },
                                      std::pair { hx::bench::View::allSix, "all-six" },
                                      std::pair { hx::bench::View::emphasis, "emphasis" } })
        for (const auto scale : { 1.0f, 2.0f })
            allCovered = runCase (out, view, name, scale) && allCovered;
    return allCovered ? 0 : 1;
}
