/*
 * Turns a factory preset record into a flat list of parameter settings, each an ID and a plain
 * value. Each per-kind function builds a StationWriter, which puts that station's moduleDescs()
 * prefix before every suffix, and appends the block's fields in a fixed order. addEmph adds the
 * emphasis section that all six kinds share. settingsFor writes the rack positions, then the
 * stations in StationIndex order, then three global settings. isExcludedFromPresets names the IDs
 * a preset never carries, and Manager uses it to pick the parameters a load resets.
 */
#include "PresetExpansion.h"

#include "parameters/ModuleDescs.h"

namespace hx::presets
{
namespace
{
    // Each value is the index into moduleDescs(), so fastStation takes the prefix of entry 0 and
    // clipStation that of entry 5.
    enum StationIndex : int
    {
        fastStation,
        slowStation,
        upStation,
        satStation,
        limStation,
        clipStation
    };

    /** Appends settings under one station's ID prefix. */
    class StationWriter
    {
    public:
        // Keeps a reference to the caller's vector, which must outlive the writer; the prefix is
        // looked up once and reused by every add.
        StationWriter (std::vector<Setting>& settingsToAppendTo, int station) :
            settings (settingsToAppendTo), prefix (moduleDescs()[static_cast<size_t> (station)].prefix)
        {
        }

        void add (const char* suffix, float value) { settings.push_back ({ prefix + suffix, value }); }
        // Booleans go in as 1 or 0, so addHead's "! on" writes 1 into "_bypass" for a station that
        // is off.
        void add (const char* suffix, bool value) { add (suffix, value ? 1.0f : 0.0f); }
        // Model numbers, routes and notes stay plain numbers here; Manager::apply maps each to
        // 0..1 with the parameter's convertTo0to1.
        void add (const char* suffix, int value) { add (suffix, static_cast<float> (value)); }

        void addHead (bool on, int model)
        {
            add ("_bypass", ! on);
            add ("_model", model);
        }

        void addEmph (const Emph& emph)
        {
            add ("_emph_on", emph.on);
            add ("_emph_route", emph.route);
            add ("_emph_scope", emph.scope);
            add ("_emph_mir", emph.mirror);
            // Five settings per band: band 2 gives IDs ending "_eq2_on", "_eq2_type", "_eq2_f",
            // "_eq2_g" and "_eq2_q".
            for (size_t band = 0; band < emph.bands.size(); ++band)
            {
                const auto& settingsOfBand = emph.bands[band];
                // The band index sits between the station prefix and the suffix, so these five are
                // pushed directly instead of through add.
                const auto bandPrefix = prefix + "_eq" + juce::String (static_cast<int> (band));
                // A preset band is switched on; its type alone says whether it does anything.
                settings.push_back ({ bandPrefix + "_on", 1.0f });
                settings.push_back ({ bandPrefix + "_type", static_cast<float> (settingsOfBand.type) });
                settings.push_back ({ bandPrefix + "_f", settingsOfBand.freqHz });
                settings.push_back ({ bandPrefix + "_g", settingsOfBand.gainDb });
                settings.push_back ({ bandPrefix + "_q", settingsOfBand.q });
            }
            add ("_mus_on", emph.musicalOn);
            add ("_mus_note", emph.musicalNote);
            add ("_mus_g", emph.musicalGainDb);
            add ("_mus_q", emph.musicalQ);
            add ("_mus_h", emph.musicalPartials);
        }

    private:
        std::vector<Setting>& settings;
        juce::String prefix;
    };

    // Serves both fastStation and slowStation, which share the CompSettings layout, so the caller
    // names the station.
    void addCompressor (std::vector<Setting>& settings, int station, const CompSettings& block)
    {
        StationWriter writer (settings, station);
        writer.addHead (block.on, block.model);
        writer.add ("_thresh", block.threshDb);
        writer.add ("_ratio", block.ratio);
        writer.add ("_attack", block.attackMs);
        writer.add ("_release", block.releaseMs);
        writer.add ("_knee", block.kneeDb);
        writer.add ("_blend", block.blend);
        writer.add ("_rmswin", block.rmsWindowMs);
        writer.add ("_mix", block.mixPercent);
        writer.add ("_out_gain", block.outGainDb);
        writer.add ("_auto_stage", block.autoStage);
        writer.addEmph (block.emph);
    }

