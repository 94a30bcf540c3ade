/*
 * Carries out one parsed command line and returns its exit code. Most commands open a plug-in
 * session through openSession, report on stdout through print, and turn any problem into exit code
 * 1 through fail. Render takes a WAV file or the demo signal and prepares the plug-in offline or
 * at real-time pace. It then runs the audio block by block through process, which removes the
 * plug-in's latency from the output, writes the result atomically and prints peak and crest
 * figures. info and render call releaseResources once they are done with the prepared plug-in.
 */
#include "Commands.h"

#include "Console.h"
#include "DemoSignal.h"
#include "PresetLookup.h"
#include "SameFile.h"
#include "Session.h"
#include "SignalStats.h"
#include "SnapshotCommand.h"
#include "WavFiles.h"

#include <iostream>
#include <optional>

namespace hx::render
{
namespace
{
    juce::String formatName (PluginFormat format)
    {
        // Any format other than vst3 is reported as LV2.
        return format == PluginFormat::vst3 ? "VST3" : "LV2";
    }

    juce::String dbText (double db)
    {
        // Two decimals: -3.0 prints as "-3.00".
        return juce::String (db, 2);
    }

    int info (const Options& options)
    {
        juce::String error;
        // info always opens a stereo session at the default rate, whatever the input options say
        // about channels.
        auto session = openSession (options, defaultSampleRate, 2, error);
        if (! session)
            return fail (error);

        auto& instance = *session->plugin.instance;
        const auto& description = session->plugin.description;

        struct NamedLayout
        {
            const char* name;
            juce::AudioChannelSet input, output;
        };
        // Each candidate is probed as exactly one input bus and one output bus.
        const NamedLayout layouts[] {
            { "stereo -> stereo", juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo() },
            { "mono -> mono", juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono() },
            { "mono -> stereo", juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo() },
            { "stereo -> mono", juce::AudioChannelSet::stereo(), juce::AudioChannelSet::mono() },
            { "5.1 -> 5.1", juce::AudioChannelSet::create5point1(), juce::AudioChannelSet::create5point1() },
        };

        juce::StringArray accepted, refused;
        // Each candidate lands in exactly one of the two lists, decided by
        // checkBusesLayoutSupported.
        for (const auto& candidate : layouts)
        {
            juce::AudioProcessor::BusesLayout layout;
            layout.inputBuses.add (candidate.input);
            layout.outputBuses.add (candidate.output);
            (instance.checkBusesLayoutSupported (layout) ? accepted : refused).add (candidate.name);
        }

        // The latency is taken from the preparation, after the layouts have been probed.
        const auto latency = prepareAndSettle (instance, defaultSampleRate, options.blockSize);

        print ("bundle:      " + session->plugin.bundle.getFullPathName() + " (" + formatName (options.format) + ")");
        print ("name:        " + description.name);
        print ("vendor:      " + description.manufacturerName);
        print ("version:     " + description.version);
        print ("categories:  " + description.category);
        print ("accepts:     " + accepted.joinIntoString (", "));
        print ("refuses:     " + refused.joinIntoString (", "));
        print ("latency:     " + juce::String (latency) + " samples at " + juce::String (defaultSampleRate, 0) + " Hz");
        // The count is the size of the shared definitions table, not a number read back from the
        // instance.
        print ("parameters:  " + juce::String (parameterDefinitions().size()) + " (all found and named as expected)");

        // Undoes the preparation made only to read the latency.
        instance.releaseResources();
        return 0;
    }

    void printParameters (const HostedParameters& parameters)
    {
        const auto& definitions = parameterDefinitions();
        // Definitions and hosted parameters are paired by the same index.
        for (size_t i = 0; i < definitions.size(); ++i)
        {
            auto* parameter = parameters.parameter (static_cast<int> (i));
            const auto label = parameter->getLabel();
            // The unit label is appended only when the parameter has one, so text reads "0.5 dB"
            // or just "0.5".
            const auto withLabel = [&] (const juce::String& text)
            { return label.isEmpty() ? text : text + " " + label; };
            print (juce::String (i).paddedLeft (' ', 3) + "  " + definitions[i].id.paddedRight (' ', 18) + "  " +
                   definitions[i].name.paddedRight (' ', 30) + "  default " +
                   withLabel (parameter->getText (parameter->getDefaultValue(), 64)) + "  now " +
                   withLabel (parameter->getCurrentValueAsText()));
        }
    }

    int params (const Options& options)
    {
        juce::String error;
        // The session alone is needed here; the plug-in is never prepared or run.
        auto session = openSession (options, defaultSampleRate, 2, error);
        if (! session)
            return fail (error);

        printParameters (*session->parameters);
        return 0;
    }

