#include "bundle/BundleFixture.h"
#include "support/TruePeak.h"

#include <array>
#include <cmath>
#include <iostream>
#include <limits>

namespace
{
using hx::render::PluginFormat;

constexpr int maxBlockSize = 1024;
// Each session plays for this long on the wall clock, so the run is bounded on any machine.
constexpr juce::uint32 sessionMs = 1200;

int numHostParameters()
{
    return static_cast<int> (hx::parameterDefinitions().size());
}

struct Session
{
    double sampleRate;
    int channels;
};

// Every rate a host may pick, mono and stereo, re-prepared in between as a host does.
constexpr Session sessions[] = { { 44100.0, 2 },  { 48000.0, 1 },  { 88200.0, 2 }, { 96000.0, 1 },
                                 { 176400.0, 2 }, { 192000.0, 1 }, { 44100.0, 1 }, { 192000.0, 2 } };

enum class Input
{
    programme,
    loud, // +40 dBFS
    dc,
    denormal, // noise in the denormal range
    nonFinite // NaN and ±inf among the programme
};

/** The hosted instance, played with the same freedom a host has, all on this thread. */
struct StressHost
{
    explicit StressHost (hx::test::HostedPlugin loaded) : hosted (std::move (loaded)) {}

    hx::test::HostedPlugin hosted;
    juce::Random random { 20261212 };
    juce::AudioBuffer<float> block { 2, maxBlockSize };
    juce::MidiBuffer midi;
    double phase = 0.0;

    juce::AudioPluginInstance& instance() { return hosted.instance(); }

    void prepare (const Session& session)
    {
        auto& plugin = instance();
        plugin.releaseResources();
        const auto set = session.channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);
        ASSERT_TRUE (plugin.setBusesLayout (layout));
        plugin.setRateAndBufferSizeDetails (session.sampleRate, maxBlockSize);
        plugin.prepareToPlay (session.sampleRate, maxBlockSize);
    }

    void setRandom (int index) { hosted.parameters->parameter (index)->setValueNotifyingHost (random.nextFloat()); }

    void automateAll()
    {
        for (int index = 0; index < numHostParameters(); ++index)
            setRandom (index);
    }

    void automateSome()
    {
        for (int change = 0; change < 8; ++change)
            setRandom (random.nextInt (numHostParameters()));
    }

    void saveAndRestore()
    {
        juce::MemoryBlock state;
        instance().getStateInformation (state);
        instance().setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    }

    /** Fills the first `numSamples` of `channels` channels and processes them; returns the block. */
    juce::AudioBuffer<float> play (Input input, int channels, int numSamples, float gain = 1.0f)
    {
        juce::AudioBuffer<float> view (block.getArrayOfWritePointers(), channels, numSamples);
        for (int i = 0; i < numSamples; ++i)
        {
            phase += 0.031;
            const auto tone = static_cast<float> (0.5 * std::sin (phase));
            const auto noise = 0.3f * (2.0f * random.nextFloat() - 1.0f);
            for (int channel = 0; channel < channels; ++channel)
                view.setSample (channel, i, gain * sample (input, tone + noise));
        }
        instance().processBlock (view, midi);
        return view;
    }

    float sample (Input input, float programme)
    {
        switch (input)
        {
            case Input::loud:
                return 100.0f * programme;
            case Input::dc:
                return 0.7f;
            case Input::denormal:
                return 1e-39f * (2.0f * random.nextFloat() - 1.0f);
            case Input::nonFinite:
            {
                const auto pick = random.nextInt (8);
                if (pick == 0)
                    return std::numeric_limits<float>::quiet_NaN();
                if (pick == 1)
                    return std::numeric_limits<float>::infinity();
                if (pick == 2)
                    return -std::numeric_limits<float>::infinity();
                return programme;
            }
            case Input::programme:
                break;
        }
        return programme;
    }
};

/** Index of the first non-finite sample, or -1. */
int firstNonFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (channel, i)))
                return i;
    return -1;
}

std::string describe (const Session& session)
{
    return std::to_string (session.sampleRate) + " Hz, " + std::to_string (session.channels) + " channel(s)";
}

std::optional<StressHost> loadStressHost()
{
    auto hosted = hx::test::loadBundle (PluginFormat::vst3, 48000.0, maxBlockSize);
    if (! hosted)
        return std::nullopt;
    return std::make_optional<StressHost> (std::move (*hosted));
}

