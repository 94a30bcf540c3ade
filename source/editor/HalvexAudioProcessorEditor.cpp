#include "HalvexAudioProcessorEditor.h"

#include "EditorScale.h"
#include "look/Palette.h"

#include <cmath>

namespace
{
const juce::Identifier editorScaleProperty { "editorScale" };
constexpr int refreshHz = 20;
} // namespace

HalvexAudioProcessorEditor::HalvexAudioProcessorEditor (HalvexAudioProcessor& owner, DisplayArea area) :
    juce::AudioProcessorEditor (owner), halvex (owner), displayArea (std::move (area)), bench (owner)
{
    setLookAndFeel (&lookAndFeel);
    addAndMakeVisible (bench);
    setResizable (true, true);
    fitToDesignHeight();
    bench.onDesignSizeChange = [this] { fitToDesignHeight(); };
    startTimerHz (refreshHz);
}

HalvexAudioProcessorEditor::~HalvexAudioProcessorEditor()
{
    stopTimer();
    setLookAndFeel (nullptr);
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
    const juce::ScopedValueSetter<bool> fitInProgress (fitting, true);

    const auto designWidth = bench.designWidth();
    const auto designHeight = bench.designHeight();
    const auto fit = hx::bench::fitScale (designWidth, designHeight, displayArea ? displayArea() : std::nullopt);
    const auto scale = hx::bench::openingScale (savedScale(), fit);

    setResizeLimits (static_cast<int> (std::floor (hx::bench::minimumScale * designWidth)),
                     static_cast<int> (std::floor (hx::bench::minimumScale * designHeight)),
                     designWidth,
                     designHeight);
    if (auto* sizeLimits = getConstrainer())
        sizeLimits->setFixedAspectRatio (static_cast<double> (designWidth) / designHeight);

    fittedWidth = static_cast<int> (designWidth * scale);
    fittedHeight = static_cast<int> (designHeight * scale);
    setSize (fittedWidth, fittedHeight);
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

    const auto setByFit = getWidth() == fittedWidth && getHeight() == fittedHeight;
    if (! fitting && ! setByFit)
        halvex.apvts.state.setProperty (editorScaleProperty, static_cast<double> (scale), nullptr);
}

void HalvexAudioProcessorEditor::timerCallback()
{
    bench.tick();
}
