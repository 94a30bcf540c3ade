#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>

namespace hx
{
/** Loudness of one signal as broadcasters measure it (ITU-R BS.1770, EBU R 128): momentary (400 ms),
    short-term (3 s) and integrated (gated, since the last reset) loudness in LUFS, and the highest
    true peak since the last reset in dBTP. The filters and gating are Debian's libebur128; the
    integrated figure keeps a histogram, so a session of hours costs no more memory than a minute.

    Message thread only: it allocates when prepared and takes audio in any amount. */
class LoudnessMeter
{
public:
    /** A figure with nothing to measure yet (silence, or less than its window): shown as "-inf". */
    static constexpr double noLoudness = -std::numeric_limits<double>::infinity();

    LoudnessMeter();
    ~LoudnessMeter();
    LoudnessMeter (LoudnessMeter&&) noexcept;
    LoudnessMeter& operator= (LoudnessMeter&&) noexcept;

    /** Starts afresh for a rate and one or two channels; false when the rate is not one the
        library takes (it measures nothing then). */
    bool prepare (double sampleRate, int numChannels);

    /** Measures `numFrames` frames, channel by channel (`channels[c][i]`). */
    void add (const float* const* channels, int numFrames);

    double momentaryLufs() const;
    double shortTermLufs() const;
    double integratedLufs() const;
    double truePeakDb() const;

    /** Restarts the integrated loudness and the true peak, and with them the windows, which fill
        again within 400 ms (momentary) and 3 s (short-term). */
    void resetIntegrated();

    int numChannels() const noexcept { return channelCount; }
    double sampleRate() const noexcept { return rate; }

private:
    /** The library's state for one rate and channel count; none when it refused them. */
    struct Measurement;
    std::unique_ptr<Measurement> measurement;
    juce::HeapBlock<float> interleaved;
    int interleavedFrames = 0;
    int channelCount = 0;
    double rate = 0.0;
};
} // namespace hx