    int listPresets()
    {
        // Needs no session; names pass through onOneLine so a name holding a newline stays on its
        // row.
        for (const auto& preset : allPresets())
            print (onOneLine (preset.name).paddedRight (' ', 26) + "  " + preset.categoryName.paddedRight (' ', 12) + "  " +
                   juce::String (preset.designPeakDb, 1).paddedLeft (' ', 5) + " dBFS" +
                   (preset.file != juce::File() ? "  " + preset.file.getFullPathName() : juce::String()) +
                   (preset.unusableReason.isNotEmpty() ? "  (cannot be used: " + preset.unusableReason + ")"
                                                       : juce::String()));
        return 0;
    }

    int state (const Options& options)
    {
        // Exactly two arguments, with the first being "save" or "load"; anything else fails before
        // a session is opened.
        if (options.arguments.size() != 2 || (options.arguments[0] != "save" && options.arguments[0] != "load"))
            return fail ("use 'state save FILE' or 'state load FILE'");

        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (options.arguments[1]);
        auto loadOptions = options;

        // A load goes through the options' stateFile so openSession restores it; an explicit
        // --state as well would name two files, so it is refused.
        if (options.arguments[0] == "load")
        {
            if (options.stateFile.isNotEmpty())
                return fail ("'state load' takes the file as its argument, not --state");
            loadOptions.stateFile = options.arguments[1];
        }

        juce::String error;
        auto session = openSession (loadOptions, defaultSampleRate, 2, error);
        if (! session)
            return fail (error);

        // A load only reports the parameters as the restored state left them.
        if (options.arguments[0] == "load")
        {
            printParameters (*session->parameters);
            return 0;
        }

        juce::MemoryBlock blob;
        session->plugin.instance->getStateInformation (blob);
        // An empty blob fails instead of writing an empty file.
        if (blob.isEmpty())
            return fail ("the plug-in returned an empty state");

        if (! writeFileAtomically (file, blob, error))
            return fail (error);

        print ("wrote " + juce::String (blob.getSize()) + " bytes of state to " + file.getFullPathName());
        return 0;
    }

    // The output aligned with the input, together with the latency that was removed.
    struct Rendered
    {
        juce::AudioBuffer<float> samples;
        int latency = 0;
    };

    /** Runs audio through the plug-in in host-sized blocks, feeding silence after the end for as
        long as the plug-in's latency, and returns the output aligned with the input. The latency is
        read after the first block: an LV2 plug-in receives its parameters with that block and reports
        the latency they make after it. Paced, each block waits for its time with the message loop
        running, as in a live host; otherwise the blocks follow each other at once, as in an export. */
    Rendered process (juce::AudioPluginInstance& instance, const Audio& input, int blockSize, bool paced)
    {
        const auto numChannels = input.samples.getNumChannels();
        const auto numSamples = input.samples.getNumSamples();
        juce::AudioBuffer<float> output (numChannels, numSamples);
        output.clear(); // every sample is written below; a fault must never play uninitialised memory
        // The block is resized per pass with avoidReallocating set, so the shorter last block
        // reuses its memory.
        juce::AudioBuffer<float> block (numChannels, blockSize);
        juce::MidiBuffer midi;
        std::optional<int> latency;
        const auto startedMs = juce::Time::getMillisecondCounterHiRes();

        // Steps by the block just run: the first block of a short input is shorter than the host's size.
        for (int start = 0, length = 0; start < numSamples + latency.value_or (0); start += length)
        {
            // While the latency is unknown, the end is the input's length; afterwards it grows by
            // the latency so the delayed tail is flushed with silence. With blockSize 512, 1000
            // samples and a latency of 300, the lengths are 512, 512 and 276.
            length = std::min (blockSize, numSamples + latency.value_or (0) - start);
            block.setSize (numChannels, length, false, false, true);
            block.clear();

            // Past the input's end this is 0, so the block stays silent.
            const auto available = std::clamp (numSamples - start, 0, length);
            for (int channel = 0; channel < numChannels; ++channel)
                if (available > 0)
                    block.copyFrom (channel, 0, input.samples, channel, start, available);

            instance.processBlock (block, midi);
            // Cleared after each call so events the plug-in leaves in the buffer are not fed back
            // into the next block.
            midi.clear();
            // Read only once; later changes to the reported latency do not move the alignment.
            if (! latency)
                latency = instance.getLatencySamples();

            // Sample i of the block is output sample start + i - latency.
            const auto skip = std::max (0, *latency - start);
            // Worked through the example above: the first block gives skip 300, destination 0 and
            // count 212; the second gives skip 0, destination 212 and count 512; the third gives
            // skip 0, destination 724 and count 276, which fills exactly 1000 samples.
            const auto destination = start + skip - *latency;
            // When the latency exceeds the blocks run so far, skip equals length and count is 0,
            // so nothing is copied.
            const auto count = std::min (length - skip, numSamples - destination);
            for (int channel = 0; channel < numChannels && count > 0; ++channel)
                output.copyFrom (channel, destination, block, channel, skip, count);

            if (paced)
            {
                // This is when the samples up to the block's end would have played: a block ending
                // at sample 4800 at 48000 Hz is due 100 ms after the start. A late block waits 0
                // ms.
                const auto dueMs = startedMs + 1000.0 * (start + length) / input.sampleRate;
                const auto waitMs = static_cast<int> (dueMs - juce::Time::getMillisecondCounterHiRes());
                juce::MessageManager::getInstance()->runDispatchLoopUntil (std::max (waitMs, 0));
            }
        }
        // The fallback applies only when the loop never ran, that is, for an input of zero
        // samples.
        return { std::move (output), latency.value_or (instance.getLatencySamples()) };
    }

