/*
 * Reads the bundled font data into typefaces once. It keeps a family only when both its regular
 * and bold faces loaded, so find() never hands out one weight of a half-loaded family. get()
 * builds the single instance on its first call, and families() and find() only read the list after
 * that.
 */
#include "EmbeddedFaces.h"

#include "BenchFonts.h"

namespace hx::bench
{
namespace
{
    juce::Typeface::Ptr readFace (const char* data, int size)
    {
        // Missing or empty data yields no face, so the engine is never handed a null or
        // zero-length buffer.
        if (data == nullptr || size <= 0)
            return nullptr;
        auto face = juce::Typeface::createSystemTypefaceFor (data, static_cast<size_t> (size));
        // A face the font engine could not parse comes back nameless.
        return face != nullptr && face->getName().isNotEmpty() ? face : nullptr;
    }
} // namespace

EmbeddedFaces::EmbeddedFaces()
{
    const Face candidates[] {
        { readFace (BenchFonts::InterRegular_otf, BenchFonts::InterRegular_otfSize),
          readFace (BenchFonts::InterBold_otf, BenchFonts::InterBold_otfSize) },
        { readFace (BenchFonts::JetBrainsMonoRegular_ttf, BenchFonts::JetBrainsMonoRegular_ttfSize),
          readFace (BenchFonts::JetBrainsMonoBold_ttf, BenchFonts::JetBrainsMonoBold_ttfSize) },
    };
    // A family with either weight missing is dropped whole. The candidates' order, sans then mono,
    // is the order families() reports.
    for (const auto& face : candidates)
        if (face.regular != nullptr && face.bold != nullptr)
            faces.add (face);
}

const EmbeddedFaces& EmbeddedFaces::get()
{
    // A function-local static is built on the first call and shared by every later one.
    static const EmbeddedFaces instance;
    return instance;
}

juce::StringArray EmbeddedFaces::families() const
{
    juce::StringArray names;
    for (const auto& face : faces)
        names.add (face.regular->getName());
    return names;
}

juce::Typeface::Ptr EmbeddedFaces::find (const juce::String& family, bool bold) const
{
    for (const auto& face : faces)
        if (face.regular->getName().equalsIgnoreCase (family))
            return bold ? face.bold : face.regular;
    return nullptr;
}
} // namespace hx::bench
