/*
 * Finds and loads the plug-in bundle through JUCE's own format hosting. defaultBundle picks a
 * bundle path when none is given. loadPlugin makes a format object and asks it for the plug-in
 * types the bundle holds, then takes the first. For LV2 it fills in the version from the bundle's
 * description file when JUCE left it empty. It then creates an instance at the given rate and
 * block size. For LV2, the format object is built and scanned while HOME points at a directory
 * under the temp folder.
 */
#include "PluginLoader.h"

#include "presets/RegularFile.h"

#include <cstdlib>

namespace hx::render
{
namespace
{
    constexpr const char* lv2Uri = "urn:halvex:saturation";

    /** Points HOME elsewhere for its lifetime. JUCE's LV2 host always scans ~/.lv2 first, and an
        installed copy there would shadow the bundle asked for by path (both carry the same URI). */
    class ScopedHome
    {
    public:
        explicit ScopedHome (const juce::File& home)
        {
            // previous stays empty when HOME was unset, so the destructor then unsets it instead
            // of restoring a value.
            if (const auto* current = std::getenv ("HOME"))
                previous = current;
            ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        }

        ~ScopedHome()
        {
            if (previous.isNotEmpty())
                ::setenv ("HOME", previous.toRawUTF8(), 1);
            else
                ::unsetenv ("HOME");
        }

    private:
        juce::String previous;
    };

    std::unique_ptr<juce::AudioPluginFormat> makeFormat (PluginFormat format, const juce::File& bundle)
    {
        if (format == PluginFormat::vst3)
            return std::make_unique<juce::VST3PluginFormat>();

        // home lives to the end of this function, so both the format's construction and its search
        // run with HOME redirected, and HOME is restored as the format is returned.
        const ScopedHome home {
            juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("halvex-render-no-home")
        };
        auto lv2 = std::make_unique<juce::LV2PluginFormat>();
        lv2->searchPathsForPlugins (juce::FileSearchPath (bundle.getParentDirectory().getFullPathName()), false, false);
        return lv2;
    }

    /** The release a bundle's description names ("doap:revision"), which JUCE's LV2 hosting does not
        read into the plug-in's description. Empty when it names none. */
    juce::String lv2Revision (const juce::File& bundle)
    {
        // The read is capped at 4 MiB (4 << 20 bytes); when it fails, the reason is dropped and
        // the revision is empty.
        constexpr juce::int64 largestDescriptionBytes = 4 << 20;
        juce::String reason;
        const auto description = readRegularFile (bundle.getChildFile ("dsp.ttl"), largestDescriptionBytes, reason);
        if (! description)
            return {};
        const auto text = description->toString();
        const auto marker = text.indexOf ("doap:revision \"");
        // Takes the text between the quote ending the marker and the next quote; only the first
        // marker counts.
        return marker < 0 ? juce::String()
                          : text.substring (marker).fromFirstOccurrenceOf ("\"", false, false).upToFirstOccurrenceOf (
                                "\"", false, false);
    }
} // namespace

juce::File defaultBundle (PluginFormat format)
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    const auto installed = format == PluginFormat::vst3 ? home.getChildFile (".vst3/Halvex Saturation.vst3")
                                                        : home.getChildFile (".lv2/Halvex Saturation.lv2");
    // An installed bundle wins over the build's; the build paths come from macros fixed at compile
    // time.
    if (installed.isDirectory())
        return installed;

    return juce::File (format == PluginFormat::vst3 ? HX_BUILT_VST3_BUNDLE : HX_BUILT_LV2_BUNDLE);
}

std::optional<LoadedPlugin> loadPlugin (PluginFormat format,
                                        const juce::File& bundle,
                                        double sampleRate,
                                        int blockSize,
                                        juce::String& error)
{
    if (! bundle.isDirectory())
    {
        error = "no plug-in bundle at '" + bundle.getFullPathName() + "'";
        return std::nullopt;
    }

    auto pluginFormat = makeFormat (format, bundle);
    // VST3 types are found from the bundle's path; LV2 types are found from the plug-in's URI,
    // which JUCE's LV2 format uses as the identifier.
    const auto identifier = format == PluginFormat::vst3 ? bundle.getFullPathName() : juce::String (lv2Uri);

    juce::OwnedArray<juce::PluginDescription> types;
    pluginFormat->findAllTypesForFile (types, identifier);
    if (types.isEmpty())
    {
        error = "'" + bundle.getFullPathName() + "' holds no loadable plug-in";
        return std::nullopt;
    }

    LoadedPlugin loaded;
    // Only the first type found is loaded.
    loaded.description = *types[0];
    loaded.bundle = bundle;
    // Only an empty version is filled, and only for LV2.
    if (loaded.description.version.isEmpty() && format == PluginFormat::lv2)
        loaded.description.version = lv2Revision (bundle);

    juce::String loadError;
    loaded.instance =
        pluginFormat->createInstanceFromDescription (loaded.description, sampleRate, blockSize, loadError);
    // loadError carries the format's own reason into the message.
    if (loaded.instance == nullptr)
    {
        error = "could not load '" + bundle.getFullPathName() + "': " + loadError;
        return std::nullopt;
    }

    // An instance keeps what it needs of its format (the LV2 world) alive by itself.
    return loaded;
}
} // namespace hx::render
