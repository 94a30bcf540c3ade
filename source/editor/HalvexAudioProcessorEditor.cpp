/*
 * Sizes and scales the plug-in window around the bench, which is always laid out at its design
 * size and drawn through a uniform scale transform. fitToDesignHeight picks a scale from the saved
 * or fitted value, sets the resize limits and aspect, and sets the size. resized then derives the
 * bench transform from the window size and stores that scale in the processor state, but only when
 * the size did not come from a fit. The unused-key listener follows whichever top-level window
 * currently holds the editor. A 20 Hz timer ticks the bench.
 */
#include "HalvexAudioProcessorEditor.h"

#include "EditorScale.h"
#include "look/Palette.h"

#include <cmath>

namespace
{
// Kept on the parameter tree's state, so it travels with the saved plug-in state; a missing
// property reads as 0.0, which openingScale takes as "no scale chosen".
const juce::Identifier editorScaleProperty { "editorScale" };
constexpr int refreshHz = 20;
} // namespace

HalvexAudioProcessorEditor::HalvexAudioProcessorEditor (HalvexAudioProcessor& owner, DisplayArea area) :
    juce::AudioProcessorEditor (owner), halvex (owner), displayArea (std::move (area)), bench (owner),
    unusedKeys (bench, owner.history, owner.wrapperType != juce::AudioProcessor::wrapperType_Standalone ? &hostKeys : nullptr),
    focusAfterClick (bench, hostKeys)
{
    setLookAndFeel (&lookAndFeel);
    addAndMakeVisible (bench);
    // The focus helper hears clicks on the bench and every nested child, but only inside a host.
    if (owner.wrapperType != juce::AudioProcessor::wrapperType_Standalone)
        bench.addMouseListener (&focusAfterClick, true);
    setResizable (true, true);
    fitToDesignHeight();
    // A new design size re-fits the window, which also resets its limits and aspect.
    bench.onDesignSizeChange = [this] { fitToDesignHeight(); };
    startTimerHz (refreshHz);
}

HalvexAudioProcessorEditor::~HalvexAudioProcessorEditor()
{
    stopTimer();
    bench.removeMouseListener (&focusAfterClick);
    if (keyWindow != nullptr)
        keyWindow->removeKeyListener (&unusedKeys);
    setLookAndFeel (nullptr);
}

void HalvexAudioProcessorEditor::parentHierarchyChanged()
{
    auto* topLevel = getTopLevelComponent();
    // Called on every reparenting, so the listener moves only when the top-level component
    // actually changed.
    if (topLevel == keyWindow.getComponent())
        return;
    if (keyWindow != nullptr)
        keyWindow->removeKeyListener (&unusedKeys);
    keyWindow = topLevel;
    keyWindow->addKeyListener (&unusedKeys);
}

std::optional<juce::Rectangle<int>> HalvexAudioProcessorEditor::primaryDisplayArea()
{
    if (const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        return display->userArea;
    return std::nullopt;
}

double HalvexAudioProcessorEditor::savedScale() const
{
    return static_cast<double> (halvex.apvts.state.getProperty (editorScaleProperty, 0.0));
}

void HalvexAudioProcessorEditor::fitToDesignHeight()
{
    // Holds fitting true through setSize and the explicit resized below, so neither stores the
    // scale.
    const juce::ScopedValueSetter<bool> fitInProgress (fitting, true);

    const auto designWidth = bench.designWidth();
    const auto designHeight = bench.designHeight();
    const auto fit = hx::bench::fitScale (designWidth, designHeight, displayArea ? displayArea() : std::nullopt);
    const auto scale = hx::bench::openingScale (savedScale(), fit);

    // Example: a 1000 x 600 design gives limits of 550 x 330 up to 1000 x 600.
    const auto minimumWidth = static_cast<int> (std::floor (hx::bench::minimumScale * designWidth));
    const auto minimumHeight = static_cast<int> (std::floor (hx::bench::minimumScale * designHeight));
    const auto aspect = static_cast<double> (designWidth) / designHeight;
    if (auto* limits = getConstrainer())
    {
        // Changed in place: the editor's own setter applies the limits to the window at once, still
        // with the old aspect, and would resize it a first time on the way to the new fit.
        limits->setSizeLimits (minimumWidth, minimumHeight, designWidth, designHeight);
        limits->setFixedAspectRatio (aspect);
    }
    else
    {
        setResizeLimits (minimumWidth, minimumHeight, designWidth, designHeight);
        getConstrainer()->setFixedAspectRatio (aspect);
    }

    // Example: a scale of 0.8 on 1000 x 600 gives 800 x 480.
    fittedWidth = static_cast<int> (designWidth * scale);
    fittedHeight = static_cast<int> (designHeight * scale);
    setSize (fittedWidth, fittedHeight);
    // setSize calls resized only when the size changes; the explicit call applies a new design
    // size to the bench even when the window size stays the same.
    resized();
}

void HalvexAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (hx::bench::pal().surround);
}

void HalvexAudioProcessorEditor::resized()
{
    const auto designWidth = bench.designWidth();
    const auto designHeight = bench.designHeight();
    const auto scale = std::min (static_cast<float> (getWidth()) / static_cast<float> (designWidth),
                                 static_cast<float> (getHeight()) / static_cast<float> (designHeight));
    bench.setTransform (juce::AffineTransform::scale (scale));
    bench.setBounds (0, 0, designWidth, designHeight);

    // A size equal to the last fit is not stored even outside a fit, so only sizes that differ
    // from the fit are remembered.
    const auto setByFit = getWidth() == fittedWidth && getHeight() == fittedHeight;
    if (! fitting && ! setByFit)
        halvex.apvts.state.setProperty (editorScaleProperty, static_cast<double> (scale), nullptr);
}

void HalvexAudioProcessorEditor::timerCallback()
{
    bench.tick();
}
