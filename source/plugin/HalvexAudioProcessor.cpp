#include "HalvexAudioProcessor.h"

#include "PushMacro.h"
#include "StateNumbers.h"
#include "engine/CanonicalOrder.h"
#include "engine/Silence.h"
#include "parameters/ParameterLayout.h"
#include "presets/BoundedXml.h"

#include <cstring>

namespace
{
constexpr int stateSchemaVersion = 1;
constexpr float sourcePeakDecayPerBlock = 0.9995f;
constexpr float sourcePeakSilence = 1e-4f; // blocks this quiet leave the source peak where it was
constexpr double outputCeiling = 1.0;      // the output meter counts overs against 0 dBFS

/** The XML of a state blob written by copyXmlToBinary (a magic number, the text's length, the text),
    read with the same bounds as any file from outside: a host may hand over anything. */
std::unique_ptr<juce::XmlElement> xmlFromStateBlob (const void* data, int sizeInBytes)
{
    constexpr juce::uint32 xmlBlobMagic = 0x21324356;
    constexpr int headerBytes = 8;
    if (data == nullptr || sizeInBytes <= headerBytes || juce::ByteOrder::littleEndianInt (data) != xmlBlobMagic)
        return nullptr;

    const auto* bytes = static_cast<const char*> (data);
    const auto textBytes = static_cast<int> (juce::ByteOrder::littleEndianInt (bytes + 4));
    if (textBytes <= 0)
        return nullptr;
    return hx::parseBoundedXml (
        juce::String::fromUTF8 (bytes + headerBytes, std::min (sizeInBytes - headerBytes, textBytes)));
}
} // namespace

HalvexAudioProcessor::HalvexAudioProcessor (EditorFactory makeEditor) :
    juce::AudioProcessor (BusesProperties()
                              .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                              .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
    apvts (*this, nullptr, "Halvex", hx::createParameterLayout()), presetManager (apvts), editorFactory (makeEditor)
{
    cache.bind (apvts);
    // Undoing a preset load brings back the name the bar showed, and its modified mark.
    history.readContext = [this] { return presetManager.identity(); };
    history.restoreContext = [this] (const juce::ValueTree& identity) { presetManager.restoreIdentity (identity); };
    // Undoing a preset load fades back as the load faded in, never half applied.
    history.runAsOneChange = [this] (const std::function<void()>& change) { presetManager.changeAsOne (change); };
    timer = std::make_unique<hx::OwnerSafeTimer> ([this] { timerCallback(); }, 4);
}

HalvexAudioProcessor::~HalvexAudioProcessor()
{
    timer.reset();
}

bool HalvexAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto& output = layouts.getMainOutputChannelSet();
    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;
    return layouts.getMainInputChannelSet() == output;
}

juce::AudioProcessorParameter* HalvexAudioProcessor::getBypassParameter() const
{
    return apvts.getParameter ("bypass");
}

juce::AudioProcessorEditor* HalvexAudioProcessor::createEditor()
{
    return editorFactory != nullptr ? editorFactory (*this) : nullptr;
}

//==============================================================================
hx::EngineSettings HalvexAudioProcessor::requestedEngineSettings() const
{
    return hx::engineSettingsFor (hx::ParamCache::read (cache.latencyClass), hx::ParamCache::read (cache.osFactor));
}

bool HalvexAudioProcessor::engineFollows (const hx::EngineSettings& settings) const
{
    return settings.osChoice == appliedOsChoice && settings.latencyClass == appliedLatencyClass;
}

void HalvexAudioProcessor::configureEngine (const hx::EngineSettings& settings)
{
    chain.setLatencyClass (static_cast<hx::LatencyClass> (settings.latencyClass));
    chain.setOsFactor (settings.osFactor);
    chain.prepare (lastSampleRate, lastBlockSize, getTotalNumOutputChannels());
    chainLatency.store (chain.latencySamples, std::memory_order_relaxed);
    stationValuesPushed.store (false, std::memory_order_release); // a prepared chain takes every record afresh
    appliedOsChoice = settings.osChoice;
    appliedLatencyClass = settings.latencyClass;
}

