/*
 * Hosts an LV2 plug-in binary in-process for tests. load opens the bundle's single .so, checks the
 * URI of its first descriptor and instantiates it with urid:map, an options list carrying the
 * largest block, and boundedBlockLength. It then connects each port by the index parsed from
 * dsp.ttl and activates the plug-in. Each process call copies audio in, forges the queued patch
 * messages into the control sequence, resets the notify buffer, runs the plug-in, copies audio out
 * and folds patch:Set replies into the known-value map. setParameter and askForAllValues only
 * queue forge callbacks, so nothing reaches the plug-in before the next process.
 */
#include "bundle/Lv2TestHost.h"

#include <gtest/gtest.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <functional>

namespace hx::test
{
namespace
{
    constexpr const char* pluginUri = "urn:halvex:saturation";
    // Parameter URIs are this prefix followed by the parameter ID; readNotifyOutput strips the
    // prefix again to key the known values.
    constexpr const char* parameterUriPrefix = "urn:halvex:saturation:";
    constexpr const char* stateStringUri = "urn:halvex:saturation:StateString";
    // Both the control and notify buffers have this size, and it bounds the forge's output and the
    // empty notify chunk alike.
    constexpr size_t atomBufferBytes = 65536; // twice what the bundle asks for its atom ports

    /** Maps URIs to URIDs in order of first use, as every host's urid:map does. */
    struct UridMap
    {
        // The search is linear, and URIDs start at 1 so that 0 stays LV2's "no URID" value;
        // mapping A, B, A gives 1, 2, 1.
        LV2_URID map (const char* uri)
        {
            for (size_t i = 0; i < uris.size(); ++i)
                if (uris[i] == uri)
                    return static_cast<LV2_URID> (i + 1);
            uris.emplace_back (uri);
            return static_cast<LV2_URID> (uris.size());
        }

        // at() throws on a URID never issued; for 0, urid - 1 wraps to the largest uint32_t, so
        // that throws too.
        const std::string& unmap (LV2_URID urid) const { return uris.at (urid - 1); }

        std::vector<std::string> uris;
        // The lambda casts the handle back to this object, so a UridMap must not be copied or
        // moved once the feature has been handed to the plug-in.
        LV2_URID_Map feature { this,
                               [] (LV2_URID_Map_Handle handle, const char* uri)
                               { return static_cast<UridMap*> (handle)->map (uri); } };
    };

    /** Port index by symbol, read from the bundle's description: the ports of the plug-in's one
        "lv2:port [ ... ] , [ ... ]" list. */
    std::map<juce::String, uint32_t> portIndices (const juce::File& bundle)
    {
        // Takes the text of dsp.ttl between the first tab-indented "lv2:port [" and the first "\t]
        // ;", so it depends on the description's tab layout.
        const auto ports = bundle.getChildFile ("dsp.ttl")
                               .loadFileAsString()
                               .fromFirstOccurrenceOf ("\tlv2:port [", false, false)
                               .upToFirstOccurrenceOf ("\t] ;", false, false);
        std::map<juce::String, uint32_t> indices;
        // Turning each "] , [" separator into "|" yields one chunk per port; a later port with the
        // same symbol overwrites an earlier one.
        for (const auto& port : juce::StringArray::fromTokens (ports.replace ("\t] , [", "|"), "|", ""))
        {
            const auto symbol = port.fromFirstOccurrenceOf ("lv2:symbol \"", false, false)
                                    .upToFirstOccurrenceOf ("\"", false, false);
            // getIntValue reads the leading digits after "lv2:index ", and gives 0 when that key
            // is missing.
            const auto index = port.fromFirstOccurrenceOf ("lv2:index ", false, false).getIntValue();
            indices[symbol] = static_cast<uint32_t> (index);
        }
        return indices;
    }