// Random automation of every parameter, block sizes from 1 to the maximum changing on every call,
// state restored mid-stream, and hostile input: the output must stay finite throughout.
TEST (Vst3Stress, OutputStaysFiniteUnderAnyAutomationBlockSizeAndInput)
{
    auto host = loadStressHost();
    ASSERT_TRUE (host.has_value());
    constexpr Input inputs[] = { Input::programme, Input::loud, Input::dc, Input::denormal, Input::nonFinite };

    for (const auto& session : sessions)
    {
        host->prepare (session);
        const auto end = juce::Time::getMillisecondCounter() + sessionMs;
        for (int block = 0; juce::Time::getMillisecondCounter() < end; ++block)
        {
            if (block % 64 == 0)
                host->automateAll();
            else
                host->automateSome();
            if (block % 97 == 0)
                host->saveAndRestore();

            const auto input = inputs[(block / 16) % std::size (inputs)];
            const auto out = host->play (input, session.channels, 1 + host->random.nextInt (maxBlockSize));
            const auto bad = firstNonFinite (out);
            ASSERT_EQ (bad, -1) << describe (session) << ", block " << block << ", input " << static_cast<int> (input)
                                << ": non-finite output at sample " << bad;
        }
    }
}

// After NaN and infinite input the plug-in plays on: programme that follows is heard again.
TEST (Vst3Stress, RecoversAfterNonFiniteBursts)
{
    auto host = loadStressHost();
    ASSERT_TRUE (host.has_value());
    for (const auto& desc : hx::moduleDescs())
        host->hosted.set (juce::String (desc.prefix) + "_bypass=0");

    for (const auto& session : sessions)
    {
        host->prepare (session);
        for (int burst = 0; burst < 4; ++burst)
            host->play (Input::nonFinite, session.channels, 1 + host->random.nextInt (maxBlockSize));

        // 200 ms of programme lets every envelope and filter forget the burst.
        for (int played = 0; played < static_cast<int> (0.2 * session.sampleRate); played += 256)
            host->play (Input::programme, session.channels, 256);
        const auto out = host->play (Input::programme, session.channels, maxBlockSize);
        ASSERT_EQ (firstNonFinite (out), -1) << describe (session);
        EXPECT_GT (out.getMagnitude (0, maxBlockSize), 0.01f) << describe (session) << ": silent after the burst";
    }
}

/** Pins what may legitimately lift the output above the limiter's ceiling (anything after the
    limiter: rack emphasis restore, its own output trim and auto stage, automatic gain, mix, delta,
    output volume) and the oversampling, and leaves everything else to random automation. */
void pinLimiterLast (StressHost& host, float ceilingDb, int osChoice)
{
    auto& h = host.hosted;
    for (const auto& desc : hx::moduleDescs())
    {
        const juce::String prefix (desc.prefix);
        h.set (prefix + "_emph_on=0");
        if (prefix != "lim")
            h.set (prefix + "_pos=" + juce::String (0.9f * host.random.nextFloat()));
    }
    for (const auto* assignment : { "lim_bypass=0",
                                    "lim_pos=1",
                                    "lim_mix=100",
                                    "lim_out_gain=0",
                                    "lim_auto_stage=0",
                                    "global_mix=100",
                                    "delta=0",
                                    "bypass=0",
                                    "out_gain=0",
                                    "autogain_mode=0",
                                    "latency_class=2" })
        h.set (assignment);
    h.set ("lim_ceiling=" + juce::String (ceilingDb, 1));
    h.set ("os_factor=" + juce::String (osChoice));
}

bool isPinned (const juce::String& id)
{
    return id.contains ("_emph_on") || id.endsWith ("_pos") || id == "lim_bypass" || id == "lim_mix" ||
           id == "lim_out_gain" || id == "lim_auto_stage" || id == "lim_ceiling" || id == "global_mix" ||
           id == "delta" || id == "bypass" || id == "out_gain" || id == "autogain_mode" || id == "latency_class" ||
           id == "os_factor";
}

