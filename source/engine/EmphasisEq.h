#pragma once

#include "Emphasis.h"
#include "parameters/ModuleParams.h"

#include <array>
#include <cstddef>

namespace hx
{
/** The emphasis pair of one channel: a pre side that colours what a station (or the whole rack)
    hears, and a restore side that takes the colouring out again afterwards, fully, partly or more
    than fully, as the mirror says. The pre side is four parametric bands followed by up to 32 notch
    sections on harmonic series: those of bands of type Musical and those of the musical bank, which
    share the 32 slots. The restore side runs the matching sections in reverse order. With the mirror
    at 1 it inverts them exactly, so pre then restore with nothing between gives back the input to
    rounding error even while settings change; otherwise it runs forward sections at −mirror times
    each gain. High Pass and Low Pass bands are never restored.

    Cost per sample and side: the bands and notches in use, at most 36 sections, in double precision.
    Fixed size, nothing allocated after construction; setParams is cheap enough to run every block.
    Owned by one audio thread, or by the editor's display, which only asks for magnitudeDb. */
class EmphasisEq
{
public:
    static constexpr int numBands = 4;
    static constexpr int maxNotches = 32;

    /** Designs every section and the notch list from the settings; filter states are kept (a notch
        slot that now holds another partial inherits the slot's state). */
    void setParams (const EqParams& newParams, double newSampleRate);

    /** One sample through the pre side: bands 0..3, then the notches in slot order. */
    double processPre (double x) noexcept;

    /** One sample through the restore side, in the reverse order of the pre side. */
    double processPost (double y) noexcept;

    /** A run of samples through the pre side, in place, with the very result of one processPre per
        sample. The sections run side by side, each a sample behind the one before it, so that
        their recursions overlap instead of every sample waiting on each section in turn. */
    void processPre (double* samples, int numSamples) noexcept;

    /** A run of samples through the restore side, in place, as processPost per sample would. */
    void processPost (double* samples, int numSamples) noexcept;

    /** The run processPre of one or two channels' pairs, pairs[c] over runs[c] (numSamples each),
        side by side: a stereo pair's two channels cost less together than one after the other. */
    static void processPre (EmphasisEq* const* pairs, double* const* runs, int numChannels, int numSamples) noexcept;

    /** The run processPost of one or two channels' pairs, side by side where they restore alike. */
    static void processPost (EmphasisEq* const* pairs, double* const* runs, int numChannels, int numSamples) noexcept;

    /** Clears the states of every section; the designs stay. */
    void reset() noexcept;

    /** True when every section's state is a positive zero: fed silence, the pair gives silence and
        stays as it is. */
    bool holdsSilence() const noexcept;

    /** Response of the pre side in dB at the pair's sample rate. The restore side is never drawn. */
    double magnitudeDb (double freqHz) const;

    /** visit (section) for every section of the restore side, which the restore runs forwards, or
        inverted where exactMirror says so. */
    template<typename Visit> void forEachRestoringSection (Visit&& visit) const
    {
        for (int slot = 0; slot < notchCount; ++slot)
            if (const auto& section = notchPost[static_cast<std::size_t> (slot)]; section.type != Emphasis::Off)
                visit (section);
        for (std::size_t band = 0; band < post.size(); ++band)
            if (restores[band] && post[band].type != Emphasis::Off)
                visit (post[band]);
    }

    // Written by setParams and the process functions, read by the display and the tests.
    EqParams params {};
    double sampleRate = 48000.0;
    bool exactMirror = true;                   // mirror within 1e-6 of 1: restore by exact inversion
    int notchCount = 0;                        // notch slots in use, 0..maxNotches
    std::array<int, numBands> bandPartials {}; // notches placed for each band of type Musical
    int musicalPartialsUsed = 0;               // notches placed for the musical bank
    std::array<Emphasis, numBands> pre {};
    std::array<Emphasis, numBands> post {};
    std::array<bool, numBands> restores {}; // band has a restore section (Bell or a shelf)
    std::array<Emphasis, maxNotches> notchPre {};
    std::array<Emphasis, maxNotches> notchPost {}; // slot i restores slot i of notchPre

private:
    using SectionList = std::array<Emphasis*, numBands + maxNotches>;

    /** The sections in use on the pre side, or on the restore side, in the order they run. */
    int preSections (SectionList& sections) noexcept;
    int postSections (SectionList& sections) noexcept;

    /** Appends up to maxPartials notch pairs on the harmonic series of fundamentalHz, partial k with
        Q = k · qPerPartial (at least qMin, at most 60), stopping when the slots run out or a partial
        reaches 0.45 × sampleRate. Returns how many it placed. */
    int addMusicalBank (double fundamentalHz,
                        double gainDb,
                        double qPerPartial,
                        int maxPartials,
                        double qMin,
                        const EqParams& settings,
                        double rate);
};
} // namespace hx
