#pragma once

#include <juce_core/juce_core.h>

#include <array>

namespace hx::presets
{
/** A preset's category; the value is its index in the browser's category column. Factory presets
    use Kick to Tone; User marks presets loaded from or saved to files. */
enum class Category
{
    Kick,
    Snare,
    Drums,
    Bass,
    Vocal,
    Guitar,
    Keys,
    MixBus,
    EmphasisEq,
    Saturation,
    Clipper,
    Tone,
    User
};

/** One parameter assignment, in the parameter's own units (dB, ms, percent, choice index, 0/1). */
struct Setting
{
    juce::String id;
    float value = 0.0f;
};

// The records below hold a rack in the shape of the six stations. Every field's default is the
// factory baseline, so a factory record names only what it changes.

/** One emphasis band; type 0 ("Off") is the off state (a band has no switch of its own here). */
struct EmphBand
{
    int type = 0; // 0 Off, 1 Bell, 2 Low Shelf, 3 High Shelf, 4 High Pass, 5 Low Pass, 6 Musical
    float freqHz = 1000.0f;
    float gainDb = 0.0f;
    float q = 0.707f;
};

/** A station's emphasis pair. */
struct Emph
{
    bool on = false;
    int route = 2; // 0 Off, 1 Detector only, 2 Audio path
    int scope = 1; // 0 This station, 1 Whole rack
    float mirror = 1.0f;
    std::array<EmphBand, 4> bands {};
    bool musicalOn = false;
    int musicalNote = 45;
    float musicalGainDb = -6.0f;
    float musicalQ = 6.0f;
    int musicalPartials = 8;
};

struct CompSettings
{
    bool on = false;
    int model = 0; // Clean VCA
    float threshDb = -20.0f;
    float ratio = 4.0f;
    float attackMs = 10.0f;
    float releaseMs = 120.0f;
    float kneeDb = 6.0f;
    float blend = 0.0f;
    float rmsWindowMs = 10.0f;
    float mixPercent = 100.0f;
    float outGainDb = 0.0f;
    bool autoStage = false;
    Emph emph {};
};

struct UpwardSettings
{
    bool on = false;
    int model = 0; // Lift
    float threshDb = -18.0f;
    float ratio = 2.0f;
    float releaseMs = 400.0f;
    float blend = 1.0f;
    float rmsWindowMs = 250.0f;
    float upMaxDb = 8.0f;
    float upFloorDb = -55.0f;
    float mixPercent = 100.0f;
    float outGainDb = 0.0f;
    bool autoStage = false;
    Emph emph {};
};

struct SatSettings
{
    bool on = false;
    int model = 0; // Silk
    float driveDb = 8.0f;
    float asymmetry = 0.0f;
    float mixPercent = 100.0f;
    float outGainDb = 0.0f;
    bool autoStage = false;
    Emph emph {};
};

struct LimSettings
{
    bool on = false;
    int model = 0; // Clean
    float ceilingDb = -1.0f;
    float lookaheadMs = 1.5f;
    float mixPercent = 100.0f;
    float outGainDb = 0.0f;
    Emph emph {};
};

struct ClipSettings
{
    bool on = false;
    int model = 1; // Hard
    float driveDb = 0.0f;
    float ceilingDb = -1.0f;
    float hardness = 0.5f;
    float asymmetry = 0.0f;
    float mixPercent = 100.0f;
    float outGainDb = 0.0f;
    Emph emph {};
};

/** A factory preset: plain constant data, expanded into parameter settings by settingsFor. */
struct Preset
{
    const char* name = "";
    Category category = Category::Tone;
    float designPeakDb = -10.0f; // source peak the preset was dialled against, dBFS
    const char* note = "";
    std::array<int, 6> order { 0, 1, 2, 3, 4, 5 }; // station index at each rack position
    float globalMix = 100.0f;
    int autoGainMode = 1; // Auto (Static)
    CompSettings fast {};
    CompSettings slow {};
    UpwardSettings up {};
    SatSettings sat {};
    LimSettings lim {};
    ClipSettings clip {};
};
} // namespace hx::presets