void HalvexAudioProcessor::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    if (lastBlockOffline.load (std::memory_order_relaxed) && isPreparedAsAsked (sampleRate, maximumBlockSize))
    {
        // Some hosts re-activate a plug-in in the middle of an export (to take in a new latency, when
        // their message loop gets round to it), and may say real time while they do. Nothing needs
        // preparing again: the next block decides from where it starts whether the pass goes on
        // untouched or starts anew, so the file does not depend on when the re-activation landed.
        offlinePassOpen = false;
        startPending = true;
        setLatencySamples (chain.latencySamples);
        return;
    }
    startPending = false;
    const auto offline = isNonRealtime();
    loudness->setFormat (sampleRate, std::max (1, getMainBusNumInputChannels()));

    lastSampleRate = sampleRate;
    lastBlockSize = maximumBlockSize;

    // A host switching to offline prepares again: an export starts from what a fresh instance knows.
    // In real time the level and correction learned so far carry over a re-preparation, as the
    // programme they were learned on usually does.
    if (offline)
        forgetProgramme();
    startPass();
    offlinePassOpen = offline;
    offlineNextPosition = unknownPosition;
}

bool HalvexAudioProcessor::isPreparedAsAsked (double sampleRate, int maximumBlockSize) const
{
    return appliedOsChoice >= 0 && sampleRate == lastSampleRate && maximumBlockSize == lastBlockSize &&
           std::clamp (getTotalNumOutputChannels(), 1, 2) == chain.channels &&
           engineFollows (requestedEngineSettings()) && stationValuesPushed.load (std::memory_order_acquire) &&
           cache.stationValues() == pushedStationValues;
}

void HalvexAudioProcessor::startPass()
{
    // The chain's reset takes its trims as they are, so hand it the current ones first: playback
    // then starts at the set volume instead of ramping to it.
    pushChainGlobals();
    configureEngine (requestedEngineSettings());
    pushParameters();

    inputFollower.setSampleRate (lastSampleRate);
    outputFollower.setSampleRate (lastSampleRate);
    outputMeter.prepare (lastSampleRate);
    samplesSinceFigures = figuresInterval;

    {
        const juce::ScopedLock probeLock (trimLock);
        trimProbe.prepare (lastSampleRate, getTotalNumOutputChannels(), chain.osFactor);
    }
    // A new rate changes nothing the user set: measure again, silently, and start at that trim.
    updateStationReadouts(); // the freshly reset auto stages, which the measurement takes
    trimRemeasure = true;
    refreshAutoGainTrim();
    pushChainGlobals();
    chain.autoGain.settle();

    setLatencySamples (chain.latencySamples);
}

void HalvexAudioProcessor::restartInRealTime() noexcept
{
    chain.reset();
    outputMeter.prepare (lastSampleRate);
    samplesSinceFigures = figuresInterval;
    trimRemeasure = true; // the timer measures again, silently, as after a preparation
}

void HalvexAudioProcessor::forgetProgramme()
{
    sourcePeak.store (0.0f, std::memory_order_relaxed);
    {
        const juce::ScopedLock probeLock (trimLock);
        trimCacheValid = false; // measure and announce: the correction starts again from the new trim
    }
    chain.forgetProgramme();
    passHeardSignal = false;
}

void HalvexAudioProcessor::reset()
{
    offlinePassOpen = false;
}

bool HalvexAudioProcessor::applyEngineConfigIfChanged()
{
    const auto settings = requestedEngineSettings();
    if (engineFollows (settings))
        return false;

    {
        const juce::ScopedLock audioLock (getCallbackLock());
        if (engineFollows (settings)) // an offline block took it over meanwhile
            return false;
        configureEngine (settings);
        const juce::ScopedLock probeLock (trimLock);
        trimProbe.prepare (lastSampleRate, getTotalNumOutputChannels(), chain.osFactor);
        trimCacheValid = false; // the rack now sounds different: measure and announce
    }

    setLatencySamples (chain.latencySamples);
    return true;
}