    int render (const Options& options)
    {
        // The last argument is always the output; a first argument, when given, is the input.
        if (options.arguments.isEmpty() || options.arguments.size() > 2)
            return fail ("use 'render [IN.wav] OUT.wav'");

        const auto cwd = juce::File::getCurrentWorkingDirectory();
        const auto outputFile = cwd.getChildFile (options.arguments[options.arguments.size() - 1]);
        const auto hasInput = options.arguments.size() == 2;

        juce::String error;
        Audio input;
        if (hasInput)
        {
            const auto inputFile = cwd.getChildFile (options.arguments[0]);
            // Refused before reading, so that writing never replaces the source.
            if (isSameFile (inputFile, outputFile))
                return fail ("the output '" + outputFile.getFullPathName() +
                             "' is the input file; name another file to keep the source");

            auto read = readWav (inputFile, error);
            if (! read)
                return fail (error);
            input = std::move (*read);

            // --rate only sets the demo's rate; on a file input, a rate equal to the file's passes
            // and any other fails.
            if (options.sampleRate && *options.sampleRate != input.sampleRate)
                return fail ("the input runs at " + juce::String (input.sampleRate) +
                             " Hz; --rate only sets the demo's rate");
        }
        else
            input = makeDemoSignal (options.sampleRate.value_or (defaultSampleRate));

        if (outputFile.isDirectory())
            return fail ("'" + outputFile.getFullPathName() + "' is a folder");

        // The session matches the input's rate and channel count, which is 2 for the demo.
        auto session = openSession (options, input.sampleRate, input.samples.getNumChannels(), error);
        if (! session)
            return fail (error);

        // A renderer processes offline, as a DAW exports: the plug-in then applies every setting at
        // the block that sees it, and the same input and settings give the same output every time.
        auto& instance = *session->plugin.instance;
        // Real-time mode prepares with prepareAndSettle and also paces the blocks in process;
        // otherwise prepareOffline is used.
        if (options.realtime)
            prepareAndSettle (instance, input.sampleRate, options.blockSize);
        else
            prepareOffline (instance, input.sampleRate, options.blockSize);

        auto rendered = process (instance, input, options.blockSize, options.realtime);
        const auto latency = rendered.latency;
        Audio output;
        output.sampleRate = input.sampleRate;
        output.samples = std::move (rendered.samples);
        // Released before the file is written, so the plug-in is freed even when the write fails.
        instance.releaseResources();

        if (! writeWavAtomically (outputFile, output, error))
            return fail (error);

        // The output figures are measured on the compensated output, which has the input's length.
        const auto in = measure (input.samples);
        const auto out = measure (output.samples);
        print ("rendered " + juce::String (hasInput ? options.arguments[0] : juce::String ("the demo")) + " through " +
               session->plugin.bundle.getFullPathName() + " (" + formatName (options.format) + ") at " +
               juce::String (input.sampleRate, 0) + " Hz in blocks of " + juce::String (options.blockSize) +
               (options.realtime ? ", at real-time pace" : ", offline"));
        print ("input:   peak " + dbText (in.peakDb) + " dBFS, crest " + dbText (in.crestDb) + " dB");
        print ("output:  peak " + dbText (out.peakDb) + " dBFS, crest " + dbText (out.crestDb) + " dB");
        print ("latency: " + juce::String (latency) + " samples (compensated in the output)");
        print ("wrote " + outputFile.getFullPathName());
        return 0;
    }
} // namespace

int runCommand (const Options& options)
{
    // Names are matched exactly; any other command, render included, falls through to render,
    // which checks its own arguments.
    if (options.command == "help")
    {
        std::cout << usage();
        return 0;
    }
    if (options.command == "info")
        return info (options);
    if (options.command == "params")
        return params (options);
    if (options.command == "presets")
        return listPresets();
    if (options.command == "state")
        return state (options);
    if (options.command == "snapshot")
        return snapshot (options);
    return render (options);
}
} // namespace hx::render