// How far a rack that ends in the limiter may go over its ceiling. At the sample level, at every
// factor, nothing but the rounding of the ceiling's dB value on its way through the host's parameter.
// Between the samples, as a 4x true-peak meter reads them: from 2x on, where the limiter works on a
// finer grid than the output's and the output ceiling follows the downsampling, at most 0.5 dB; at 1x
// the limiter holds the samples only. (Before the output ceiling the downsampling filter lifted this
// programme 4.4 to 7.3 dB over the ceiling at the sample level.)
constexpr double allowedSampleOverDb = 0.001;
constexpr double allowedTruePeakOverDb = 0.5;
constexpr int numFactors = 5; // 1x to 16x
// The true-peak meter's interpolation reaches this far either side: it measures only where it has
// the programme around it.
constexpr size_t meterReach = 32;

// A rack that ends in the limiter holds its ceiling, whatever the rest of the rack does to +40 dBFS
// programme.
TEST (Vst3Stress, LimiterLastHoldsItsCeilingAtEveryFactor)
{
    auto host = loadStressHost();
    ASSERT_TRUE (host.has_value());
    std::vector<int> freeParameters;
    for (int index = 0; index < numHostParameters(); ++index)
        if (! isPinned (hx::parameterDefinitions()[static_cast<size_t> (index)].id))
            freeParameters.push_back (index);

    std::array<double, numFactors> worstSampleOverDb, worstTruePeakOverDb;
    worstSampleOverDb.fill (-100.0);
    worstTruePeakOverDb.fill (-100.0);
    for (const auto& session : sessions)
        for (size_t osChoice = 0; osChoice < numFactors; ++osChoice)
        {
            const auto ceilingDb = -12.0f + 0.1f * static_cast<float> (host->random.nextInt (121));
            pinLimiterLast (*host, ceilingDb, static_cast<int> (osChoice));
            host->prepare (session);

            const auto ceiling = std::pow (10.0f, ceilingDb / 20.0f);
            std::array<std::vector<float>, 2> heard;
            int played = 0;
            const auto end = juce::Time::getMillisecondCounter() + sessionMs / 4;
            while (juce::Time::getMillisecondCounter() < end)
            {
                for (int change = 0; change < 8; ++change)
                    host->setRandom (freeParameters[static_cast<size_t> (
                        host->random.nextInt (static_cast<int> (freeParameters.size())))]);
                const auto numSamples = 1 + host->random.nextInt (maxBlockSize);
                const auto gain = std::pow (10.0f, static_cast<float> (host->random.nextInt (41)) / 20.0f);
                const auto out = host->play (Input::programme, session.channels, numSamples, gain);
                // The first blocks after preparation carry the limiter's lookahead fill.
                played += numSamples;
                if (played < static_cast<int> (0.05 * session.sampleRate))
                    continue;
                for (int channel = 0; channel < session.channels; ++channel)
                {
                    const auto peak = std::max (out.getMagnitude (channel, 0, numSamples), 1e-12f);
                    worstSampleOverDb[osChoice] =
                        std::max (worstSampleOverDb[osChoice], 20.0 * std::log10 (peak / ceiling));
                    const auto* samples = out.getReadPointer (channel);
                    heard[static_cast<size_t> (channel)].insert (heard[static_cast<size_t> (channel)].end(),
                                                                 samples,
                                                                 samples + numSamples);
                }
            }

            for (int channel = 0; channel < session.channels; ++channel)
            {
                const auto& samples = heard[static_cast<size_t> (channel)];
                if (samples.size() > 2 * meterReach)
                    worstTruePeakOverDb[osChoice] =
                        std::max (worstTruePeakOverDb[osChoice],
                                  hx::test::truePeakDb (samples, meterReach, samples.size() - meterReach) - ceilingDb);
            }
        }

    for (size_t osChoice = 0; osChoice < numFactors; ++osChoice)
    {
        const auto factor = std::to_string (1 << osChoice) + "x";
        RecordProperty ("worstSampleOverCeilingDb" + factor, std::to_string (worstSampleOverDb[osChoice]));
        RecordProperty ("worstTruePeakOverCeilingDb" + factor, std::to_string (worstTruePeakOverDb[osChoice]));
        std::cout << factor << ": worst output above the limiter's ceiling " << worstSampleOverDb[osChoice]
                  << " dB, between the samples " << worstTruePeakOverDb[osChoice] << " dB\n";
        EXPECT_LE (worstSampleOverDb[osChoice], allowedSampleOverDb) << factor;
        if (osChoice > 0)
        {
            EXPECT_LE (worstTruePeakOverDb[osChoice], allowedTruePeakOverDb) << factor;
        }
    }
}
} // namespace
