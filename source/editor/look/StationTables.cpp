/*
 * Holds the editor's fixed per-station tables as statics built on first use: titles, model lists
 * with their glyph kinds, knob lists and eight-value harmonic prints. stationInfo() clamps the
 * station into 0..5. modelsFor() and knobsFor() send every index other than 2 to 5 to the
 * compressor lists. harmonicPrint() gives eight zeros for stations other than 3, 4 and 5.
 * AllSixView indexes a model list with the model parameter's value, so each list's order has to
 * follow that parameter's choices.
 */
#include "StationTables.h"

#include <algorithm>
#include <array>

namespace hx::bench
{
namespace
{
    int clampStation (int station)
    {
        return std::clamp (station, 0, 5);
    }

    // Literals with bytes above ASCII pass through here so that they are read as UTF-8. The other
    // names are plain ASCII.
    juce::String utf8 (const char* text)
    {
        return juce::String (juce::CharPointer_UTF8 (text));
    }

    using Print = std::array<float, harmonicPrintLength>;

    // Zero-initialised: the print shared by stations that colour nothing.
    constexpr Print kNone {};

    // One row per saturation model, in the same order as kSatModels.
    constexpr std::array<Print, 9> kSat { {
        { 0.05f, 1.00f, 0.04f, 0.34f, 0.03f, 0.14f, 0.02f, 0.07f }, // Silk
        { 0.02f, 1.00f, 0.01f, 0.02f, 0.01f, 0.01f, 0.00f, 0.01f }, // Glass
        { 0.72f, 0.86f, 0.55f, 0.62f, 0.40f, 0.44f, 0.28f, 0.30f }, // Iron
        { 1.00f, 0.52f, 0.44f, 0.26f, 0.20f, 0.13f, 0.10f, 0.07f }, // Valve
        { 0.34f, 1.00f, 0.22f, 0.62f, 0.15f, 0.36f, 0.10f, 0.20f }, // Pentode
        { 0.62f, 0.78f, 0.70f, 0.86f, 0.66f, 0.80f, 0.58f, 0.72f }, // Fold
        { 1.00f, 0.40f, 0.58f, 0.22f, 0.30f, 0.13f, 0.16f, 0.08f }, // Diode
        { 0.55f, 0.70f, 0.48f, 0.58f, 0.38f, 0.44f, 0.28f, 0.32f }, // Kernel
        { 0.08f, 1.00f, 0.06f, 0.62f, 0.05f, 0.42f, 0.04f, 0.30f }, // Hard
    } };

    // Empty braces zero-fill a row, so Clean and Auto print nothing.
    constexpr std::array<Print, 4> kLim { {
        {},                                                         // Clean
        { 0.04f, 0.30f, 0.03f, 0.14f, 0.02f, 0.07f, 0.01f, 0.04f }, // Punch
        {},                                                         // Auto
        { 0.06f, 0.52f, 0.05f, 0.30f, 0.04f, 0.20f, 0.03f, 0.13f }, // Wall
    } };

    constexpr std::array<Print, 5> kClip { {
        { 0.04f, 0.60f, 0.03f, 0.18f, 0.02f, 0.08f, 0.01f, 0.04f }, // Soft
        { 0.08f, 1.00f, 0.06f, 0.62f, 0.05f, 0.42f, 0.04f, 0.30f }, // Hard
        { 1.00f, 0.34f, 0.58f, 0.20f, 0.30f, 0.12f, 0.16f, 0.07f }, // Asymmetric
        { 0.62f, 0.78f, 0.70f, 0.86f, 0.66f, 0.80f, 0.58f, 0.72f }, // Foldback
        { 0.55f, 0.70f, 0.48f, 0.58f, 0.38f, 0.44f, 0.28f, 0.32f }, // Sine
    } };