    /** An atom buffer, 64-bit aligned as LV2 requires. */
    struct AtomBuffer
    {
        // Using uint64_t words gives the required 8-byte alignment: 65536 / 8 = 8192 words.
        std::vector<uint64_t> words = std::vector<uint64_t> (atomBufferBytes / sizeof (uint64_t));
        void* data() { return words.data(); }
        LV2_Atom_Sequence* sequence() { return static_cast<LV2_Atom_Sequence*> (data()); }
    };
} // namespace

// Lives on the heap behind Lv2TestHost, so the addresses handed to the plug-in (port buffers,
// features, options, the URID map) stay fixed for the instance's life.
struct Lv2TestHost::Implementation
{
    juce::DynamicLibrary library;
    const LV2_Descriptor* descriptor = nullptr;
    LV2_Handle handle = nullptr;
    int maxBlockSize = 0;

    UridMap urids;
    // A separate int32_t because the option entry points at it and declares its type as atom:Int.
    int32_t maxBlockOption = 0;
    std::vector<LV2_Options_Option> options;
    std::vector<LV2_Feature> featureStore;
    // The null-terminated pointer array that instantiate expects; it points into featureStore, so
    // featureStore must not reallocate after it is filled.
    std::vector<const LV2_Feature*> features;

    std::vector<std::vector<float>> audioIn, audioOut;
    AtomBuffer control, notify;
    // These control ports are connected by address; enabled starts at 1 so the plug-in runs
    // unbypassed until setEnabled changes it.
    float latency = 0.0f, freeWheeling = 0.0f, enabled = 1.0f;

    LV2_Atom_Forge forge {};
    // Writers queued by setParameter and askForAllValues, replayed in order into the next block's
    // control sequence.
    std::vector<std::function<void (LV2_Atom_Forge&)>> queued;
    // Keyed by parameter ID, without the URI prefix.
    std::map<juce::String, float> known;

    LV2_URID id (const char* uri) { return urids.map (uri); }

    void writeQueuedMessages()
    {
        // The forge restarts at the start of the control buffer every block, overwriting the
        // previous sequence.
        lv2_atom_forge_set_buffer (&forge, static_cast<uint8_t*> (control.data()), atomBufferBytes);
        LV2_Atom_Forge_Frame sequence;
        lv2_atom_forge_sequence_head (&forge, &sequence, 0);
        for (const auto& write : queued)
        {
            // Every message is stamped at frame 0, so all of them apply from the start of the
            // block.
            lv2_atom_forge_frame_time (&forge, 0);
            write (forge);
        }
        // Popping the frame writes the sequence's final size; with nothing queued the plug-in
        // still gets a valid, empty sequence.
        lv2_atom_forge_pop (&forge, &sequence);
        queued.clear();
    }

    void readNotifyOutput()
    {
        const auto propertyKey = id (LV2_PATCH__property), valueKey = id (LV2_PATCH__value);
        // process resets the notify header before run, so this loop sees only what the plug-in
        // wrote in the current block.
        LV2_ATOM_SEQUENCE_FOREACH (notify.sequence(), event)
        {
            // Non-object events, and objects other than patch:Set, are skipped without failing.
            if (event->body.type != id (LV2_ATOM__Object))
                continue;
            const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&event->body);
            if (object->body.otype != id (LV2_PATCH__Set))
                continue;

            const LV2_Atom* property = nullptr;
            const LV2_Atom* value = nullptr;
            // The trailing 0 ends the key/pointer list; a key that is absent leaves its pointer
            // null.
            lv2_atom_object_get (object, propertyKey, &property, valueKey, &value, 0);
            if (property == nullptr || property->type != id (LV2_ATOM__URID) || value == nullptr ||
                value->type != id (LV2_ATOM__Float))
            {
                // A malformed Set fails the test, but the loop goes on reading the remaining
                // events.
                ADD_FAILURE() << "a patch:Set without a URID property and a float value";
                continue;
            }

            const juce::String uri (urids.unmap (reinterpret_cast<const LV2_Atom_URID*> (property)->body));
            // Stripping the prefix turns the property URI back into the ID that setParameter was
            // given.
            known[uri.fromFirstOccurrenceOf (parameterUriPrefix, false, false)] =
                reinterpret_cast<const LV2_Atom_Float*> (value)->body;
        }
    }
};

