/*
 * Turns the command-line words into an Options record and supplies the usage text. parseOptions
 * walks the arguments once. Each value-taking option consumes the next word and has its value
 * checked at once, while flags set their field. Every other word is collected in order. Afterwards
 * the first collected word becomes the command and the rest its arguments. An invalid value, an
 * unknown option or an unknown command stops the walk and returns nothing with a one-line error.
 */
#include "Options.h"

#include "parameters/PlainNumber.h"

namespace hx::render
{
namespace
{
    // Upper bound for --block: 65536 samples.
    constexpr int maximumBlockSize = 1 << 16;
    // Inclusive bounds for --scale, also quoted in its error text.
    constexpr double smallestScale = 0.25, largestScale = 4.0;

    /** "X,Y" in whole pixels (within a million, so they fit an int); a point outside the editor is
        found out only once it shows. */
    std::optional<juce::Point<int>> parsePoint (const juce::String& text)
    {
        // "880,60" gives two parts; "880" or "1,2,3" give the wrong count and are refused below.
        const auto parts = juce::StringArray::fromTokens (text, ",", {});
        double x = 0.0, y = 0.0;
        // parsePlainNumber accepts exponents, so "1e3,5" reads as (1000, 5); the million bound
        // keeps the int conversion below in range.
        if (parts.size() != 2 || ! parsePlainNumber (parts[0], x) || ! parsePlainNumber (parts[1], y) ||
            x != std::floor (x) || y != std::floor (y) || std::abs (x) > 1.0e6 || std::abs (y) > 1.0e6)
            return std::nullopt;
        return juce::Point<int> (static_cast<int> (x), static_cast<int> (y));
    }
} // namespace

// The options listed here are the same ones parseOptions accepts, so an option added to one
// belongs in the other.
juce::String usage()
{
    return "usage: halvex-render [--format vst3|lv2] [--plugin PATH] COMMAND ...\n"
           "\n"
           "Loads the built Halvex Saturation bundle as a host does and drives it.\n"
           "\n"
           "commands:\n"
           "  info                          identity, accepted bus layouts, latency, parameter count\n"
           "  params                        index, ID, name, default and current text of every parameter\n"
           "  presets                       the factory and user presets with category and design peak\n"
           "  render [IN.wav] OUT.wav       process a WAV file (or the built-in demo) in host-sized blocks\n"
           "  snapshot OUT.png              open the plug-in's editor on the X display and save what it shows\n"
           "  state save FILE               write the plug-in's state blob\n"
           "  state load FILE               restore a state blob and list the parameters\n"
           "\n"
           "options:\n"
           "  --format vst3|lv2             which bundle to load (default vst3)\n"
           "  --plugin PATH                 bundle to load (default: the installed one, else the build's)\n"
           "  --set ID=VALUE                set a parameter to a plain value (repeatable), e.g. sat_drive=12\n"
           "  --state FILE                  restore this state blob before any --preset or --set\n"
           "  --preset NAME                 load a factory or user preset by name before any --set\n"
           "  --rate HZ                     sample rate of the demo signal (default 48000)\n"
           "  --block N                     host block size (default 512)\n"
           "  --realtime                    render as a live host plays: real-time pace, the plug-in's timers running\n"
           "  --scale S                     snapshot's pixel scale, e.g. 2 for a high-density display (default 1)\n"
           "  --click X,Y                   snapshot: click the editor there first (repeatable, in order); X,Y are\n"
           "                                pixels of the picture at --scale 1, counted from its top-left corner\n";
}

std::optional<Options> parseOptions (const juce::StringArray& args, juce::String& error)
{
    // Fields not given keep the defaults declared in Options; sampleRate stays empty when --rate
    // is absent.
    Options options;
    // Non-option words in order of appearance, so "render --block 256 in.wav out.wav" collects
    // render, in.wav and out.wav.
    juce::StringArray words;

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        // This list must match the branches below: a name listed here but handled by none of them
        // falls into the final else and is parsed as --block.
        const auto takesValue = arg == "--format" || arg == "--plugin" || arg == "--set" || arg == "--rate" ||
                                arg == "--block" || arg == "--state" || arg == "--preset" || arg == "--scale" ||
                                arg == "--click";

        // Help wins wherever it stands, but only once reached: an error in an earlier word returns
        // first, and later words are never read.
        if (arg == "--help" || arg == "-h")
        {
            options.command = "help";
            return options;
        }

        if (takesValue)
        {
            if (i + 1 >= args.size())
            {
                error = arg + " needs a value";
                return std::nullopt;
            }

            // The next word is taken as the value even when it starts with "-", so "--set --rate"
            // stores "--rate" as an assignment.
            const auto value = args[++i];

            // A repeated scalar option keeps its last value; --set and --click accumulate in the
            // order given.
            if (arg == "--format")
            {
                if (value.equalsIgnoreCase ("vst3"))
                    options.format = PluginFormat::vst3;
                else if (value.equalsIgnoreCase ("lv2"))
                    options.format = PluginFormat::lv2;
                else
                {
                    error = "unknown format '" + value + "' (use vst3 or lv2)";
                    return std::nullopt;
                }
            }
            else if (arg == "--plugin")
                options.pluginPath = value;
            else if (arg == "--set")
                options.settings.add (value);
            else if (arg == "--state")
                options.stateFile = value;
            else if (arg == "--preset")
            {
                // A blank or all-space name is refused; any other text is stored untrimmed.
                if (value.trim().isEmpty())
                {
                    error = "--preset needs a preset name (the 'presets' command lists them all)";
                    return std::nullopt;
                }
                options.presetName = value;
            }
            else if (arg == "--click")
            {
                const auto point = parsePoint (value);
                if (! point)
                {
                    error = "--click must be X,Y in whole pixels of the editor at scale 1, e.g. 880,60, not '" + value +
                            "'";
                    return std::nullopt;
                }
                options.clicks.push_back (*point);
            }
            else if (arg == "--rate")
            {
                double rate = 0.0;
                // Both ends are inclusive: 8000 and 768000 pass, 7999.5 does not.
                if (! parsePlainNumber (value, rate) || rate < 8000.0 || rate > 768000.0)
                {
                    error = "--rate must be a sample rate between 8000 and 768000 Hz, not '" + value + "'";
                    return std::nullopt;
                }
                options.sampleRate = rate;
            }
            else if (arg == "--scale")
            {
                double scale = 0.0;
                if (! parsePlainNumber (value, scale) || scale < smallestScale || scale > largestScale)
                {
                    error = "--scale must be a number from " + juce::String (smallestScale) + " to " +
                            juce::String (largestScale) + ", not '" + value + "'";
                    return std::nullopt;
                }
                options.scale = scale;
            }
            else // --block
            {
                double block = 0.0;
                // The whole-number test runs on the parsed double, so "256.0" and "2.56e2" both
                // give 256.
                if (! parsePlainNumber (value, block) || block < 1.0 || block > maximumBlockSize ||
                    block != std::floor (block))
                {
                    error = "--block must be a whole number from 1 to " + juce::String (maximumBlockSize) + ", not '" +
                            value + "'";
                    return std::nullopt;
                }
                options.blockSize = static_cast<int> (block);
            }
            continue;
        }

        if (arg == "--realtime")
        {
            options.realtime = true;
            continue;
        }

        // A lone "-" is not treated as an option and is kept as a word.
        if (arg.startsWith ("-") && arg.length() > 1)
        {
            error = "unknown option '" + arg + "'";
            return std::nullopt;
        }

        words.add (arg);
    }

    // A line of options alone, such as just "--realtime", arrives here with no words.
    if (words.isEmpty())
    {
        error = "no command given (try --help)";
        return std::nullopt;
    }

    options.command = words[0];
    words.remove (0);
    options.arguments = words;

    // "help" is absent, so it is reachable only through --help or -h; a bare word "help" is
    // refused as unknown.
    const juce::StringArray commands { "info", "params", "presets", "render", "snapshot", "state" };
    if (! commands.contains (options.command))
    {
        error = "unknown command '" + options.command + "' (try --help)";
        return std::nullopt;
    }

    // How many arguments the command gets is not checked here.
    return options;
}
} // namespace hx::render