    template<size_t n> const float* printOf (const std::array<Print, n>& table, int model)
    {
        // The model is clamped to the table: with four limiter rows, model 7 reads row 3 and -1
        // reads row 0.
        return table[static_cast<size_t> (std::clamp (model, 0, static_cast<int> (n) - 1))].data();
    }
} // namespace

const StationInfo& stationInfo (int station)
{
    static const std::array<StationInfo, 6> infos { {
        { "FAST", "COMP", "FAST COMP", "TRANSIENT CATCH" },
        { "SLOW", "COMP", "SLOW COMP", "MACRO RIDING" },
        { "UPWARD", "COMP", "UPWARD COMP", "DENSITY BELOW" },
        { "SATUR", "ATION", "SATURATION", "HARMONIC ENGINE" },
        { "LIMITER", "", "LIMITER", "ZERO OVERSHOOT" },
        { "CLIPPER", "", "CLIPPER", "VARIABLE DRIVE" },
    } };
    // Station 8 reads as 5 (CLIPPER) and -3 as 0 (FAST COMP).
    return infos[static_cast<size_t> (clampStation (station))];
}

const std::vector<ModelInfo>& modelsFor (int station)
{
    // Shared by stations 0 and 1 and by any index the switch below does not name.
    static const std::vector<ModelInfo> kCompModels {
        { "Clean VCA", "PRECISION VCA", Guts::vca },   { "Smooth Bus", "BUS TRANSFORMER", Guts::transformer },
        { "FET", "DISCRETE BRIDGE", Guts::bridge },    { "Opto", "OPTICAL CELL", Guts::opto },
        { "Vari-Mu", "VARIABLE-MU TUBE", Guts::tube },
    };
    static const std::vector<ModelInfo> kUpModels {
        { "Lift", "TRUE-PEAK VETO", Guts::stack },
        { "Parallel", "PARALLEL BLEND", Guts::stack },
        { "Inflate", "DENSITY EXPANDER", Guts::softCurve },
    };
    static const std::vector<ModelInfo> kSatModels {
        { "Silk", utf8 ("TANH \xc2\xb7 TRANSPARENT"), Guts::softCurve },
        { "Glass", utf8 ("CUBIC \xc2\xb7 ONE HARMONIC"), Guts::softCurve },
        { "Iron", "TRANSFORMER CORE", Guts::transformer },
        { "Valve", utf8 ("TRIODE \xc2\xb7 BIAS WALK"), Guts::tube },
        { "Pentode", utf8 ("PENTODE \xc2\xb7 ODD-FORWARD"), Guts::tube },
        { "Fold", "BESSEL WAVEFOLDER", Guts::fold },
        { "Diode", utf8 ("SHOCKLEY \xc2\xb7 H2"), Guts::diode },
        { "Kernel", "CHEBYSHEV KERNEL", Guts::vca },
        { "Hard", utf8 ("HARD CLIP \xc2\xb7 ADAA1"), Guts::hardKnee },
    };
    static const std::vector<ModelInfo> kLimModels {
        { "Clean", "CONVEX REFERENCE", Guts::vca },
        { "Punch", "DUAL-STAGE SPLIT", Guts::hardKnee },
        { "Auto", "PROGRAMME RELEASE", Guts::opto },
        { "Wall", utf8 ("EXTREME \xc2\xb7 BRICK"), Guts::hardKnee },
    };
    static const std::vector<ModelInfo> kClipModels {
        { "Soft", "QUINTIC C2", Guts::softCurve },
        { "Hard", "EXACT CEILING", Guts::hardKnee },
        { "Asymmetric", "EVEN HARMONICS", Guts::softCurve },
        { "Foldback", "TRIANGLE FOLD", Guts::fold },
        { "Sine", "SINE FOLD", Guts::fold },
    };

    // Unlike stationInfo(), there is no clamp here: 7 or -1 falls to default and gets the
    // compressor list, where clamping would have given the clipper's for 7.
    switch (station)
    {
        case 2:
            return kUpModels;
        case 3:
            return kSatModels;
        case 4:
            return kLimModels;
        case 5:
            return kClipModels;
        default:
            return kCompModels;
    }
}

const std::vector<KnobSpec>& knobsFor (int station)
{
    // Each suffix is appended to the station's prefix to form a parameter ID. Every list here ends
    // with _out_gain.
    static const std::vector<KnobSpec> kCompKnobs {
        { "_thresh", "Thresh" }, { "_ratio", "Ratio" },    { "_attack", "Attack" },  { "_release", "Release" },
        { "_knee", "Knee" },     { "_blend", "Peak/RMS" }, { "_rmswin", "RMS Win" }, { "_out_gain", "Output" },
    };
    // At ten knobs this is the longest list, and AllSixView derives its rows and design width from
    // list lengths.
    static const std::vector<KnobSpec> kUpKnobs {
        { "_thresh", "Thresh" },  { "_ratio", "Ratio" },     { "_upmax", "Max Up" }, { "_upfloor", "Floor" },
        { "_attack", "Attack" },  { "_release", "Release" }, { "_knee", "Knee" },    { "_blend", "Peak/RMS" },
        { "_rmswin", "RMS Win" }, { "_out_gain", "Output" },
    };
    static const std::vector<KnobSpec> kSatKnobs {
        { "_drive", "Drive" },
        { "_hard", "Hardness" },
        { "_asym", "Asymmetry" },
        { "_out_gain", "Output" },
    };
    static const std::vector<KnobSpec> kLimKnobs {
        { "_ceiling", "Ceiling" },
        { "_look", "Lookahead" },
        { "_nbox", "Atk Shape" },
        { "_out_gain", "Output" },
    };
    static const std::vector<KnobSpec> kClipKnobs {
        { "_drive", "Drive" },     { "_hard", "Hardness" },   { "_asym", "Asymmetry" },
        { "_ceiling", "Ceiling" }, { "_out_gain", "Output" },
    };

    switch (station)
    {
        case 2:
            return kUpKnobs;
        case 3:
            return kSatKnobs;
        case 4:
            return kLimKnobs;
        case 5:
            return kClipKnobs;
        default:
            return kCompKnobs;
    }
}

const float* harmonicPrint (int station, int model)
{
    // Stations 0 to 2, and any index outside 3..5, get the shared zero print.
    switch (station)
    {
        case 3:
            return printOf (kSat, model);
        case 4:
            return printOf (kLim, model);
        case 5:
            return printOf (kClip, model);
        default:
            return kNone.data();
    }
}
} // namespace hx::bench