std::unique_ptr<Lv2TestHost> Lv2TestHost::load (const juce::File& bundle, double sampleRate, int maxBlockSize)
{
    auto host = std::make_unique<Implementation>();
    // Only the bundle's top level is searched, and anything other than exactly one .so fails the
    // load.
    const auto binaries = bundle.findChildFiles (juce::File::findFiles, false, "*.so");
    if (binaries.size() != 1 || ! host->library.open (binaries[0].getFullPathName()))
    {
        ADD_FAILURE() << "no binary to load in " << bundle.getFullPathName();
        return nullptr;
    }
    using DescriptorFunction = const LV2_Descriptor* (*) (uint32_t);
    const auto descriptorOf = reinterpret_cast<DescriptorFunction> (host->library.getFunction ("lv2_descriptor"));
    // Only the descriptor at index 0 is read.
    host->descriptor = descriptorOf != nullptr ? descriptorOf (0) : nullptr;
    if (host->descriptor == nullptr || juce::String (host->descriptor->URI) != pluginUri)
    {
        ADD_FAILURE() << "the binary has no descriptor for " << pluginUri;
        return nullptr;
    }

    // The features the plug-in requires: urid:map, options with the largest block, bounded blocks.
    host->maxBlockSize = maxBlockSize;
    host->maxBlockOption = maxBlockSize;
    // The list ends with a terminator entry whose key and value are zero or null, as the options
    // feature requires; maxBlockOption lives in Implementation, so the pointer stays valid after
    // load returns.
    host->options = { { LV2_OPTIONS_INSTANCE,
                        0,
                        host->id (LV2_BUF_SIZE__maxBlockLength),
                        sizeof (int32_t),
                        host->id (LV2_ATOM__Int),
                        &host->maxBlockOption },
                      { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr } };
    host->featureStore = { { LV2_URID__map, &host->urids.feature },
                           { LV2_OPTIONS__options, host->options.data() },
                           { LV2_BUF_SIZE__boundedBlockLength, nullptr } };
    // The pointers are taken only after featureStore has been fully assigned, so no reallocation
    // can move them.
    for (auto& feature : host->featureStore)
        host->features.push_back (&feature);
    host->features.push_back (nullptr);
    // The forge uses the same map, so the type URIDs it writes match those the plug-in maps.
    lv2_atom_forge_init (&host->forge, &host->urids.feature);

    host->handle = host->descriptor->instantiate (host->descriptor,
                                                  sampleRate,
                                                  bundle.getFullPathName().toRawUTF8(),
                                                  host->features.data());
    if (host->handle == nullptr)
    {
        ADD_FAILURE() << "the plug-in refused to instantiate";
        return nullptr;
    }

    const auto ports = portIndices (bundle);
    // ASSERT_NE inside the lambda returns only from the lambda, so after a missing port the
    // remaining connects still run; HasFatalFailure below catches it.
    const auto connect = [&] (const char* symbol, void* data)
    {
        const auto found = ports.find (symbol);
        ASSERT_NE (found, ports.end()) << "no port " << symbol;
        host->descriptor->connect_port (host->handle, found->second, data);
    };
    // Sized once to maxBlockSize; their data pointers are connected to the plug-in, so these
    // vectors must never be resized.
    host->audioIn.assign (2, std::vector<float> (static_cast<size_t> (maxBlockSize)));
    host->audioOut.assign (2, std::vector<float> (static_cast<size_t> (maxBlockSize)));
    connect ("audio_in_1", host->audioIn[0].data());
    connect ("audio_in_2", host->audioIn[1].data());
    connect ("audio_out_1", host->audioOut[0].data());
    connect ("audio_out_2", host->audioOut[1].data());
    // "in" and "out" are the atom ports: the control sequence and the notify output.
    connect ("in", host->control.data());
    connect ("out", host->notify.data());
    connect ("latency", &host->latency);
    connect ("freeWheeling", &host->freeWheeling);
    connect ("enabled", &host->enabled);
    if (testing::Test::HasFatalFailure())
        return nullptr;

    // activate is optional in a descriptor, so it is called only when present.
    if (host->descriptor->activate != nullptr)
        host->descriptor->activate (host->handle);
    // The constructor is private, hence new rather than make_unique.
    return std::unique_ptr<Lv2TestHost> (new Lv2TestHost (std::move (host)));
}