void HalvexAudioProcessor::timerCallback()
{
    // Offline, every block does this itself, at the block that sees the change.
    if (isNonRealtime())
        return;
    applyEngineConfigIfChanged();
    reportChainLatency();
    refreshAutoGainTrim();
}

void HalvexAudioProcessor::reportChainLatency()
{
    setLatencySamples (chainLatency.load (std::memory_order_relaxed));
}

std::int64_t HalvexAudioProcessor::blockPosition() const
{
    if (auto* head = getPlayHead())
        if (const auto position = head->getPosition())
            if (const auto samples = position->getTimeInSamples())
                return *samples;
    return unknownPosition;
}

void HalvexAudioProcessor::followChangesOffline (std::int64_t position)
{
    // A pass goes on where the host carries on from the last offline block's end; anything else
    // (a new export, a host that tells no position) starts afresh.
    const auto continuesPass = position != unknownPosition && position == offlineNextPosition;
    startPending = false;
    if (! offlinePassOpen.exchange (true) && ! continuesPass)
    {
        forgetProgramme();
        startPass();
    }
    // The new latency is reported from here, at its block: an LV2 host reads it right after the
    // block, a VST3 host hears of it through its message loop.
    else if (applyEngineConfigIfChanged())
        pushParameters(); // the prepared chain wants every record before this block
}

void HalvexAudioProcessor::refreshTrimOffline()
{
    if (refreshAutoGainTrim())
    {
        pushChainGlobals();
        // Until the first signal the output is silence: the trim measured at its level is taken at
        // once instead of gliding over the programme's first half second.
        if (! passHeardSignal)
            chain.autoGain.settle();
    }
    passHeardSignal = passHeardSignal || sourcePeak.load (std::memory_order_relaxed) > sourcePeakSilence;
}

//==============================================================================
std::array<hx::ModuleParams, hx::numStations> HalvexAudioProcessor::stationRecords() const
{
    const auto depth = hx::pushDepth (hx::ParamCache::read (cache.push));
    std::array<hx::ModuleParams, hx::numStations> records;
    for (int station = 0; station < hx::numStations; ++station)
    {
        auto& record = records[static_cast<size_t> (station)];
        record = cache.snapshot (station);
        hx::applyPush (record, station, depth);
    }
    return records;
}

void HalvexAudioProcessor::pushParameters()
{
    const auto readToken = presetManager.beginParameterRead();

    // Most blocks change no station setting. The change flag down says so at once; raised, the raw
    // values still tell it far cheaper than making and comparing six records. Small host blocks save
    // most on this.
    if (! stationChanges.isRaised() && stationValuesPushed.load (std::memory_order_acquire) &&
        presetManager.wasReadWhole (readToken))
    {
        pushedApplyToken = readToken;
        pushChainGlobals();
        return;
    }
    stationChanges.lower();
    const auto values = cache.stationValues();
    if (stationValuesPushed.load (std::memory_order_acquire) &&
        std::memcmp (values.data(), pushedStationValues.data(), sizeof (values)) == 0 &&
        presetManager.wasReadWhole (readToken))
    {
        pushedApplyToken = readToken;
        pushChainGlobals();
        return;
    }

    const auto records = stationRecords();
    std::array<float, hx::numStations> positions {};
    std::array<bool, hx::numStations> bypassed {};
    for (int station = 0; station < hx::numStations; ++station)
    {
        const auto index = static_cast<size_t> (station);
        positions[index] = cache.stationValue (station, hx::ParamCache::Slot::pos);
        bypassed[index] = records[index].bypass;
    }

    // A preset being applied right now: the rack keeps the settings of the last whole state.
    if (! presetManager.wasReadWhole (readToken))
    {
        stationChanges.raise(); // what was read is not pushed: read again next block
        pushChainGlobals();
        return;
    }

    // A whole setting applied since the last records (a preset, the other A/B slot) fades in; a
    // chain just prepared takes its first records as they are.
    if (readToken != pushedApplyToken && stationValuesPushed.load (std::memory_order_acquire))
        chain.fadeToNewSettings();
    pushedApplyToken = readToken;

    for (int station = 0; station < hx::numStations; ++station)
        chain.setModuleParams (station, records[static_cast<size_t> (station)]);

    const auto config = hx::canonicalOrder (positions, bypassed);
    if (config != lastConfig)
    {
        chain.setConfig (config);
        lastConfig = config;
        for (size_t place = 0; place < config.order.size(); ++place)
            displayOrder[place].store (config.order[place], std::memory_order_relaxed);
    }

    pushedStationValues = values;
    stationValuesPushed.store (true, std::memory_order_release);
    // The records may have moved the latency (the limiter's lookahead): what the timer reports from
    // now on is what the chain has, never the figure from before they arrived.
    chainLatency.store (chain.latencySamples, std::memory_order_relaxed);
    pushChainGlobals();
}

