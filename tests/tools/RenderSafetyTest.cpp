#include "WavFiles.h"
#include "tools/ToolCommand.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// A run that should take a second or two is stopped, and fails, long before ctest's limit.
const juce::String timeBound = "timeout -s KILL 30 env";

class RenderSafety : public hx::test::ToolCommand
{
protected:
    juce::File file (const juce::String& name) const { return folder.getChildFile (name); }

    void writeWav (const juce::String& name, const juce::AudioBuffer<float>& samples) const
    {
        hx::render::Audio audio;
        audio.samples.makeCopyOf (samples);
        juce::String error;
        ASSERT_TRUE (hx::render::writeWavAtomically (file (name), audio, error)) << error;
    }

    juce::AudioBuffer<float> readWav (const juce::String& name) const
    {
        juce::String error;
        auto audio = hx::render::readWav (file (name), error);
        EXPECT_TRUE (audio.has_value()) << error;
        return audio ? audio->samples : juce::AudioBuffer<float>();
    }

    /** Noise for the first `length` samples, then silence up to `total`. */
    static juce::AudioBuffer<float> noiseThenSilence (int length, int total)
    {
        juce::AudioBuffer<float> samples (2, total);
        samples.clear();
        juce::Random random { 11 };
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < length; ++i)
                samples.setSample (channel, i, 0.5f * (random.nextFloat() * 2.0f - 1.0f));
        return samples;
    }
};

struct ShortInput
{
    int length, blockSize;
};

class ShortInputs : public RenderSafety, public testing::WithParamInterface<ShortInput>
{
};

// A one-shot shorter than a block (or a block and a bit) comes out exactly as the start of a long render
// of the same sound followed by silence: nothing lost, shifted or made up. The automatic gain is off:
// it sets its gain once a block, so where the blocks fall moves its output by a few thousandths of a dB.
TEST_P (ShortInputs, ComeOutAsTheStartOfALongRender)
{
    const auto [length, blockSize] = GetParam();
    constexpr int longLength = 12000;
    writeWav ("short.wav", noiseThenSilence (length, length));
    writeWav ("long.wav", noiseThenSilence (length, longLength));

    for (const auto* name : { "short", "long" })
    {
        const auto result = run ({ "render", juce::String (name) + ".wav", juce::String (name) + "-out.wav", "--block",
                                   juce::String (blockSize), "--set", "sat_drive=9", "--set", "autogain_mode=Off" });
        ASSERT_EQ (result.exitCode, 0) << result.err;
    }

    const auto shortOut = readWav ("short-out.wav");
    const auto longOut = readWav ("long-out.wav");
    ASSERT_EQ (shortOut.getNumSamples(), length);
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < length; ++i)
            ASSERT_EQ (shortOut.getSample (channel, i), longOut.getSample (channel, i))
                << "channel " << channel << ", sample " << i;
}

INSTANTIATE_TEST_SUITE_P (LengthsAroundABlock,
                          ShortInputs,
                          testing::Values (ShortInput { 1, 512 },
                                           ShortInput { 300, 512 },
                                           ShortInput { 511, 512 },
                                           ShortInput { 512, 512 },
                                           ShortInput { 513, 512 },
                                           ShortInput { 513, 64 },
                                           ShortInput { 3000, 4096 }),
                          [] (const auto& testCase)
                          {
                              return std::to_string (testCase.param.length) + "SamplesInBlocksOf" +
                                     std::to_string (testCase.param.blockSize);
                          });

