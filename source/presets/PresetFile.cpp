/*
 * Reads user preset files into settings and writes the plug-in state out as one. Listing filters
 * the user folder's ".hxpreset" entries by type without opening them. Reading loads at most 1 MiB
 * through readRegularFile and decodes it to text. parsePresetText parses that text with the
 * bounded parser, then takes the name, note, clamped design peak and the id/value pairs of the
 * parameter list. Writing wraps a copy of the state in an "HXPRESET" root and replaces the target
 * whole.
 */
#include "PresetFile.h"

#include "BoundedXml.h"
#include "RegularFile.h"
#include "parameters/PlainNumber.h"

#include <cmath>

namespace hx::presets
{
namespace
{
    // A real preset is about 25 kB; anything far larger is not one and is not read into memory.
    constexpr juce::int64 maximumFileBytes = 1 << 20;
    constexpr double defaultDesignPeakDb = -10.0;
    constexpr double lowestDesignPeakDb = -40.0;
    constexpr double highestDesignPeakDb = 0.0;

    // Keeps the last child that has child elements of its own, so a later such child wins over an
    // earlier one. Returns nullptr when no child has any, and parsePresetText then refuses the
    // document.
    const juce::XmlElement* parameterList (const juce::XmlElement& root)
    {
        const juce::XmlElement* list = nullptr;
        for (auto* child : root.getChildIterator())
            if (child->getNumChildElements() > 0)
                list = child;
        return list;
    }

    // A missing or non-numeric "designPeak" gives -10; a number is clamped, so "-55" reads as -40
    // and "3" as 0.
    double designPeakOf (const juce::XmlElement& root)
    {
        double designPeakDb = defaultDesignPeakDb;
        if (! parsePlainNumber (root.getStringAttribute ("designPeak"), designPeakDb))
            return defaultDesignPeakDb;
        return juce::jlimit (lowestDesignPeakDb, highestDesignPeakDb, designPeakDb);
    }
} // namespace

juce::File userPresetFolder()
{
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
        .getChildFile ("Halvex Saturation")
        .getChildFile ("Presets");
}

juce::Array<juce::File> userPresetFiles()
{
    const auto folder = userPresetFolder();
    if (! folder.isDirectory())
        return {};

    auto files = folder.findChildFiles (juce::File::findFiles,
                                        false,
                                        juce::String ("*") + presetFileExtension,
                                        juce::File::FollowSymlinks::yes);
    // Only stat()ed here: a FIFO named like a preset would block whoever opened it.
    files.removeIf ([] (const juce::File& file) { return whyNotARegularFile (file).isNotEmpty(); });
    // All files share the folder, so comparing whole paths sorts by name. Manager::list appends
    // them in this order, so stepping through user presets goes alphabetically.
    std::sort (files.begin(),
               files.end(),
               [] (const juce::File& a, const juce::File& b)
               { return a.getFullPathName().compareIgnoreCase (b.getFullPathName()) < 0; });
    return files;
}

std::optional<PresetFileContents> parsePresetText (const juce::String& text)
{
    const auto root = parseBoundedXml (text);
    if (root == nullptr)
        return std::nullopt;

    const auto* list = parameterList (*root);
    if (list == nullptr)
        return std::nullopt;

    PresetFileContents contents;
    contents.name = root->getStringAttribute ("name");
    contents.designPeakDb = static_cast<float> (designPeakOf (*root));
    contents.note = root->getStringAttribute ("note");

    // Elements with no id or a non-numeric value are skipped silently; repeated IDs are all kept
    // in file order, and Manager::apply lets the later win.
    for (auto* element : list->getChildIterator())
    {
        const auto id = element->getStringAttribute ("id");
        double value = 0.0;
        // A finite double can still be beyond a float (1e300); no parameter holds such a value.
        if (id.isNotEmpty() && parsePlainNumber (element->getStringAttribute ("value"), value) &&
            std::isfinite (static_cast<float> (value)))
            contents.settings.push_back ({ id, static_cast<float> (value) });
    }
    return contents;
}

std::optional<PresetFileContents> readPresetFile (const juce::File& file, juce::String& reason)
{
    // readRegularFile fills reason itself on failure. The bytes are then read in place by a
    // MemoryInputStream that does not copy them, while the vector is still alive.
    const auto bytes = readRegularFile (file, maximumFileBytes, reason);
    if (! bytes)
        return std::nullopt;

    // Decoded as a file stream is: UTF-8, or UTF-16 where a byte-order mark says so.
    auto contents = parsePresetText (juce::MemoryInputStream (*bytes, false).readEntireStreamAsString());
    if (! contents)
    {
        reason = "it is not a preset file (no XML with a parameter list)";
        return std::nullopt;
    }
    // The attribute may be absent or empty; only here, with a file at hand, can the file name
    // stand in.
    if (contents->name.isEmpty())
        contents->name = file.getFileNameWithoutExtension();
    return contents;
}

std::unique_ptr<juce::XmlElement> presetDocument (const juce::String& name,
                                                  double designPeakDb,
                                                  const juce::ValueTree& state)
{
    auto document = std::make_unique<juce::XmlElement> ("HXPRESET");
    document->setAttribute ("name", name);
    document->setAttribute ("category", "User");
    // Written unclamped; designPeakOf clamps it when the file is read back.
    document->setAttribute ("designPeak", designPeakDb);
    document->setAttribute ("schemaVersion", 1);

    // A copy, so removing the editor scale leaves the live state untouched.
    auto copy = state.createCopy();
    copy.removeProperty ("editorScale", nullptr);
    // If the state yields no XML, the document has no parameter list, and reading it back gives
    // nothing.
    if (auto xml = copy.createXml())
        document->addChildElement (xml.release());
    return document;
}
// The reason from replaceFileWhole is dropped, so callers see only the bool; the bytes written are
// the UTF-8 text without its terminator.
bool writePresetFile (const juce::XmlElement& document, const juce::File& target)
{
    const auto text = document.toString();
    juce::String reason;
    return replaceFileWhole (target, text.toRawUTF8(), text.getNumBytesAsUTF8(), reason);
}
} // namespace hx::presets
