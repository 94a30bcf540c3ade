/*
 * Binds the raw atomic value of each parameter the engine reads, once and by ID, then reads those
 * values back as station records or as one flat array. The suffix tables, walked station by
 * station, produce IDs in exactly the order of the Slot and BandSlot enums, so bind can hand out
 * pointers by position. snapshot turns raw plain values into ModuleParams units. stationValues
 * gives a cheap fingerprint for deciding whether records need rebuilding.
 */
#include "ParamCache.h"

#include <cmath>

namespace hx
{
namespace
{
    constexpr const char* stationSuffixes[] {
        "_bypass",  "_mix",      "_pos",        "_thresh",     "_ratio",   "_attack",   "_release",
        "_knee",    "_blend",    "_rmswin",     "_upmax",      "_upfloor", "_model",    "_drive",
        "_hard",    "_asym",     "_ceiling",    "_look",       "_nbox",    "_out_gain", "_auto_stage",
        "_emph_on", "_emph_mir", "_emph_route", "_emph_scope",
    };
    // A suffix without a matching Slot entry, or a Slot entry without a suffix, fails here at
    // compile time, since bind pairs IDs with slots by position alone.
    static_assert (std::size (stationSuffixes) == ParamCache::Slot::firstBand);

    constexpr const char* bandSuffixes[] { "_type", "_f", "_g", "_q", "_on" };
    static_assert (std::size (bandSuffixes) == ParamCache::BandSlot::count);

    constexpr const char* musicalSuffixes[] { "_mus_on", "_mus_note", "_mus_g", "_mus_q", "_mus_h" };
    // The musical slots run from musOn to the end of Slot.
    static_assert (std::size (musicalSuffixes) == ParamCache::Slot::count - ParamCache::Slot::musOn);

    // Raw booleans are 0 or 1; anything above 0.5 counts as on.
    bool isOn (float raw)
    {
        return raw > 0.5f;
    }

    // Truncates toward zero; choice raw values are whole indices, so 2.0 gives 2.
    int truncated (float raw)
    {
        return static_cast<int> (raw);
    }
} // namespace

// Each station yields 25 station suffixes, then 4 bands × 5 band suffixes ("sat_eq0_type" …), then
// 5 musical suffixes: 50 IDs, equal to Slot::count. "push" is appended once, after all six
// stations.
juce::StringArray ParamCache::stationValueIds()
{
    juce::StringArray ids;
    for (int station = 0; station < numStations; ++station)
    {
        const juce::String prefix = moduleDescs()[static_cast<size_t> (station)].prefix;
        for (const auto* suffix : stationSuffixes)
            ids.add (prefix + suffix);
        for (int band = 0; band < 4; ++band)
            for (const auto* suffix : bandSuffixes)
                ids.add (prefix + "_eq" + juce::String (band) + suffix);
        for (const auto* suffix : musicalSuffixes)
            ids.add (prefix + suffix);
    }
    ids.add ("push");
    return ids;
}

void ParamCache::bind (juce::AudioProcessorValueTreeState& state)
{
    const auto ids = stationValueIds();
    // The iterator advances in step with the nested loops, so slot s of station k gets ids[k × 50
    // + s], and the trailing "push" is never consumed here. An ID the state lacks yields a null
    // pointer, which read turns into 0.
    auto id = ids.begin();
    for (auto& slots : stationSlots)
        for (auto& slot : slots)
            slot = state.getRawParameterValue (*id++);

    latencyClass = state.getRawParameterValue ("latency_class");
    osFactor = state.getRawParameterValue ("os_factor");
    globalMix = state.getRawParameterValue ("global_mix");
    outCeiling = state.getRawParameterValue ("out_ceiling");
    autogainMode = state.getRawParameterValue ("autogain_mode");
    outGain = state.getRawParameterValue ("out_gain");
    inGain = state.getRawParameterValue ("in_gain");
    push = state.getRawParameterValue ("push");
    bypass = state.getRawParameterValue ("bypass");
    delta = state.getRawParameterValue ("delta");
}

float ParamCache::read (const std::atomic<float>* slot)
{
    // Acquire: values stored after a preset load's opening count are never seen before the count
    // (the preset manager's sequence check relies on it). A plain load on common processors.
    return slot != nullptr ? slot->load (std::memory_order_acquire) : 0.0f;
}

float ParamCache::stationValue (int station, int slot) const
{
    return read (stationSlots[static_cast<size_t> (station)][static_cast<size_t> (slot)]);
}

ParamCache::StationValues ParamCache::stationValues() const
{
    StationValues values;
    auto* next = values.data();
    // read's loads, written out so that the loop needs no call per value.
    for (const auto& slots : stationSlots)
        for (const auto* slot : slots)
            *next++ = slot != nullptr ? slot->load (std::memory_order_acquire) : 0.0f;
    *next = read (push);
    return values;
}

ModuleParams ParamCache::snapshot (int station) const
{
    const auto value = [this, station] (int slot) { return stationValue (station, slot); };
    using S = Slot;

    ModuleParams p;
    p.bypass = isOn (value (S::bypass));
    // The mix parameter is a percentage, so 75 becomes 0.75.
    p.mix = value (S::mix) * 0.01f;
    p.model = truncated (value (S::model));
    p.threshDb = value (S::thresh);
    p.ratio = value (S::ratio);
    p.attackMs = value (S::attack);
    p.releaseMs = value (S::release);
    p.kneeDb = value (S::knee);
    p.peakRmsBlend = value (S::blend);
    p.rmsWindowMs = value (S::rmswin);
    p.upMaxDb = value (S::upmax);
    p.upFloorDb = value (S::upfloor);
    p.driveDb = value (S::drive);
    p.hardness = value (S::hard);
    p.asymmetry = value (S::asym);
    p.ceilingDb = value (S::ceiling);
    p.lookaheadMs = value (S::look);
    // Attack shape rounds instead of truncating, so a stored 2.6 gives 3, not 2.
    p.attackShape = static_cast<int> (std::round (value (S::nbox)));
    p.outGainDb = value (S::outGain);
    p.autoStage = isOn (value (S::autoStage));
    p.emphOn = isOn (value (S::emphOn));
    p.emphRoute = truncated (value (S::emphRoute));
    p.emphScope = truncated (value (S::emphScope));
    p.eq.mirror = value (S::emphMir);

    for (int band = 0; band < 4; ++band)
    {
        // Band b starts at slot 25 + 5b, so band 2's gain is slot 25 + 10 + 2 = 37.
        const auto first = S::firstBand + band * BandSlot::count;
        auto& b = p.eq.bands[static_cast<size_t> (band)];
        b.type = truncated (value (first + BandSlot::type));
        b.freqHz = value (first + BandSlot::freq);
        b.gainDb = value (first + BandSlot::gain);
        b.q = value (first + BandSlot::q);
        b.on = isOn (value (first + BandSlot::on));
    }

    p.eq.musicalOn = isOn (value (S::musOn));
    // The note parameter steps by whole numbers, so 45.0 truncates to MIDI 45.
    p.eq.musicalNote = truncated (value (S::musNote));
    p.eq.musicalGainDb = value (S::musG);
    p.eq.musicalQ = value (S::musQ);
    p.eq.musicalPartials = truncated (value (S::musH));
    return p;
}
} // namespace hx
