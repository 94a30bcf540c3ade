#include "PluginState.h"

#include "parameters/ParameterDefinitions.h"
#include "presets/BoundedXml.h"

namespace hx::render
{
namespace
{
    /** The XML of a blob written by JUCE's copyXmlToBinary (a magic number, the text's length, the
        text), parsed with the bounds of anything from outside. */
    std::unique_ptr<juce::XmlElement> xmlFromBinary (const juce::MemoryBlock& blob)
    {
        constexpr juce::uint32 xmlBlobMagic = 0x21324356;
        constexpr size_t headerBytes = 8;
        if (blob.getSize() <= headerBytes || juce::ByteOrder::littleEndianInt (blob.getData()) != xmlBlobMagic)
            return nullptr;

        const auto* bytes = static_cast<const char*> (blob.getData());
        const auto textBytes = static_cast<size_t> (juce::ByteOrder::littleEndianInt (bytes + 4));
        return parseBoundedXml (
            juce::String::fromUTF8 (bytes + headerBytes,
                                    static_cast<int> (std::min (blob.getSize() - headerBytes, textBytes))));
    }

    /** JUCE's VST3 hosting stores the component's state in base64 under "IComponent". */
    juce::MemoryBlock vst3ComponentState (const juce::MemoryBlock& hostState)
    {
        juce::MemoryBlock component;
        if (const auto xml = xmlFromBinary (hostState))
            if (const auto* element = xml->getChildByName ("IComponent"))
                component.fromBase64Encoding (element->getAllSubText());
        return component;
    }

    /** The plug-in's LV2 wrapper stores its state as one string property, in JUCE's base64. */
    juce::MemoryBlock lv2StateString (const juce::MemoryBlock& hostState)
    {
        const auto turtle = hostState.toString();
        const auto literal = turtle.fromFirstOccurrenceOf ("<urn:halvex:saturation:StateString>", false, false)
                                 .trimStart();
        juce::MemoryBlock state;
        if (literal.startsWithChar ('"'))
            state.fromBase64Encoding (literal.substring (1).upToFirstOccurrenceOf ("\"", false, false));
        return state;
    }
} // namespace

std::unique_ptr<juce::XmlElement> pluginStateInside (PluginFormat format, const juce::MemoryBlock& hostState)
{
    // The plug-in's binary XML comes first; whatever a wrapper appends after it is ignored.
    return xmlFromBinary (format == PluginFormat::vst3 ? vst3ComponentState (hostState) : lv2StateString (hostState));
}

bool holdsPluginState (PluginFormat format, const juce::MemoryBlock& hostState)
{
    const auto state = pluginStateInside (format, hostState);
    if (state == nullptr)
        return false;
    for (const auto* child : state->getChildIterator())
        if (parameterIndex (child->getStringAttribute ("id")) >= 0)
            return true;
    return false;
}
} // namespace hx::render