// A full disk, stood in for by a file-size limit (the shell's blocks are 512 or 1024 bytes), fails the
// run and leaves what was there before, with no temporary file beside it.
TEST_F (RenderSafety, AFullDiskFailsAndKeepsThePreviousFile)
{
    file ("out.wav").replaceWithText ("previous render");
    file ("my.state").replaceWithText ("previous state");
    const juce::String diskFull = "trap '' XFSZ; ulimit -f 4;";

    for (const auto& args : { juce::StringArray { "render", "out.wav" },
                              juce::StringArray { "state", "save", "my.state" } })
    {
        const auto result = run (args, diskFull);
        EXPECT_EQ (result.exitCode, 1) << args.joinIntoString (" ") << ": " << result.err;
        EXPECT_TRUE (result.err.contains ("nothing was written or replaced")) << result.err;
        EXPECT_FALSE (result.out.contains ("wrote")) << result.out;
    }
    EXPECT_EQ (file ("out.wav").loadFileAsString(), "previous render");
    EXPECT_EQ (file ("my.state").loadFileAsString(), "previous state");
    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false, "*_temp*").size(), 0);
}

// Naming the input as the output, directly or through a link, would overwrite the source.
TEST_F (RenderSafety, TheInputIsNeverTheOutput)
{
    writeWav ("take.wav", noiseThenSilence (4800, 4800));
    const auto original = file ("take.wav").loadFileAsString();
    ASSERT_TRUE (file ("take.wav").createSymbolicLink (file ("link.wav"), false));

    for (const auto* output : { "take.wav", "link.wav", "./take.wav" })
    {
        const auto result = run ({ "render", "take.wav", output });
        EXPECT_EQ (result.exitCode, 1) << output;
        EXPECT_TRUE (result.err.contains ("is the input file")) << result.err;
    }
    EXPECT_EQ (file ("take.wav").loadFileAsString(), original);
}

/** A stereo 16-bit WAV header: `claimedFrames` in its data chunk, followed by `actualFrames` of silence. */
juce::MemoryBlock craftedWav (juce::uint32 claimedFrames, int actualFrames, int sampleRate = 48000)
{
    juce::MemoryOutputStream out;
    const auto dataBytes = claimedFrames * 4u;
    out.write ("RIFF", 4);
    out.writeInt (static_cast<int> (36u + dataBytes));
    out.write ("WAVEfmt ", 8);
    out.writeInt (16);
    out.writeShort (1); // PCM
    out.writeShort (2);
    out.writeInt (sampleRate);
    out.writeInt (sampleRate * 4);
    out.writeShort (4);
    out.writeShort (16);
    out.write ("data", 4);
    out.writeInt (static_cast<int> (dataBytes));
    out.writeRepeatedByte (0, static_cast<size_t> (actualFrames) * 4);
    return out.getMemoryBlock();
}

// Inputs that are not what they claim get one clear line, quickly, and no output.
TEST_F (RenderSafety, HostileInputsAreRefusedInOneLine)
{
    const auto write = [this] (const char* name, const juce::MemoryBlock& bytes)
    { ASSERT_TRUE (file (name).replaceWithData (bytes.getData(), bytes.getSize())); };
    write ("huge.wav", craftedWav (1000000000u, 200));
    write ("half.wav", craftedWav (96000, 48000));
    write ("empty.wav", craftedWav (0, 0));
    write ("slow.wav", craftedWav (4000, 4000, 4000));
    ASSERT_TRUE (file ("folder.wav").createDirectory());
    ASSERT_EQ (mkfifo (file ("pipe.wav").getFullPathName().toRawUTF8(), 0644), 0);

    const std::pair<const char*, const char*> cases[] {
        { "huge.wav", "is truncated: its header promises 1000000000 frames, the file holds 200" },
        { "half.wav", "is truncated: its header promises 96000 frames, the file holds 48000" },
        { "empty.wav", "holds no audio" },
        { "slow.wav", "runs at 4000 Hz; rates from 8000 to 768000 Hz are supported" },
        { "folder.wav", "folder.wav': it is a folder" },
        { "pipe.wav", "pipe.wav': it is not a regular file" },
    };
    for (const auto& [input, message] : cases)
    {
        const auto result = run ({ "render", input, "out.wav" }, timeBound);
        EXPECT_EQ (result.exitCode, 1) << input << ": " << result.err;
        EXPECT_TRUE (result.err.contains (message)) << result.err;
        EXPECT_EQ (juce::StringArray::fromLines (result.err.trimEnd()).size(), 1) << result.err;
        EXPECT_FALSE (file ("out.wav").exists()) << input;
    }
}