    void addUpward (std::vector<Setting>& settings, const UpwardSettings& block)
    {
        StationWriter writer (settings, upStation);
        writer.addHead (block.on, block.model);
        writer.add ("_thresh", block.threshDb);
        writer.add ("_ratio", block.ratio);
        writer.add ("_release", block.releaseMs);
        writer.add ("_blend", block.blend);
        writer.add ("_rmswin", block.rmsWindowMs);
        writer.add ("_upmax", block.upMaxDb);
        writer.add ("_upfloor", block.upFloorDb);
        writer.add ("_mix", block.mixPercent);
        writer.add ("_out_gain", block.outGainDb);
        writer.add ("_auto_stage", block.autoStage);
        writer.addEmph (block.emph);
    }

    void addSaturation (std::vector<Setting>& settings, const SatSettings& block)
    {
        StationWriter writer (settings, satStation);
        writer.addHead (block.on, block.model);
        writer.add ("_drive", block.driveDb);
        writer.add ("_asym", block.asymmetry);
        writer.add ("_mix", block.mixPercent);
        writer.add ("_out_gain", block.outGainDb);
        writer.add ("_auto_stage", block.autoStage);
        writer.addEmph (block.emph);
    }

    // The limiter and clipper write no "_auto_stage"; if their station has such a parameter,
    // Manager::apply resets it to its default on load.
    void addLimiter (std::vector<Setting>& settings, const LimSettings& block)
    {
        StationWriter writer (settings, limStation);
        writer.addHead (block.on, block.model);
        writer.add ("_ceiling", block.ceilingDb);
        writer.add ("_look", block.lookaheadMs);
        writer.add ("_mix", block.mixPercent);
        writer.add ("_out_gain", block.outGainDb);
        writer.addEmph (block.emph);
    }

    void addClipper (std::vector<Setting>& settings, const ClipSettings& block)
    {
        StationWriter writer (settings, clipStation);
        writer.addHead (block.on, block.model);
        writer.add ("_drive", block.driveDb);
        writer.add ("_ceiling", block.ceilingDb);
        writer.add ("_hard", block.hardness);
        writer.add ("_asym", block.asymmetry);
        writer.add ("_mix", block.mixPercent);
        writer.add ("_out_gain", block.outGainDb);
        writer.addEmph (block.emph);
    }
} // namespace

std::vector<Setting> settingsFor (const Preset& preset)
{
    constexpr size_t settingsPerPreset = 240;
    // Each preset.order entry is a station index. If one repeats, two "_pos" settings share an ID,
    // and Manager::apply keeps the later one. Position 3 gives 3 / 5 = 0.6.
    std::vector<Setting> settings;
    settings.reserve (settingsPerPreset);

    // Positions are always 0, 0.2 ... 1; the record only decides which station stands where.
    for (size_t position = 0; position < preset.order.size(); ++position)
        StationWriter (settings, preset.order[position]).add ("_pos", static_cast<float> (position) / 5.0f);

    // Station blocks follow StationIndex order whatever preset.order says, so every preset yields
    // the same layout.
    addCompressor (settings, fastStation, preset.fast);
    addCompressor (settings, slowStation, preset.slow);
    addUpward (settings, preset.up);
    addSaturation (settings, preset.sat);
    addLimiter (settings, preset.lim);
    addClipper (settings, preset.clip);

    settings.push_back ({ "global_mix", preset.globalMix });
    settings.push_back ({ "autogain_mode", static_cast<float> (preset.autoGainMode) });
    settings.push_back ({ "push", 0.0f });
    return settings;
}

// Compares whole IDs, case-sensitively, so a station's "..._out_gain" is not excluded; only the
// global "out_gain" is.
bool isExcludedFromPresets (const juce::String& parameterId)
{
    static const juce::StringArray excluded { "in_gain", "out_gain", "bypass", "delta", "latency_class", "os_factor" };
    return excluded.contains (parameterId);
}
} // namespace hx::presets