void HalvexAudioProcessor::pushChainGlobals()
{
    // Host bypass keeps the chain running (meters and analyser keep moving) but hears only the
    // dry path, which is aligned with the reported latency.
    const auto hostBypass = hx::ParamCache::read (cache.bypass) > 0.5f;
    chain.wetMix = hostBypass ? 0.0f : std::clamp (0.01f * hx::ParamCache::read (cache.globalMix), 0.0f, 1.0f);
    chain.deltaListen = hx::ParamCache::read (cache.delta) > 0.5f && ! hostBypass;
    chain.outputGainDb = hx::ParamCache::read (cache.outGain);
    chain.inputGainDb = hx::ParamCache::read (cache.inGain);
    // The generation first: a trim stored before its generation was published is then never older.
    const auto generation = autoTrimGeneration.load (std::memory_order_acquire);
    const auto trimDb = autoTrimDb.load (std::memory_order_relaxed);
    chain.autoGain.handOver (static_cast<int> (hx::ParamCache::read (cache.autogainMode)), trimDb, generation);
}

void HalvexAudioProcessor::updateSourcePeak (const juce::AudioBuffer<float>& buffer, int numChannels)
{
    float blockPeak = 0.0f;
    for (int channel = 0; channel < numChannels; ++channel)
        blockPeak = std::max (blockPeak, buffer.getMagnitude (channel, 0, buffer.getNumSamples()));

    if (blockPeak > sourcePeakSilence && std::isfinite (blockPeak))
    {
        const auto held = sourcePeak.load (std::memory_order_relaxed) * sourcePeakDecayPerBlock;
        sourcePeak.store (std::max (held, blockPeak), std::memory_order_relaxed);
    }
}

void HalvexAudioProcessor::recordChannelMean (hx::ProbeRing& ring,
                                              const juce::AudioBuffer<float>& buffer,
                                              int numChannels) noexcept
{
    // One or two channels, as the layouts allow. The sum starts from a positive zero, as a running sum
    // would, and halving by a product is exactly the quotient.
    const auto* left = buffer.getReadPointer (0);
    const auto* right = numChannels < 2 ? left : buffer.getReadPointer (1);
    if (hx::isSilent (left, buffer.getNumSamples()) && hx::isSilent (right, buffer.getNumSamples()))
    {
        ring.pushSilence (buffer.getNumSamples());
        return;
    }

    hx::ProbeRing::Writer writer (ring);
    if (numChannels < 2)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            writer.push (0.0f + left[i]);
    else
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            writer.push ((0.0f + left[i] + right[i]) * 0.5f);
}

bool HalvexAudioProcessor::recordsWhileRead (hx::ProbeRing& ring, bool& recording, bool isRead) noexcept
{
    // What the ring held when it was last read is long stale.
    if (isRead && ! recording)
        ring.clear();
    recording = isRead;
    return isRead;
}

void HalvexAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const juce::ScopedNoDenormals noDenormals;

    const auto numInputs = getTotalNumInputChannels();
    for (auto channel = numInputs; channel < buffer.getNumChannels(); ++channel)
        buffer.clear (channel, 0, buffer.getNumSamples());

    pushParameters();
    const auto offline = isNonRealtime();
    if (offline)
    {
        const auto position = blockPosition();
        followChangesOffline (position);
        offlineNextPosition = position != unknownPosition ? position + buffer.getNumSamples() : unknownPosition;
    }
    else
    {
        // Back in real time after an export, with the re-preparation left to this block: start clean,
        // as preparing does, so that no tail of the export is heard.
        if (startPending.exchange (false))
            restartInRealTime();
        offlinePassOpen.store (false, std::memory_order_relaxed);
        offlineNextPosition = unknownPosition;
    }
    lastBlockOffline.store (offline, std::memory_order_relaxed);

    if (offline)
        reportChainLatency();

    const auto numChannels = std::min (numInputs, buffer.getNumChannels());
    const auto numSamples = buffer.getNumSamples();
    updateSourcePeak (buffer, numChannels);
    if (offline)
        refreshTrimOffline();

    // The analyser's rings record only while it reads them: the input for its dry trace whenever it
    // is open, a station's tap or the output when it listens there.
    const auto probe = probeBeingRead.load (std::memory_order_relaxed);
    const auto recordsInput = recordsWhileRead (inputRing, inputRingRecording, probe != noProbe);
    const auto recordsOutput = recordsWhileRead (outputRing, outputRingRecording, probe > hx::numStations);
    chain.listenAt (probe - 1);

    if (numChannels > 0)
    {
        inputFollower.push (buffer.getReadPointer (0), numSamples);

        if (recordsInput)
            recordChannelMean (inputRing, buffer, numChannels);
        loudness->inputTap.push (buffer, numChannels);
    }

    chain.process (buffer);

    if (numChannels > 0)
    {
        const auto* left = buffer.getReadPointer (0);
        outputMeter.push (left, numSamples, outputCeiling, outputFollower);

        if (recordsOutput)
            recordChannelMean (outputRing, buffer, numChannels);
        loudness->outputTap.push (buffer, numChannels);
    }

    updateStationReadouts();
    // The figures that take logarithms are for the eye, which reads them at 30 Hz at most: every
    // few milliseconds of audio is plenty, so small host blocks stop paying for them each time.
    samplesSinceFigures += numSamples;
    if (samplesSinceFigures >= figuresInterval)
    {
        samplesSinceFigures = 0;
        publishMeterFigures();
    }
}

void HalvexAudioProcessor::updateStationReadouts()
{
    constexpr auto relaxed = std::memory_order_relaxed;
    const auto& modules = chain.sets[static_cast<size_t> (chain.activeSet)];
    for (size_t station = 0; station < modules.size(); ++station)
    {
        stationGrDb[station].store (modules[station].grDb, relaxed);
        stationAutoStageDb[station].store (modules[station].autoStageDb, relaxed);
        stationAutoStageSettled[station].store (modules[station].stageSettled, relaxed);
    }
}

