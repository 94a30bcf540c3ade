#pragma once

#include <juce_graphics/juce_graphics.h>

namespace hx::bench
{
/** The bench's ten colours. Every text ink reads at 4.5:1 or more on the surfaces it is written on
    (muted on paper, plate, tile and one wash), the least a reader with weak sight needs. Two finishes exist; the one in
   force is a global that every widget reads when it paints, so a change of finish shows at the next repaint without
   anything caching colours. Message thread only. */
struct Palette
{
    juce::Colour paper, plate, tile, ink, well, light, muted, rule, wash, surround;

    static Palette bone_();
    static Palette graphite();
};

/** The least opacity of the light ink on the dark well that still reads at 4.5:1; the quietest text
    on the well is drawn at it. */
inline constexpr float quietLightAlpha = 0.5f;

/** The palette in force (the bone finish until setFinish says otherwise). */
const Palette& pal();
bool finishIsGraphite();
void setFinish (bool graphite);

namespace col
{
    inline const juce::Colour mark { 0xffb02a28 };
    /** The lit lamp of the master switch. */
    inline const juce::Colour lamp { 0xffc8532e };
} // namespace col

/** The station's hue by station index (clamped into 0..5). */
juce::Colour hueFor (int station);

/** The hue of a widget that has not been given a station yet (the Saturation violet). */
inline const juce::Colour defaultStationColour { 0xff683e9c };

/** Ink for text on a background: the fixed dark or light ink, whichever contrasts more. */
struct Foreground
{
    juce::Colour primary;
    /** The same ink at 70 %, for subtitles. */
    juce::Colour secondary;
    bool isDark = false;
};

Foreground foregroundOn (juce::Colour background);
} // namespace hx::bench
