#pragma once

#include <juce_graphics/juce_graphics.h>

namespace hx::bench
{
/** The typefaces compiled into the plug-in (Inter and JetBrains Mono, regular and bold), read once
    per process. The bench must look the same on a studio PC or a bare Linux machine that has none of
    its preferred families installed, so its text faces travel inside the binary instead of being
    looked up on the system. A face that cannot be read is simply absent, and the bench then falls
    back to the installed families. */
class EmbeddedFaces
{
public:
    static const EmbeddedFaces& get();

    /** The family names of the faces that could be read, sans before mono. */
    juce::StringArray families() const;

    /** The face of that family and weight, or nullptr when it is not embedded. */
    juce::Typeface::Ptr find (const juce::String& family, bool bold) const;

private:
    EmbeddedFaces();

    struct Face
    {
        juce::Typeface::Ptr regular, bold;
    };
    juce::Array<Face> faces;
};
} // namespace hx::bench
