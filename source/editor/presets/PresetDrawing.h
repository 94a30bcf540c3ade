#pragma once

#include <juce_graphics/juce_graphics.h>

/** The pieces the preset bar, browser and save dialog share: the dimmed bench behind an overlay,
    the overlay's card and the buttons. Message thread only. */
namespace hx::bench::preset_ui
{
/** Dims the bench under an overlay. */
void drawScrim (juce::Graphics& g, juce::Rectangle<int> area);

/** The card of an overlay with its title over a rule; returns the body below the title. */
juce::Rectangle<int> drawCard (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& title);

/** A button: the red accent one, or a plain one that fills on hover and greys when disabled. */
void drawButton (juce::Graphics& g,
                 juce::Rectangle<int> area,
                 const juce::String& text,
                 bool enabled,
                 bool hovered,
                 bool accent);

/** An enabled plain button. */
void drawPlainButton (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& text, bool hovered);
} // namespace hx::bench::preset_ui