Lv2TestHost::Lv2TestHost (std::unique_ptr<Implementation> implementationToUse) :
    implementation (std::move (implementationToUse))
{
}

Lv2TestHost::~Lv2TestHost()
{
    auto& host = *implementation;
    // Mirrors load: deactivate, when present, then cleanup. An object exists only after a
    // successful load, so descriptor and handle are always set here.
    if (host.descriptor->deactivate != nullptr)
        host.descriptor->deactivate (host.handle);
    host.descriptor->cleanup (host.handle);
}

void Lv2TestHost::process (juce::AudioBuffer<float>& block)
{
    auto& host = *implementation;
    const auto numSamples = block.getNumSamples();
    // Precondition: exactly two channels and no more samples than the port buffers were allocated
    // for.
    jassert (block.getNumChannels() == 2 && numSamples <= host.maxBlockSize);

    for (int channel = 0; channel < 2; ++channel)
        std::copy_n (block.getReadPointer (channel), numSamples, host.audioIn[static_cast<size_t> (channel)].data());
    // Queued messages are written before run, so the plug-in sees them in this block.
    host.writeQueuedMessages();
    // An output sequence starts as an empty chunk of the buffer's capacity.
    host.notify.sequence()->atom = { static_cast<uint32_t> (atomBufferBytes - sizeof (LV2_Atom)),
                                     host.id (LV2_ATOM__Chunk) };

    host.descriptor->run (host.handle, static_cast<uint32_t> (numSamples));

    for (int channel = 0; channel < 2; ++channel)
        block.copyFrom (channel, 0, host.audioOut[static_cast<size_t> (channel)].data(), numSamples);
    // Reading after run picks up whatever patch:Set messages the plug-in wrote during this block.
    host.readNotifyOutput();
}

juce::AudioBuffer<float> Lv2TestHost::processInBlocks (const juce::AudioBuffer<float>& input)
{
    juce::AudioBuffer<float> output (input);
    // Each block is a view onto output's own channels, processed in place; 1200 samples with a
    // largest block of 512 run as 512, 512 and 176.
    for (int start = 0; start < output.getNumSamples(); start += implementation->maxBlockSize)
    {
        const auto length = std::min (implementation->maxBlockSize, output.getNumSamples() - start);
        juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), 2, start, length);
        process (block);
    }
    return output;
}

void Lv2TestHost::setParameter (const juce::String& id, float plain)
{
    auto& host = *implementation;
    // URIDs are mapped now, outside the forge callback, and captured by value along with plain.
    const auto property = host.id ((parameterUriPrefix + id).toRawUTF8());
    const auto set = host.id (LV2_PATCH__Set), propertyKey = host.id (LV2_PATCH__property),
               valueKey = host.id (LV2_PATCH__value);
    host.queued.push_back (
        [=] (LV2_Atom_Forge& forge)
        {
            LV2_Atom_Forge_Frame object;
            lv2_atom_forge_object (&forge, &object, 0, set);
            lv2_atom_forge_key (&forge, propertyKey);
            lv2_atom_forge_urid (&forge, property);
            lv2_atom_forge_key (&forge, valueKey);
            lv2_atom_forge_float (&forge, plain);
            lv2_atom_forge_pop (&forge, &object);
        });
    // The value counts as known at once, before the plug-in has even received it.
    host.known[id] = plain;
}

