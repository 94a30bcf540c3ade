#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace hx
{
/** Parses XML that came from outside (a preset file, a host's state blob) only when it is plainly
    a data document: no deeper than a few dozen elements and without document type declarations.
    JUCE's parser recurses once per nesting level and expands DTD entities recursively, so a hostile
    document could otherwise overflow the stack; nothing this plug-in writes comes near either. */
std::unique_ptr<juce::XmlElement> parseBoundedXml (const juce::String& text);
} // namespace hx
