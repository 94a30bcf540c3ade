#include "WavFiles.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace hx::render
{
namespace
{
    // A day of stereo audio at 48 kHz: anything longer is not a file a user means to render.
    constexpr juce::int64 maximumFrames = juce::int64 { 48000 } * 60 * 60 * 24;
} // namespace

std::optional<Audio> readWav (const juce::File& file, juce::String& error)
{
    if (! file.existsAsFile())
    {
        error = "cannot read '" + file.getFullPathName() + "': no such file";
        return std::nullopt;
    }

    auto stream = file.createInputStream();
    if (stream == nullptr)
    {
        error = "cannot read '" + file.getFullPathName() + "': permission denied or not a regular file";
        return std::nullopt;
    }

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (stream.release(), true));
    if (reader == nullptr)
    {
        error = "'" + file.getFullPathName() + "' is not a WAV file this tool can read";
        return std::nullopt;
    }

    if (reader->numChannels < 1 || reader->numChannels > 2)
    {
        error = "'" + file.getFullPathName() + "' has " + juce::String (reader->numChannels) +
                " channels; only mono and stereo are supported";
        return std::nullopt;
    }

    if (reader->lengthInSamples <= 0 || reader->lengthInSamples > maximumFrames || reader->sampleRate < 8000.0 ||
        reader->sampleRate > 768000.0)
    {
        error = "'" + file.getFullPathName() + "' is empty, too long or at an unsupported sample rate";
        return std::nullopt;
    }

    Audio audio;
    audio.sampleRate = reader->sampleRate;
    audio.samples.setSize (static_cast<int> (reader->numChannels), static_cast<int> (reader->lengthInSamples));
    if (! reader->read (&audio.samples, 0, audio.samples.getNumSamples(), 0, true, true))
    {
        error = "'" + file.getFullPathName() + "' is truncated or damaged";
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
        stream.release(); // the writer owns it now

        if (! writer->writeFromAudioSampleBuffer (audio.samples, 0, audio.samples.getNumSamples()))
        {
            error = "cannot encode the output as WAV";
            return false;
        }
    } // the writer completes the header when it goes

    return writeFileAtomically (file, encoded, error);
}

bool writeFileAtomically (const juce::File& file, const juce::MemoryBlock& data, juce::String& error)
{
    juce::TemporaryFile temporary (file);
    if (! temporary.getFile().replaceWithData (data.getData(), data.getSize()))
    {
        error = "cannot write '" + file.getFullPathName() + "'";
        return false;
    }

    if (! temporary.overwriteTargetFileWithTemporary())
    {
        error = "cannot replace '" + file.getFullPathName() + "'";
        return false;
    }
    return true;
}
} // namespace hx::render