void HalvexAudioProcessor::publishMeterFigures()
{
    constexpr auto relaxed = std::memory_order_relaxed;
    chain.refreshCrestBack();
    for (size_t station = 0; station < stationCrestBackDb.size(); ++station)
        stationCrestBackDb[station].store (chain.crestBackDb[station], relaxed);
    inputCrestDb.store (static_cast<float> (inputFollower.crestDb()), relaxed);
    outputCrestDb.store (static_cast<float> (outputFollower.crestDb()), relaxed);

    const auto figures = outputMeter.figures();
    outShortCrestDb.store (figures.shortCrestDb, relaxed);
    outLongCrestDb.store (figures.longCrestDb, relaxed);
    outRangeDb.store (figures.rangeDb, relaxed);
    outHotPercent.store (figures.hotPercent, relaxed);
    outOvershootDb.store (static_cast<float> (outputMeter.maxOverDb), relaxed);

    const auto& automatic = chain.autoGain;
    const auto matched =
        automatic.mode == hx::AutoGain::off ||
        (automatic.mode == hx::AutoGain::autoStatic && automatic.locked &&
         std::abs (automatic.currentGainDb - (automatic.staticTrimDb + automatic.correctionDb)) < 0.05);
    autoGainMatched.store (matched, relaxed);
    autoGainDb.store (static_cast<float> (automatic.currentGainDb), relaxed);
    const auto toDb = [] (double gain) { return 20.0 * std::log10 (std::max (gain, 1e-12)); };
    inputPeakDb.store (static_cast<float> (toDb (std::max (automatic.inPeak[0], automatic.inPeak[1]))), relaxed);
    // What leaves the plug-in: the processed peak with the automatic gain and the output volume.
    outputPeakDb.store (static_cast<float> (toDb (std::max (automatic.outPeak[0], automatic.outPeak[1])) +
                                            automatic.currentGainDb + chain.outputGainDb),
                        relaxed);
    outMaxRunSamples.store (static_cast<int> (std::lround (outputMeter.maxRun)), relaxed);
}

//==============================================================================
void HalvexAudioProcessor::getStateInformation (juce::MemoryBlock& destination)
{
    auto state = apvts.copyState();
    state.setProperty ("schemaVersion", stateSchemaVersion, nullptr);
    state.appendChild (abSlots.stateOfSlots(), nullptr);
    if (const auto xml = state.createXml())
        copyXmlToBinary (*xml, destination);
}

void HalvexAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = xmlFromStateBlob (data, sizeInBytes);
    if (xml == nullptr)
        return;

    // Every stored version loads the same way; a state from before the version stamp is accepted.
    auto state = juce::ValueTree::fromXml (*xml);
    if (! state.isValid() || ! holdsParameterValues (state))
        return;

    // The A/B slot that is not live is the plug-in's own, not a parameter: kept apart from the tree.
    const auto slotsState = state.getChildWithName (hx::SettingsSlots::stateType);
    state.removeChild (slotsState, nullptr);
    abSlots.readState (slotsState);

    hx::readStateNumbersPlainly (state);

    // Every parameter then reads exactly its restored value: the framework restores only the values
    // that differ from those held, and a switch holds only 0 or 1 (hx::SwitchParameter), never a raw
    // value that a restore of the same state would leave behind.
    apvts.replaceState (state);
    presetManager.adoptLoadedState();
}

void HalvexAudioProcessor::selectSettingsSlot (int slot)
{
    const auto previous = abSlots.liveSlot();
    if (slot != previous)
        history.perform ([this, slot] { abSlots.select (slot); }, [this, previous] { abSlots.select (previous); });
}

void HalvexAudioProcessor::copySettingsSlot (int from, int to)
{
    if (from == to || std::min (from, to) < hx::SettingsSlots::slotA || std::max (from, to) > hx::SettingsSlots::slotB)
        return;
    if (to == abSlots.liveSlot())
    {
        abSlots.copy (from, to);
        return;
    }
    // The state of the slots holds the one that is not live whole: reading it back is the undo.
    history.perform ([this, from, to] { abSlots.copy (from, to); },
                     [this, before = abSlots.stateOfSlots()] { abSlots.readState (before); });
}

bool HalvexAudioProcessor::holdsParameterValues (const juce::ValueTree& state) const
{
    // The framework sets every parameter a state leaves out to its default: a cut-off or foreign
    // blob without a single value of ours would wipe the rack rather than restore it.
    for (const auto& child : state)
        if (apvts.getParameter (child.getProperty ("id").toString()) != nullptr)
            return true;
    return false;
}
