#include "BoundedXml.h"

#include <string_view>

namespace hx
{
namespace
{
    constexpr int maximumNesting = 32; // a preset file or state nests three deep

    /** Counts element nesting without parsing: start tags open a level, end tags and empty-element
        tags close it; quoted attribute values, comments and the declaration are skipped. False for
        a document type declaration, a processing instruction after the start, or anything deeper
        than the limit. */
    bool isShallowPlainDocument (std::string_view text)
    {
        // Every marker is ASCII, and no byte of a multi-byte UTF-8 character is, so bytes will do.
        // Our documents hold one processing instruction, the XML declaration, at the start. JUCE's
        // parser loops for ever on one inside an element that text follows: it skips it as white
        // space, finds text, steps back over it to read the text, stops at its '<', and so on. So
        // "<?" anywhere after the start is refused, even inside what looks like a tag ("<0/<??>c").
        const auto firstTag = text.find ('<');
        if (firstTag != std::string_view::npos && text.find ("<?", firstTag + 1) != std::string_view::npos)
            return false;

        int depth = 0;
        for (size_t i = firstTag; i != std::string_view::npos; i = text.find ('<', i))
        {
            const auto rest = text.substr (i);
            if (rest.starts_with ("<!--"))
            {
                const auto end = text.find ("-->", i + 4);
                if (end == std::string_view::npos)
                    return true; // unterminated: the parser refuses it
                i = end + 3;
                continue;
            }
            if (rest.starts_with ("<!"))
                return false;

            if (rest.starts_with ("<?"))
            {
                // An instruction ends at the first "?>", quotes or not.
                const auto end = text.find ("?>", i + 2);
                if (end == std::string_view::npos)
                    return false;
                i = end + 2;
                continue;
            }

            const auto closing = rest.starts_with ("</");
            char quote = 0, previous = 0;
            for (++i; i < text.size(); ++i)
            {
                const auto c = text[i];
                if (quote != 0)
                {
                    if (c == quote)
                        quote = 0;
                }
                else if (c == '"' || c == '\'')
                    quote = c;
                else if (c == '>')
                    break;
                previous = c;
            }

            depth += closing ? -1 : (previous == '/' ? 0 : 1);
            if (depth > maximumNesting)
                return false;
        }
        return true;
    }

    /** Strict UTF-8: every lead byte is one of the four forms and its continuation bytes follow
        before the end. JUCE's own check passes lead bytes from 0xf8 up, which a juce::String made
        from stray bytes can hold, and its parser then steps over the end of the text. */
    bool isStrictUtf8 (std::string_view bytes)
    {
        for (size_t i = 0; i < bytes.size();)
        {
            const auto lead = static_cast<unsigned char> (bytes[i]);
            const size_t length = lead < 0x80             ? 1
                                  : (lead & 0xe0) == 0xc0 ? 2
                                  : (lead & 0xf0) == 0xe0 ? 3
                                  : (lead & 0xf8) == 0xf0 ? 4
                                                          : 0;
            if (length == 0 || i + length > bytes.size())
                return false;
            for (size_t k = 1; k < length; ++k)
                if ((static_cast<unsigned char> (bytes[i + k]) & 0xc0) != 0x80)
                    return false;
            i += length;
        }
        return true;
    }
} // namespace

std::unique_ptr<juce::XmlElement> parseBoundedXml (const juce::String& text)
{
    // No document of ours holds anything but UTF-8, and JUCE's parser steps over a lead byte's
    // continuation bytes without looking for the end of the text.
    const std::string_view bytes = text.toRawUTF8();
    if (! isStrictUtf8 (bytes) || ! isShallowPlainDocument (bytes))
        return nullptr;
    return juce::XmlDocument::parse (text);
}
} // namespace hx
