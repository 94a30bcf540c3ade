/*
 * Reads mono or stereo WAV files into float buffers and writes WAV output only through a
 * whole-file replace. Reading parses the header's layout first. It then hands PCM and 32-bit float
 * to JUCE's WAV reader and decodes 64-bit float itself. Files whose channels, rate, length or size
 * the tool cannot handle are refused, each with a one-line message. Writing encodes the whole file
 * into memory before the target is touched.
 */
#include "WavFiles.h"

#include "WavLayout.h"
#include "presets/RegularFile.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace hx::render
{
namespace
{
    constexpr double lowestRate = 8000.0, highestRate = 768000.0;
    // The input, the output and the encoded output are all held in memory while the tool runs.
    constexpr int copiesInMemory = 3;

    /** The longest input, in frames, the tool can hold on this machine: within an AudioBuffer's
        int and within half the memory. */
    juce::int64 mostFramesThatFit (int numChannels)
    {
        // The size is widened to 64 bits before the shift: 16384 MB << 20 is 17,179,869,184 bytes,
        // far past an int. For stereo, at 24 bytes a frame, half of that allows 357,913,941
        // frames, below the int limit.
        const auto memoryBytes = juce::int64 { juce::SystemStats::getMemorySizeInMegabytes() } << 20;
        const auto bytesPerFrame = juce::int64 { copiesInMemory } * numChannels * static_cast<int> (sizeof (float));
        return std::min<juce::int64> (std::numeric_limits<int>::max(), memoryBytes / 2 / bytesPerFrame);
    }

    juce::String durationText (juce::int64 frames, double sampleRate)
    {
        // Durations under two hours read as minutes, longer ones as hours: 357,913,941 frames at
        // 48 kHz are 124.3 minutes, shown as 2.1 hours.
        const auto minutes = static_cast<double> (frames) / sampleRate / 60.0;
        return minutes < 120.0 ? juce::String (minutes, 1) + " minutes" : juce::String (minutes / 60.0, 1) + " hours";
    }

    /** The samples of a 64-bit float file (JUCE's reader stops at 32 bits), rounded to float. */
    bool readDoubleSamples (juce::InputStream& stream, const WavLayout& layout, juce::AudioBuffer<float>& samples)
    {
        // Reads in slices of 4096 frames so the scratch buffer stays small whatever the length.
        // The caller must have sized samples to the frames wanted and to the file's channel count.
        constexpr int framesPerRead = 4096;
        std::vector<double> interleaved (static_cast<size_t> (framesPerRead * layout.numChannels));
        if (! stream.setPosition (layout.dataOffset))
            return false;

        for (int start = 0; start < samples.getNumSamples(); start += framesPerRead)
        {
            const auto frames = std::min (framesPerRead, samples.getNumSamples() - start);
            // A short read means the data ends early, and the whole read then fails rather than
            // leaving silence.
            const auto bytes = frames * layout.numChannels * static_cast<int> (sizeof (double));
            if (stream.read (interleaved.data(), bytes) != bytes)
                return false;
            for (int frame = 0; frame < frames; ++frame)
                for (int channel = 0; channel < layout.numChannels; ++channel)
                {
                    const auto raw = interleaved[static_cast<size_t> (frame * layout.numChannels + channel)];
                    // WAV stores little-endian values, so each one is swapped only on a big-endian
                    // host before it is narrowed to float.
                    samples.setSample (channel, start + frame, static_cast<float> (juce::ByteOrder::swapIfBigEndian (raw)));
                }
        }
        return true;
    }
} // namespace

std::optional<Audio> readWav (const juce::File& file, juce::String& error)
{
    const auto named = "'" + file.getFullPathName() + "'";
    // Any non-empty reason from whyNotARegularFile stops the read before a stream is opened.
    if (const auto why = whyNotARegularFile (file); why.isNotEmpty())
    {
        error = "cannot read " + named + ": " + why;
        return std::nullopt;
    }

    std::unique_ptr<juce::InputStream> stream = file.createInputStream();
    if (stream == nullptr)
    {
        error = "cannot read " + named + ": permission denied";
        return std::nullopt;
    }

    // The layout is parsed from the stream's start, which leaves the stream past the header.
    const auto layout = readWavLayout (*stream);
    const auto isDoubleFloat = layout && layout->formatTag == 3 && layout->bitsPerSample == 64;
    std::unique_ptr<juce::AudioFormatReader> reader;
    // JUCE's reader needs the stream rewound. Release hands the stream over, so from here the PCM
    // and 32-bit path uses only reader, while a 64-bit file keeps stream for readDoubleSamples.
    if (layout && ! isDoubleFloat && stream->setPosition (0))
        reader.reset (juce::WavAudioFormat().createReaderFor (stream.release(), true));
    if (! layout || (! isDoubleFloat && reader == nullptr))
    {
        error = named + " is not a WAV file this tool can read";
        return std::nullopt;
    }

    // Channels are checked before the length test, because mostFramesThatFit divides by a frame
    // size built from the channel count, and zero would divide by zero.
    if (layout->numChannels < 1 || layout->numChannels > 2)
    {
        error = named + " has " + juce::String (layout->numChannels) + " channels; only mono and stereo are supported";
        return std::nullopt;
    }
    // The rate is checked here, before durationText divides by it.
    if (layout->sampleRate < lowestRate || layout->sampleRate > highestRate)
    {
        error = named + " runs at " + juce::String (layout->sampleRate, 0) + " Hz; rates from " +
                juce::String (lowestRate, 0) + " to " + juce::String (highestRate, 0) + " Hz are supported";
        return std::nullopt;
    }
    if (layout->declaredFrames <= 0)
    {
        error = named + " holds no audio";
        return std::nullopt;
    }
    // Never pad what is missing with invented silence: the header promises more than is there.
    if (layout->framesOnDisk < layout->declaredFrames)
    {
        error = named + " is truncated: its header promises " + juce::String (layout->declaredFrames) +
                " frames, the file holds " + juce::String (layout->framesOnDisk);
        return std::nullopt;
    }
    // Staying within this limit is what lets the frame count be cast to int when the buffer is
    // sized.
    if (layout->declaredFrames > mostFramesThatFit (layout->numChannels))
    {
        error = named + " is too long to render here: " + durationText (layout->declaredFrames, layout->sampleRate) +
                ", at most " + durationText (mostFramesThatFit (layout->numChannels), layout->sampleRate) +
                " fit in this machine's memory";
        return std::nullopt;
    }

    // JUCE's reader counts frames by the sample width, the layout by the header's block alignment.
    const auto frames = reader != nullptr ? std::min (layout->declaredFrames, reader->lengthInSamples)
                                          : layout->declaredFrames;
    Audio audio;
    audio.sampleRate = layout->sampleRate;
    audio.samples.setSize (layout->numChannels, static_cast<int> (frames));
    // The two trailing trues take the reader's left and right channels, filling from the file's
    // first frame into the buffer's start.
    const auto read = isDoubleFloat
                          ? readDoubleSamples (*stream, *layout, audio.samples)
                          : reader->read (&audio.samples, 0, audio.samples.getNumSamples(), 0, true, true);
    if (! read)
    {
        error = named + " is truncated or damaged";
        return std::nullopt;
    }
    return audio;
}

bool writeWavAtomically (const juce::File& file, const Audio& audio, juce::String& error)
{
    juce::MemoryBlock encoded;
    {
        juce::WavAudioFormat wav;
        auto stream = std::make_unique<juce::MemoryOutputStream> (encoded, false);
        const std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (stream.get(),
                                 audio.sampleRate,
                                 static_cast<unsigned int> (audio.samples.getNumChannels()),
                                 32,
                                 {},
                                 0));
        if (writer == nullptr)
        {
            error = "cannot write a WAV file at " + juce::String (audio.sampleRate) + " Hz";
            return false;
        }
        // The stream is released only once the writer exists, so when createWriterFor fails the
        // unique_ptr still frees it.
        stream.release(); // the writer owns it now

        if (! writer->writeFromAudioSampleBuffer (audio.samples, 0, audio.samples.getNumSamples()))
        {
            error = "cannot encode the output as WAV";
            return false;
        }
    } // the writer completes the header when it goes

    // This is called after the writer's scope has closed, so encoded holds the finished file.
    return writeFileAtomically (file, encoded, error);
}

bool writeFileAtomically (const juce::File& file, const juce::MemoryBlock& data, juce::String& error)
{
    juce::String reason;
    if (replaceFileWhole (file, data.getData(), data.getSize(), reason))
        return true;
    error = "cannot write '" + file.getFullPathName() + "': " + reason + " (nothing was written or replaced)";
    return false;
}
} // namespace hx::render
