/*
 * Builds and runs one channel's emphasis pair. setParams turns EqParams into four band sections
 * plus up to 32 harmonic notch sections, shared first by bands of type Musical and then by the
 * musical bank, and gives each a restore twin. The pre side runs bands then notches in slot order.
 * The restore side runs notches then bands in reverse, inverting exactly when the mirror is 1 and
 * otherwise running forwards at −mirror times each gain. The run versions gather the sections in
 * use into lists for runSections, so they must keep the per-sample functions' order.
 */
#include "EmphasisEq.h"

#include "EmphasisRun.h"
#include "Silence.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace hx
{
namespace
{
    // Partial k of a band of type Musical gets Q 6·k: the same bandwidth in Hz (fundamental / 6) for
    // every notch until Q reaches its ceiling of 60.
    constexpr double musicalBandQPerPartial = 6.0;
    // Used as qMin for the musical bank, so its lowest partials never get a Q below 0.5 however
    // small musicalQ is.
    constexpr double musicalBankMinQ = 0.5;
    // The musical bank's partial count is clamped to 1..16 before any slot is placed.
    constexpr int musicalBankMaxPartials = 16;
    constexpr double maxPartialFraction = 0.45; // partials stop where the sections' frequency range ends
    constexpr double maxNotchQ = 60.0;
    constexpr double minNotchQ = 0.1;
    // Below the sections' 10 Hz floor a series would pile several notches onto 10 Hz, and an exact
    // restore of a pile of deep notches is an enormous boost there.
    constexpr double minFundamentalHz = 10.0;

    // Values outside Off..Musical fall back to Off, so an unexpected stored type disables the
    // band.
    Emphasis::Type sectionType (int bandType)
    {
        return bandType >= Emphasis::Off && bandType <= Emphasis::Musical ? static_cast<Emphasis::Type> (bandType)
                                                                          : Emphasis::Off;
    }

    bool isMusicalBand (const EqBandParams& band)
    {
        return band.on && sectionType (band.type) == Emphasis::Musical;
    }

    /** How many partials a band of type Musical asks for: its Q knob, 0.1 .. 20, maps
        logarithmically onto 2 .. 32 partials (Q 0.707 asks for 6, Q 6 for 17). */
    int wantedPartials (double q)
    {
        constexpr double qFloor = 0.1;
        constexpr double qCeiling = 20.0;
        // A q below 0.1, or NaN (which fails the comparison), gives ratio 1 and so the minimum of
        // 2 partials.
        const auto ratio = q >= qFloor ? std::min (q, qCeiling) / qFloor : 1.0; // 1 .. 200
        // Worked numbers: q 0.707 gives ratio 7.07, log ratio / log 200 = 0.369, exp2 (1.477) =
        // 2.78, times 2 is 5.57, rounded to 6. Q 20 gives exp2 (4) · 2 = 32.
        const auto wanted = std::lround (2.0 * std::exp2 (4.0 * std::log (ratio) / std::log (qCeiling / qFloor)));
        return static_cast<int> (std::clamp (wanted, 2L, static_cast<long> (EmphasisEq::maxNotches)));
    }

    /** Notch slots granted to each band of type Musical: a fair share of the 32 each (capped at what
        the band wants), then what is left over handed out in band order to bands that want more. */
    std::array<int, EmphasisEq::numBands> musicalBandSlots (const EqParams& settings)
    {
        std::array<int, EmphasisEq::numBands> wanted {};
        std::array<int, EmphasisEq::numBands> granted {};
        int musicalBands = 0;
        for (std::size_t i = 0; i < wanted.size(); ++i)
        {
            if (isMusicalBand (settings.bands[i]))
            {
                wanted[i] = wantedPartials (settings.bands[i].q);
                ++musicalBands;
            }
        }

        if (musicalBands == 0)
            return granted;

        // Example: three Musical bands wanting 6, 17 and 32 get a fair share of 10, so 6, 10, 10
        // with 6 left. The second pass gives band two all 6, ending at 6, 16, 10. Bands not of
        // type Musical want 0 and get 0.
        const int fairShare = EmphasisEq::maxNotches / musicalBands;
        int left = EmphasisEq::maxNotches;
        for (std::size_t i = 0; i < granted.size(); ++i)
        {
            granted[i] = std::min (fairShare, wanted[i]);
            left -= granted[i];
        }

        for (std::size_t i = 0; i < granted.size() && left > 0; ++i)
        {
            const auto extra = std::min (left, wanted[i] - granted[i]);
            granted[i] += extra;
            left -= extra;
        }

        return granted;
    }

    // With the mirror at 0.5 and a gain of +6 dB, the forward restore section gets −3 dB.
    double restoreGainDb (double gainDb, const EqParams& settings, bool isExact)
    {
        // The exact restore inverts the pre section, so it is designed with the very same gain.
        return isExact ? gainDb : -gainDb * static_cast<double> (settings.mirror);
    }
} // namespace

void EmphasisEq::setParams (const EqParams& newParams, double newSampleRate)
{
    constexpr double exactMirrorTolerance = 1e-6;

    params = newParams;
    sampleRate = newSampleRate;
    // The tolerance keeps a mirror that only rounds to 1 on the exact-inversion path.
    exactMirror = std::abs (static_cast<double> (newParams.mirror) - 1.0) < exactMirrorTolerance;
    // Slots are refilled from 0 on every call, so each slot keeps its filter state even when it
    // now holds a different partial.
    notchCount = 0;
    bandPartials = {};
    musicalPartialsUsed = 0;

    // Slots are worked out before the loop because leftovers go in band order, which the per-band
    // loop cannot know on its own.
    const auto slots = musicalBandSlots (newParams);

    for (std::size_t i = 0; i < newParams.bands.size(); ++i)
    {
        const auto& band = newParams.bands[i];
        const double freqHz = band.freqHz;
        const double gainDb = band.gainDb;
        const double q = band.q;
        auto type = band.on ? sectionType (band.type) : Emphasis::Off;

        if (type == Emphasis::Musical)
        {
            bandPartials[i] = addMusicalBank (freqHz,
                                              gainDb,
                                              musicalBandQPerPartial,
                                              slots[i],
                                              musicalBandQPerPartial,
                                              newParams,
                                              newSampleRate);
            // The band's own sections become Off, so neither pre nor post runs a parametric filter
            // for it; its notches carry the colouring.
            type = Emphasis::Off;
        }

        // Set even for Off bands, so a disabled band's section reads as Off and every process loop
        // skips it.
        pre[i].setParams (type, freqHz, gainDb, q, newSampleRate);

        // Only Bell and shelf bands are restored; High Pass, Low Pass, Off and Musical bands get
        // an Off post section.
        restores[i] = type == Emphasis::Bell || type == Emphasis::LowShelf || type == Emphasis::HighShelf;
        if (restores[i])
            post[i].setParams (type, freqHz, restoreGainDb (gainDb, newParams, exactMirror), q, newSampleRate);
        else
            post[i].setParams (Emphasis::Off, 0.0, 0.0, 0.0, newSampleRate);
    }

    // The bank is placed after the bands, so it only gets the slots they left; addMusicalBank
    // stops at maxNotches.
    if (newParams.musicalOn)
    {
        // Equal temperament from A4 = 440 Hz, MIDI note 69.
        const auto fundamentalHz = 440.0 * std::exp2 ((newParams.musicalNote - 69) / 12.0);
        // Example: musicalNote 57 gives 440 · 2^(−1) = 220 Hz.
        musicalPartialsUsed = addMusicalBank (fundamentalHz,
                                              newParams.musicalGainDb,
                                              newParams.musicalQ,
                                              std::clamp (newParams.musicalPartials, 1, musicalBankMaxPartials),
                                              musicalBankMinQ,
                                              newParams,
                                              newSampleRate);
    }
}

int EmphasisEq::addMusicalBank (double fundamentalHz,
                                double gainDb,
                                double qPerPartial,
                                int maxPartials,
                                double qMin,
                                const EqParams& settings,
                                double rate)
{
    // A NaN fundamental fails the comparison and places nothing, like one below 10 Hz or a zero
    // partial budget.
    if (maxPartials <= 0 || ! (fundamentalHz >= minFundamentalHz))
        return 0;

    const auto postGainDb = restoreGainDb (gainDb, settings, exactMirror);
    int placed = 0;
    // One notch is placed per partial k, so at most maxPartials; the break below ends it sooner.
    for (int k = 1; placed < maxPartials; ++k)
    {
        const auto partialHz = k * fundamentalHz;
        // Example: a 1000 Hz fundamental at 48 kHz stops below 21600 Hz, so 21 partials at most.
        if (notchCount >= maxNotches || partialHz >= maxPartialFraction * rate)
            break;

        const auto scaledQ = k * qPerPartial;
        // Example with qPerPartial 6: k 1 gives Q 6 and k 10 gives 60; k 11 would give 66 and is
        // held at 60. With musicalQ 0.2 and qMin 0.5, k 1 gets 0.5 and k 3 gets 0.6.
        const auto q = std::clamp (scaledQ < qMin ? qMin : std::min (scaledQ, maxNotchQ), minNotchQ, maxNotchQ);

        // notchCount is shared by every band and the bank, so their notches sit in consecutive
        // slots in placement order.
        const auto slot = static_cast<std::size_t> (notchCount);
        notchPre[slot].setParams (Emphasis::Bell, partialHz, gainDb, q, rate);
        notchPost[slot].setParams (Emphasis::Bell, partialHz, postGainDb, q, rate);
        ++notchCount;
        ++placed;
    }

    return placed;
}

double EmphasisEq::processPre (double x) noexcept
{
    for (auto& section : pre)
        if (section.type != Emphasis::Off)
            x = section.processForward (x);

    for (int slot = 0; slot < notchCount; ++slot)
    {
        auto& section = notchPre[static_cast<std::size_t> (slot)];
        if (section.type != Emphasis::Off)
            x = section.processForward (x);
    }

    return x;
}

double EmphasisEq::processPost (double y) noexcept
{
    // One helper keeps the choice between exact inversion and forward restore the same for notches
    // and bands.
    const auto restore = [this] (Emphasis& section, double value) noexcept
    { return exactMirror ? section.processInverse (value) : section.processForward (value); };

    // Reverse order unwinds the pre chain: the last pre section is undone first, which exact
    // inversion needs to give back the input.
    for (int slot = notchCount - 1; slot >= 0; --slot)
    {
        auto& section = notchPost[static_cast<std::size_t> (slot)];
        if (section.type != Emphasis::Off)
            y = restore (section, y);
    }

    for (int band = numBands - 1; band >= 0; --band)
    {
        const auto i = static_cast<std::size_t> (band);
        if (restores[i] && post[i].type != Emphasis::Off)
            y = restore (post[i], y);
    }

    return y;
}

// Must list exactly the sections processPre runs, in the same order; the run kernels give
// processPre's bits only if it does. 36 entries hold four bands and 32 notches.
int EmphasisEq::preSections (SectionList& sections) noexcept
{
    auto count = 0;
    for (auto& section : pre)
        if (section.type != Emphasis::Off)
            sections[static_cast<std::size_t> (count++)] = &section;
    for (int slot = 0; slot < notchCount; ++slot)
        if (auto& section = notchPre[static_cast<std::size_t> (slot)]; section.type != Emphasis::Off)
            sections[static_cast<std::size_t> (count++)] = &section;
    return count;
}

// Mirrors processPost's order: notch slots from last to first, then bands from last to first.
int EmphasisEq::postSections (SectionList& sections) noexcept
{
    auto count = 0;
    for (int slot = notchCount - 1; slot >= 0; --slot)
        if (auto& section = notchPost[static_cast<std::size_t> (slot)]; section.type != Emphasis::Off)
            sections[static_cast<std::size_t> (count++)] = &section;
    for (int band = numBands - 1; band >= 0; --band)
        if (const auto i = static_cast<std::size_t> (band); restores[i] && post[i].type != Emphasis::Off)
            sections[static_cast<std::size_t> (count++)] = &post[i];
    return count;
}

void EmphasisEq::processPre (double* samples, int numSamples) noexcept
{
    // A pointer to this serves as a one-element pairs array, so the single-channel run shares the
    // multi-channel path.
    auto* pair = this;
    processPre (&pair, &samples, 1, numSamples);
}

void EmphasisEq::processPost (double* samples, int numSamples) noexcept
{
    auto* pair = this;
    processPost (&pair, &samples, 1, numSamples);
}

void EmphasisEq::processPre (EmphasisEq* const* pairs, double* const* runs, int numChannels, int numSamples) noexcept
{
    // numChannels must not exceed maxRunChannels, the size of these per-channel arrays.
    std::array<SectionList, maxRunChannels> sections;
    std::array<ChannelSections, maxRunChannels> channels;
    for (int c = 0; c < numChannels; ++c)
    {
        const auto k = static_cast<std::size_t> (c);
        channels[k] = { sections[k].data(), pairs[c]->preSections (sections[k]), runs[c] };
    }
    // Always forward: the pre side never inverts.
    runSections (channels.data(), numChannels, numSamples, false);
}

void EmphasisEq::processPost (EmphasisEq* const* pairs, double* const* runs, int numChannels, int numSamples) noexcept
{
    std::array<SectionList, maxRunChannels> sections;
    std::array<ChannelSections, maxRunChannels> channels;
    for (int c = 0; c < numChannels; ++c)
    {
        const auto k = static_cast<std::size_t> (c);
        channels[k] = { sections[k].data(), pairs[c]->postSections (sections[k]), runs[c] };
    }
    // One kernel call inverts or runs forwards, so pairs that restore differently go one by one.
    if (numChannels == 2 && pairs[0]->exactMirror != pairs[1]->exactMirror)
        for (int c = 0; c < numChannels; ++c)
            runSections (&channels[static_cast<std::size_t> (c)], 1, numSamples, pairs[c]->exactMirror);
    else if (numChannels > 0)
        runSections (channels.data(), numChannels, numSamples, pairs[0]->exactMirror);
}

bool EmphasisEq::holdsSilence() const noexcept
{
    // A section counts as silent only when both integrator states pass isSilent.
    const auto silent = [] (const auto& sections)
    {
        return std::all_of (sections.begin(),
                            sections.end(),
                            [] (const Emphasis& section) { return isSilent (section.ic1eq) && isSilent (section.ic2eq); });
    };
    return silent (pre) && silent (post) && silent (notchPre) && silent (notchPost);
}

// Clears all 32 notch slots, including those beyond notchCount that setParams may fill later.
void EmphasisEq::reset() noexcept
{
    for (auto& section : pre)
        section.reset();
    for (auto& section : post)
        section.reset();
    for (auto& section : notchPre)
        section.reset();
    for (auto& section : notchPost)
        section.reset();
}

double EmphasisEq::magnitudeDb (double freqHz) const
{
    // Cascaded sections multiply their magnitudes, so their dB responses add.
    double totalDb = 0.0;
    for (const auto& section : pre)
        totalDb += section.magnitudeDb (freqHz, sampleRate);

    // Only slots in use count; stale designs beyond notchCount are ignored, as processPre ignores
    // them.
    for (int slot = 0; slot < notchCount; ++slot)
        totalDb += notchPre[static_cast<std::size_t> (slot)].magnitudeDb (freqHz, sampleRate);

    return totalDb;
}
} // namespace hx