// 64-bit float files are read (and rounded to float) as their 32-bit twins are.
TEST_F (RenderSafety, DoubleFloatWavReadsAsItsFloatTwin)
{
    const auto samples = noiseThenSilence (2000, 2000);
    writeWav ("single.wav", samples);

    juce::MemoryOutputStream out;
    out.write ("RIFF", 4);
    out.writeInt (36 + 2000 * 16);
    out.write ("WAVEfmt ", 8);
    out.writeInt (16);
    out.writeShort (3); // IEEE float
    out.writeShort (2);
    out.writeInt (48000);
    out.writeInt (48000 * 16);
    out.writeShort (16);
    out.writeShort (64);
    out.write ("data", 4);
    out.writeInt (2000 * 16);
    for (int i = 0; i < 2000; ++i)
        for (int channel = 0; channel < 2; ++channel)
            out.writeDouble (samples.getSample (channel, i));
    ASSERT_TRUE (file ("double.wav").replaceWithData (out.getData(), out.getDataSize()));

    for (const auto* name : { "single", "double" })
        ASSERT_EQ (run ({ "render", juce::String (name) + ".wav", juce::String (name) + "-out.wav" }).exitCode, 0);
    EXPECT_EQ (file ("single-out.wav").loadFileAsString(), file ("double-out.wav").loadFileAsString());
}

// A FIFO (or a socket) named like a preset in the user folder never blocks: listing and loading by name
// go on without it. Preset files that cannot be used are listed as the plug-in lists them, with the reason,
// and naming one fails with that reason.
TEST_F (RenderSafety, UnusablePresetFilesNeverBlockAndSayWhy)
{
    const auto presets = folder.getChildFile ("Documents/Halvex Saturation/Presets");
    ASSERT_TRUE (presets.createDirectory());
    ASSERT_EQ (mkfifo (presets.getChildFile ("Stuck.hxpreset").getFullPathName().toRawUTF8(), 0644), 0);
    presets.getChildFile ("Garbled.hxpreset").replaceWithText ("<HXPRESET name=\"Garbled\"><Halvex>");
    presets.getChildFile ("Foreign.hxpreset")
        .replaceWithText ("<HXPRESET name=\"Foreign\"><Other><PARAM id=\"volume\" value=\"3\"/></Other></HXPRESET>");

    auto result = run ({ "presets" }, timeBound);
    ASSERT_EQ (result.exitCode, 0) << result.err;
    const auto lines = juce::StringArray::fromLines (result.out.trimEnd());
    ASSERT_EQ (lines.size(), 138) << result.out;
    EXPECT_TRUE (lines[136].startsWith ("Foreign") && lines[136].contains ("names none of the plug-in's parameters"))
        << lines[136];
    EXPECT_TRUE (lines[137].startsWith ("Garbled") && lines[137].contains ("cannot be used: it is not a preset file"))
        << lines[137];

    result = run ({ "state", "save", "punch.state", "--preset", "Tight Punch" }, timeBound);
    EXPECT_EQ (result.exitCode, 0) << result.err;

    for (const auto* name : { "garbled", "Foreign" })
    {
        result = run ({ "state", "save", "user.state", "--preset", name }, timeBound);
        EXPECT_EQ (result.exitCode, 1);
        EXPECT_TRUE (result.err.contains ("the preset file '") && result.err.contains ("' cannot be used: "))
            << result.err;
    }
    EXPECT_FALSE (file ("user.state").exists());
}

