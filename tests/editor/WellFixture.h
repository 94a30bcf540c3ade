#pragma once

#include "PanelFixture.h"

namespace hx::test
{
/** The bench in the EMPHASIS view (the tall well, its chips hidden), for tests of the EQ display, its
    band panel and the emphasis row: points on the display as the mouse reaches them on the bench,
    and bands set as a host would. */
class WellFixture : public PanelFixture
{
protected:
    void SetUp() override
    {
        PanelFixture::SetUp();
        bench().setView (hx::bench::View::emphasis);
    }

    hx::bench::AnalyserWell& well() { return bench().getWell(); }
    EqDisplay& display() { return well().getDisplay(); }
    BandPanel& bandPanel() { return well().getBandPanel(); }

    /** A point in the display's pixels, where the mouse acts on the bench. */
    juce::Point<float> onDisplay (float x, float y)
    {
        return bench().getLocalPoint (&display(), juce::Point<float> { x, y });
    }

    juce::Point<float> onDisplayAt (double hz, double db)
    {
        return onDisplay (display().freqToX (hz), display().dbToY (db));
    }

    /** A band of the open station (Saturation unless the test opened another) set from the host. */
    void setBand (int band, int type, float hz, float db, float q = 0.707f, bool on = true)
    {
        const auto id = [band] (const char* suffix) { return "sat_eq" + juce::String (band) + suffix; };
        setFromHost (id ("_type"), static_cast<float> (type));
        setFromHost (id ("_f"), hz);
        setFromHost (id ("_g"), db);
        setFromHost (id ("_q"), q);
        setFromHost (id ("_on"), on ? 1.0f : 0.0f);
    }

    /** Every band of Saturation off, so that clicks find nothing but empty space. */
    void clearBands()
    {
        for (int band = 0; band < 4; ++band)
            setFromHost ("sat_eq" + juce::String (band) + "_type", 0.0f);
    }
};
} // namespace hx::test