void Lv2TestHost::askForAllValues()
{
    const auto get = implementation->id (LV2_PATCH__Get);
    implementation->queued.push_back (
        [get] (LV2_Atom_Forge& forge)
        {
            LV2_Atom_Forge_Frame object;
            // An object with no properties: a patch:Get naming no property, which the plug-in is
            // to answer for every value.
            lv2_atom_forge_object (&forge, &object, 0, get);
            lv2_atom_forge_pop (&forge, &object);
        });
}

void Lv2TestHost::setEnabled (bool isEnabled)
{
    // The port is read by address, so the change takes effect at the next run.
    implementation->enabled = isEnabled ? 1.0f : 0.0f;
}

void Lv2TestHost::forgetValues()
{
    implementation->known.clear();
}

const std::map<juce::String, float>& Lv2TestHost::knownValues() const
{
    return implementation->known;
}

int Lv2TestHost::reportedLatency() const
{
    // The port holds a float; rounding turns it into whole samples, so 479.6 becomes 480.
    return juce::roundToInt (implementation->latency);
}

namespace
{
    const LV2_State_Interface* stateInterface (const LV2_Descriptor& descriptor)
    {
        // extension_data can return null when the plug-in has no state interface, and both callers
        // check for that.
        return static_cast<const LV2_State_Interface*> (descriptor.extension_data (LV2_STATE__interface));
    }

    /** What the state callbacks see: the host's map and the one string property. */
    struct StateHandle
    {
        // A reference to the host's map, so store and retrieve compare URIDs under the same
        // numbering the plug-in was given.
        UridMap& urids;
        std::string stateString;
    };
} // namespace

juce::String Lv2TestHost::saveState()
{
    auto& host = *implementation;
    StateHandle state { host.urids, {} };
    // The lambda captures nothing, so it converts to the plain function pointer that save expects.
    const auto store = [] (LV2_State_Handle handle, uint32_t key, const void* value, size_t size, uint32_t type, uint32_t)
    {
        auto& saving = *static_cast<StateHandle*> (handle);
        // Only the one string property is accepted; any other key or type, or a zero size, is
        // refused. unmap throws on a URID the map never issued.
        if (saving.urids.unmap (key) != stateStringUri || saving.urids.unmap (type) != LV2_ATOM__String || size == 0)
            return LV2_STATE_ERR_NO_PROPERTY;
        saving.stateString.assign (static_cast<const char*> (value), size - 1); // without the terminating zero
        return LV2_STATE_SUCCESS;
    };
    const auto* interface = stateInterface (*host.descriptor);
    EXPECT_NE (interface, nullptr);
    if (interface != nullptr)
    {
        // The POD and portable flags let the plug-in hand over plain values that may be copied and
        // stored elsewhere.
        EXPECT_EQ (interface->save (host.handle, store, &state, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, nullptr),
                   LV2_STATE_SUCCESS);
    }
    // If the plug-in stored nothing, the result is an empty string.
    return juce::String::fromUTF8 (state.stateString.c_str());
}

void Lv2TestHost::restoreState (const juce::String& stateString)
{
    auto& host = *implementation;
    StateHandle state { host.urids, stateString.toStdString() };
    const auto retrieve = [] (LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags)
        -> const void*
    {
        auto& restoring = *static_cast<StateHandle*> (handle);
        // Any other key is reported as absent; for this key, size counts the terminating zero, the
        // reverse of store.
        if (restoring.urids.unmap (key) != stateStringUri)
            return nullptr;
        *size = restoring.stateString.size() + 1;
        *type = restoring.urids.map (LV2_ATOM__String);
        *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
        // The pointer is into state, which lives until restore returns.
        return restoring.stateString.c_str();
    };
    const auto* interface = stateInterface (*host.descriptor);
    // ASSERT_NE returns from restoreState when the interface is missing, so restore is never
    // called through null.
    ASSERT_NE (interface, nullptr);
    EXPECT_EQ (interface->restore (host.handle, retrieve, &state, 0, nullptr), LV2_STATE_SUCCESS);
}
} // namespace hx::test