// Names the user typed stay on one line in errors; a name far longer than any preset is answered at once.
TEST_F (RenderSafety, PresetNamesAreMatchedSafely)
{
    const struct
    {
        juce::String name;
        const char* message;
    } cases[] {
        { "", "--preset needs a preset name" },
        { "Tight\nPunch", "no preset named 'Tight\\nPunch'" },
        { juce::String::repeatedString ("x", 10000), "(the 'presets' command lists them all)" },
    };
    for (const auto& [name, message] : cases)
    {
        const auto result = run ({ "state", "save", "my.state", "--preset", name }, timeBound);
        EXPECT_NE (result.exitCode, 0);
        EXPECT_TRUE (result.err.contains (message)) << result.err.substring (0, 200);
        EXPECT_EQ (juce::StringArray::fromLines (result.err.trimEnd()).size(), 1);
    }

    // Case folding beyond ASCII: a user preset named with accents is found in capitals.
    const auto presets = folder.getChildFile ("Documents/Halvex Saturation/Presets");
    ASSERT_TRUE (presets.createDirectory());
    presets.getChildFile (juce::CharPointer_UTF8 ("\xc3\xa9t\xc3\xa9.hxpreset"))
        .replaceWithText ("<HXPRESET><Halvex><PARAM id=\"sat_drive\" value=\"4\"/></Halvex></HXPRESET>");
    const auto result =
        run ({ "state", "save", "my.state", "--preset", juce::String (juce::CharPointer_UTF8 ("\xc3\x89T\xc3\x89")) },
             timeBound);
    EXPECT_EQ (result.exitCode, 0) << result.err;
}

// Setting the retired output ceiling works (old projects hold it) but says it does nothing.
TEST_F (RenderSafety, ARetiredParameterWarns)
{
    const auto result = run ({ "state", "save", "my.state", "--set", "out_ceiling=-3" });
    EXPECT_EQ (result.exitCode, 0) << result.err;
    EXPECT_TRUE (result.err.startsWith ("halvex-render: warning: out_ceiling is retired and changes nothing"))
        << result.err;
}

/** A TCP port on the loopback that takes connections, as an X server at DISPLAY=127.0.0.1:N would. */
struct FakeDisplay
{
    FakeDisplay()
    {
        descriptor = socket (AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        for (int number = 50; number < 100 && display.isEmpty(); ++number)
        {
            sockaddr_in address {};
            address.sin_family = AF_INET;
            address.sin_port = htons (static_cast<uint16_t> (6000 + number));
            address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
            if (bind (descriptor, reinterpret_cast<sockaddr*> (&address), sizeof (address)) == 0 &&
                listen (descriptor, 8) == 0)
                display = "127.0.0.1:" + juce::String (number);
        }
    }
    ~FakeDisplay() { close (descriptor); }
    FakeDisplay (const FakeDisplay&) = delete;
    FakeDisplay& operator= (const FakeDisplay&) = delete;

    bool wasConnected() const
    {
        const auto connection = accept (descriptor, nullptr, nullptr);
        if (connection >= 0)
            close (connection);
        return connection >= 0;
    }

    int descriptor = -1;
    juce::String display;
};

// Rendering, listing and state need no display: with one named, none of them so much as connects.
TEST_F (RenderSafety, OnlySnapshotsTouchTheDisplay)
{
    const FakeDisplay fakeDisplay;
    ASSERT_TRUE (fakeDisplay.display.isNotEmpty());
    const auto environment = timeBound + " DISPLAY=" + fakeDisplay.display;

    for (const auto& args : { juce::StringArray { "render", "out.wav", "--block", "4096" },
                              juce::StringArray { "render", "out.wav", "rt.wav", "--realtime" },
                              juce::StringArray { "state", "save", "my.state" },
                              juce::StringArray { "state", "load", "my.state" },
                              juce::StringArray { "presets" },
                              juce::StringArray { "params" },
                              juce::StringArray { "info" } })
    {
        const auto result = run (args, environment);
        EXPECT_EQ (result.exitCode, 0) << args.joinIntoString (" ") << ": " << result.err;
        EXPECT_FALSE (fakeDisplay.wasConnected()) << args.joinIntoString (" ");
    }
}
} // namespace
