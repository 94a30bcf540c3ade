#include "HeaderBar.h"

#include "../look/Bench.h"

#include <algorithm>
#include <cmath>

namespace hx::bench
{
namespace
{
    juce::Font tabFont()
    {
        return fonts::mono (9.0f, 0.15f, true);
    }

    // Silence reaches the meters as the arithmetic's limit (about -240 dB), a figure that means
    // nothing to a reader; everything from the floor down reads "-inf", as a DAW's meters do.
    constexpr int floorTenths = -1000; // -100.0 dBFS

    /** The tenth of a dB a peak is shown at, the floor standing for everything below it. */
    int shownTenths (float db)
    {
        return std::max (juce::roundToInt (db * 10.0f), floorTenths);
    }

    const juce::String middleDot { juce::CharPointer_UTF8 ("\xc2\xb7") };

    juce::Font meterValueFont()
    {
        return fonts::display (30.0f, 72.0f);
    }

    juce::Font meterLabelFont()
    {
        return fonts::mono (8.0f, 0.2f, true);
    }
} // namespace

HeaderBar::HeaderBar (HalvexAudioProcessor& halvex) :
    processor (halvex), masterSwitch (halvex.apvts), loudness (*halvex.loudness)
{
    viewTabs.setCells ({ { "FOCUS" }, { "ALL SIX" }, { "EMPHASIS" } });
    viewTabs.setFont (tabFont());
    viewTabs.setTitle ("View");
    viewTabs.onSelect = [this] (int index)
    {
        if (onViewChanged)
            onViewChanged (static_cast<View> (index));
    };
    addAndMakeVisible (viewTabs);
    addAndMakeVisible (masterSwitch);
    addAndMakeVisible (loudness);
    // Left to right, although the switch sits a pixel higher than the tabs.
    viewTabs.setExplicitFocusOrder (1);
    masterSwitch.setExplicitFocusOrder (2);
    // "BYPASSED" is wider than "ENGAGED": the tabs and meters make room.
    masterSwitch.onStateChange = [this]
    {
        resized();
        repaint();
    };
}

juce::String HeaderBar::peakText (float peakDb)
{
    static const juce::String silence { juce::CharPointer_UTF8 ("\xe2\x88\x92inf") };
    return shownTenths (peakDb) <= floorTenths ? silence : signedDb (peakDb, 1);
}

void HeaderBar::setView (View view)
{
    viewTabs.setSelected (static_cast<int> (view));
}

void HeaderBar::refresh()
{
    const auto in = processor.inputPeakDb.load (std::memory_order_relaxed);
    const auto out = processor.outputPeakDb.load (std::memory_order_relaxed);
    loudness.refresh();
    if (shownTenths (in) == shownTenths (shownInPeakDb) && shownTenths (out) == shownTenths (shownOutPeakDb))
        return;
    // The meters only, where the old readings were and the new ones will be (a reading's width varies).
    const auto before = metersArea (shownInPeakDb, shownOutPeakDb);
    shownInPeakDb = in;
    shownOutPeakDb = out;
    repaint (before.getUnion (metersArea (in, out)));
}

int HeaderBar::meterWidth (const juce::String& label, float peakDb)
{
    return std::max (ceilInt (textWidth (label, meterLabelFont())), ceilInt (textWidth (peakText (peakDb), meterValueFont()))) +
           2;
}

juce::Rectangle<int> HeaderBar::metersArea (float inPeakDb, float outPeakDb) const
{
    const auto right = viewTabs.getX() - 26;
    const auto left = right - meterWidth ("OUTPUT", outPeakDb) - 52 - meterWidth ("INPUT", inPeakDb);
    return { left, 0, right - left, getHeight() };
}

void HeaderBar::resized()
{
    const auto switchWidth = masterSwitch.designWidth();
    const auto switchHeight = ceilInt (fonts::mono (10.0f, 0.18f, true).getHeight()) + 18;
    masterSwitch.setBounds (getWidth() - switchWidth, getHeight() - switchHeight, switchWidth, switchHeight);

    const auto font = tabFont();
    const auto tabsWidth = ceilInt (textWidth ("EMPHASIS", font)) + ceilInt (textWidth ("FOCUS", font)) +
                           ceilInt (textWidth ("ALL SIX", font)) + 72;
    const auto tabsHeight = ceilInt (font.getHeight()) + 18;
    viewTabs.setBounds (getWidth() - switchWidth - tabsWidth - 26, getHeight() - tabsHeight, tabsWidth, tabsHeight);

    // The loudness figures stand clear of the meters at their widest reading, so they stay put while
    // the meters grow and shrink leftward.
    const auto widestValue =
        ceilInt (textWidth (juce::String (juce::CharPointer_UTF8 ("\xe2\x88\x92")) + "00.0", meterValueFont()));
    const auto widestMeter = [widestValue] (const juce::String& label)
    { return std::max (ceilInt (textWidth (label, meterLabelFont())), widestValue) + 2; };
    const auto metersLeft = viewTabs.getX() - 26 - widestMeter ("OUTPUT") - 52 - widestMeter ("INPUT");
    loudness.setBounds (metersLeft - LoudnessPanel::designWidth(), 0, LoudnessPanel::designWidth(), getHeight());
}

void HeaderBar::paint (juce::Graphics& g)
{
    const auto& p = pal();
    const auto width = getWidth(), height = getHeight();

    // The brand mark: "Hal", a red middle dot, "Hal".
    const auto brandFont = fonts::serif (42.0f);
    const auto brandHeight = ceilInt (brandFont.getHeight());
    const auto word = juce::String ("Hal");
    const auto wordWidth = textWidth (word, brandFont);
    const auto dotX = juce::roundToInt (wordWidth);
    const auto secondX = juce::roundToInt (wordWidth + textWidth (middleDot, brandFont));
    const auto left = juce::Justification::centredLeft;
    text (g, word, { 0, 0, width, brandHeight + 2 }, p.ink, brandFont, left);
    text (g, middleDot, { dotX, 0, width, brandHeight + 2 }, col::mark, brandFont, left);
    text (g, word, { secondX, 0, width, brandHeight + 2 }, p.ink, brandFont, left);

    const auto taglineFont = fonts::mono (9.0f, 0.24f, true);
    text (g,
          "SATURATION BENCH " + middleDot + " SIX STATIONS",
          { 0, brandHeight + 5, width, ceilInt (taglineFont.getHeight()) + 2 },
          p.muted,
          taglineFont,
          left);

    // The meters grow leftward from the tabs, so a longer reading never reaches them.
    const auto valueFont = meterValueFont();
    const auto labelFont = meterLabelFont();
    const auto valueHeight = ceilInt (valueFont.getHeight()) + 2;
    const auto labelHeight = ceilInt (labelFont.getHeight()) + 2;
    auto x = viewTabs.getX() - 26;
    const auto meter = [&] (const juce::String& label, float peakDb)
    {
        const auto value = peakText (peakDb);
        const auto w = meterWidth (label, peakDb);
        const auto right = juce::Justification::centredRight;
        text (g, label, { x - w, height - valueHeight - labelHeight - 5, w, labelHeight }, p.muted, labelFont, right);
        text (g, value, { x - w, height - valueHeight, w, valueHeight }, p.ink, valueFont, right);
        x -= w;
    };
    meter ("OUTPUT", shownOutPeakDb);
    x -= 26;
    g.setColour (p.rule);
    g.fillRect (x, height - 34, 1, 34);
    x -= 26;
    meter ("INPUT", shownInPeakDb);
}
} // namespace hx::bench
