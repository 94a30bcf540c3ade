#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** What the editor says and draws about each station: titles, circuit models, knobs and harmonic
    prints. The editor's only source of these words; the parameter IDs they point into are the
    plug-in's own. Every lookup clamps the station index into 0..5. */
namespace hx::bench
{
struct StationInfo
{
    /** The title broken over two lines for the strip's tiles; line2 may be empty. */
    juce::String line1, line2;
    juce::String title, subtitle;
};

/** The circuit a model's glyph shows. */
enum class Guts
{
    vca,
    transformer,
    bridge,
    opto,
    tube,
    stack,
    softCurve,
    fold,
    diode,
    hardKnee
};

struct ModelInfo
{
    /** Exactly the choice text of the station's "_model" parameter. */
    juce::String name;
    juce::String circuit;
    Guts guts;
};

struct KnobSpec
{
    /** Appended to the station's prefix to give the parameter ID. */
    juce::String suffix;
    juce::String label;
};

const StationInfo& stationInfo (int station);

/** The station's models in choice order; both compressors share one list. */
const std::vector<ModelInfo>& modelsFor (int station);

/** The station's knobs in display order; both compressors share one list. */
const std::vector<KnobSpec>& knobsFor (int station);

/** Relative levels of harmonics 2 to 9 for a model (clamped into the station's list); eight zeros for
    stations that colour nothing. */
const float* harmonicPrint (int station, int model);

inline constexpr int harmonicPrintLength = 8;
} // namespace hx::bench
