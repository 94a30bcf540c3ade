/*
 * Walks a RIFF or RF64 WAVE header chunk by chunk without reading samples. It takes the format
 * from the fmt chunk and a 64-bit data size from ds64, and stops at the data chunk. It returns
 * where the samples start, how many frames the header declares and how many the file's bytes could
 * hold. A header it cannot parse, or one with no usable data chunk, gives nothing.
 */
#include "WavLayout.h"

namespace hx::render
{
namespace
{
    // These are the standard WAVE format tags; an extensible header carries its real tag inside
    // its extension.
    constexpr int pcmFormat = 1, floatFormat = 3, extensibleFormat = 0xfffe;
    // An RF64 file puts its sizes in the "ds64" chunk and this in the 32-bit fields.
    constexpr juce::uint32 sizeInDs64 = 0xffffffff;

    juce::String fourCharacters (juce::InputStream& stream)
    {
        char characters[4] {};
        return stream.read (characters, 4) == 4 ? juce::String (characters, 4) : juce::String();
    }
} // namespace

std::optional<WavLayout> readWavLayout (juce::InputStream& stream)
{
    const auto riff = fourCharacters (stream);
    if (riff != "RIFF" && riff != "RF64")
        return std::nullopt;
    stream.readInt(); // the RIFF size: the file's real length is what counts
    if (fourCharacters (stream) != "WAVE")
        return std::nullopt;

    WavLayout layout;
    juce::int64 ds64DataBytes = -1;
    bool hasFormat = false;
    const auto fileBytes = stream.getTotalLength();

    while (! stream.isExhausted())
    {
        const auto id = fourCharacters (stream);
        // The size is read as unsigned so that sizes above 2 GB, and RF64's 0xffffffff marker,
        // stay positive.
        const auto chunkBytes = static_cast<juce::uint32> (stream.readInt());
        const auto chunkStart = stream.getPosition();
        // An empty id means fewer than four bytes were left.
        if (id.isEmpty() || chunkStart > fileBytes)
            return std::nullopt;

        if (id == "ds64" && chunkBytes >= 16)
        {
            stream.readInt64(); // the RIFF size
            ds64DataBytes = stream.readInt64();
        }
        else if (id == "fmt " && chunkBytes >= 16)
        {
            layout.formatTag = static_cast<juce::uint16> (stream.readShort());
            layout.numChannels = static_cast<juce::uint16> (stream.readShort());
            layout.sampleRate = static_cast<juce::uint32> (stream.readInt());
            stream.readInt(); // bytes per second
            layout.bytesPerFrame = static_cast<juce::uint16> (stream.readShort());
            layout.bitsPerSample = static_cast<juce::uint16> (stream.readShort());
            // The extension's subformat begins with the real tag, so a 16-bit extensible PCM file
            // ends up with tag 1.
            if (layout.formatTag == extensibleFormat && chunkBytes >= 40)
            {
                stream.skipNextBytes (8); // extension size, valid bits, channel mask
                layout.formatTag = static_cast<juce::uint16> (stream.readShort());
            }
            hasFormat = true;
        }
        else if (id == "data")
        {
            if (! hasFormat || layout.bytesPerFrame <= 0 ||
                (layout.formatTag != pcmFormat && layout.formatTag != floatFormat))
                return std::nullopt;

            const auto dataBytes =
                chunkBytes == sizeInDs64 && ds64DataBytes >= 0 ? ds64DataBytes : static_cast<juce::int64> (chunkBytes);
            layout.dataOffset = chunkStart;
            // Stereo 16-bit uses 4 bytes a frame, so a 1000-byte data chunk declares 250 frames.
            // With only 600 bytes after its start the file holds 150 frames, which readWav reports
            // as truncated.
            layout.declaredFrames = dataBytes / layout.bytesPerFrame;
            layout.framesOnDisk = (fileBytes - chunkStart) / layout.bytesPerFrame;
            return layout;
        }

        // Chunks are padded to an even length.
        if (! stream.setPosition (chunkStart + chunkBytes + (chunkBytes & 1u)))
            return std::nullopt;
    }
    return std::nullopt;
}
} // namespace hx::render
