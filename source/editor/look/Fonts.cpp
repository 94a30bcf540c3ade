/*
 * Resolves the bench's font families and builds fonts from them. Each family helper runs pick()
 * once over a list that puts embedded faces ahead of installed ones, then keeps the answer in a
 * function-local static. The four font makers share one process-wide map keyed by kind, size,
 * variant and weight. On a miss they build the font through makeFont(), which uses an embedded
 * typeface when one matches and the family name otherwise, and from then on they return copies.
 * Nothing guards the statics, so every call belongs on one thread.
 */
#include "Fonts.h"

#include "EmbeddedFaces.h"

#include <algorithm>
#include <map>
#include <tuple>

namespace hx::bench::fonts
{
namespace
{
    // Mono and sans heights are multiplied by this, so size 8 is drawn 10.72 high. Display and
    // serif use their size unchanged.
    constexpr float textHeightFactor = 1.34f;

    /** Embedded faces first, so the bench picks its own type wherever a family is preferred. */
    const juce::StringArray& availableFamilies()
    {
        static const juce::StringArray names = []
        {
            auto all = EmbeddedFaces::get().families();
            // addArray appends, so an embedded name stands before the same installed name, and
            // pick() returns the embedded spelling.
            all.addArray (juce::Font::findAllTypefaceNames());
            return all;
        }();
        return names;
    }

    enum class Kind
    {
        mono,
        sans,
        display,
        serif
    };

    /** Each font the bench asks for is made once: paint routines ask for a few dozen, many times a
        second, and making one looks its face up and takes a lock. A copy shares the original's data. */
    template <typename Make>
    juce::Font cached (Kind kind, float size, float variant, bool bold, Make make)
    {
        // Float keys must match exactly, so 8.0f and 8.0001f make two entries.
        static std::map<std::tuple<Kind, float, float, bool>, juce::Font> made;
        const auto key = std::make_tuple (kind, size, variant, bold);
        if (const auto found = made.find (key); found != made.end())
            return found->second;
        // make() runs only on a miss. Its lambda captures the caller's arguments by reference, and
        // it runs inside this call while they still exist.
        return made.emplace (key, make()).first->second;
    }

    juce::Font makeFont (const juce::String& family, float height, bool bold)
    {
        // An embedded face wins: the font is built from that typeface and sized, and the family
        // name is never looked up on the system.
        if (auto face = EmbeddedFaces::get().find (family, bold))
        {
            juce::Font font (face);
            font.setHeight (height);
            return font;
        }
        // Otherwise the family is requested by name, with the bold or plain style flag.
        return { family, height, bold ? juce::Font::bold : juce::Font::plain };
    }
} // namespace

juce::String pick (const juce::StringArray& preferred, const juce::StringArray& available, const juce::String& fallback)
{
    // The outer loop runs over preferred names, so preference order decides, not the order of the
    // available list. The returned string keeps the available list's spelling.
    for (const auto& name : preferred)
        for (const auto& candidate : available)
            if (candidate.equalsIgnoreCase (name))
                return candidate;
    return fallback;
}

juce::String sansFamily()
{
    static const auto family = pick ({ "Archivo",
                                       "Inter",
                                       "Inter Display",
                                       "Segoe UI Variable Text",
                                       "Segoe UI",
                                       "SF Pro Text",
                                       "Helvetica Neue",
                                       "Roboto",
                                       "Arial" },
                                     availableFamilies(),
                                     juce::Font::getDefaultSansSerifFontName());
    return family;
}

juce::String monoFamily()
{
    static const auto family = pick ({ "JetBrains Mono",
                                       "Cascadia Mono",
                                       "Cascadia Code",
                                       "Consolas",
                                       "SF Mono",
                                       "Menlo",
                                       "DejaVu Sans Mono",
                                       "Lucida Console" },
                                     availableFamilies(),
                                     juce::Font::getDefaultMonospacedFontName());
    return family;
}

juce::String serifFamily()
{
    static const auto family =
        pick ({ "Bodoni Moda", "Bodoni MT", "Didot", "Playfair Display", "Georgia", "Times New Roman" },
              availableFamilies(),
              juce::Font::getDefaultSerifFontName());
    return family;
}

juce::Font mono (float size, float kerning, bool bold)
{
    return cached (Kind::mono,
                   size,
                   kerning,
                   bold,
                   [&]
                   {
                       auto font = makeFont (monoFamily(), size * textHeightFactor, bold);
                       // A kerning of zero or less leaves the font's own spacing.
                       if (kerning > 0.0f)
                           font.setExtraKerningFactor (kerning);
                       return font;
                   });
}

juce::Font sans (float size, bool bold)
{
    return cached (Kind::sans, size, 0.0f, bold, [&] { return makeFont (sansFamily(), size * textHeightFactor, bold); });
}

float displayScale (float width)
{
    // Linear between widths 62 and 125. Width 62 gives 0.82, 93.5 gives 0.82 + 31.5 × 0.23 / 63 =
    // 0.935, and 125 or anything wider gives 1.05.
    constexpr float narrowest = 0.82f;
    if (width < 62.0f)
        return narrowest;
    return narrowest + (std::min (width, 125.0f) - 62.0f) * 0.23f / 63.0f;
}

juce::Font display (float size, float width)
{
    // The width is the cache's variant and the weight key is fixed at true, so each distinct width
    // makes its own entry.
    return cached (Kind::display,
                   size,
                   width,
                   true,
                   [&]
                   {
                       auto font = makeFont (sansFamily(), size, true);
                       font.setHorizontalScale (displayScale (width));
                       return font;
                   });
}

juce::Font serif (float size)
{
    // Serif is always bold and drawn at the given size, without the 1.34 factor.
    return cached (Kind::serif, size, 0.0f, true, [&] { return makeFont (serifFamily(), size, true); });
}
} // namespace hx::bench::fonts
