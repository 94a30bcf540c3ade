/*
 * Tests one emphasis section (hx::Emphasis) and the pair of pre and restore chains built from it
 * (hx::EmphasisEq), mostly as parameterised suites whose case tables sit right after each test.
 * Section tests compare magnitudeDb with identities of the design and with gain measured on a
 * steady sine, for both forward and inverse processing, and check that unusable settings give an
 * Off section and that ringing states are cut to zero. Pair tests check how much colouring each
 * mirror amount leaves after restore, that pass bands are never restored, that neutral settings
 * stay exactly flat, how notch slots are split between musical bands and the bank, and that
 * redesign, reset and non-finite samples leave no trace. The helpers below (band, eqWith,
 * musicalBank, everything, designed, seededNoise, steadySineGainDb) build the settings and
 * measurements that the suites share.
 */
#include "engine/Emphasis.h"
#include "engine/EmphasisEq.h"

#include "support/NamedCases.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <limits>
#include <numbers>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace
{
using hx::test::caseName;
using Type = hx::Emphasis::Type;

// Used by steadySineGainDb to turn a sample index into the phase of the probe sine.
constexpr double twoPi = 2.0 * std::numbers::pi;
// Used as an unusable setting in UnusableSettings and as a bad sample in NonFiniteSample.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// Names each instance after its string parameter as it stands, so every parameter must already be
// a valid gtest name: non-empty, unique and made only of letters, digits and underscores.
std::string textName (const testing::TestParamInfo<const char*>& info)
{
    return info.param;
}

using hx::test::PrintTo;

// A fixed seed gives the same noise on every run, so failures repeat; tests that compare two pairs
// exactly feed both from one sequence, and different seeds give different streams.
std::vector<double> seededNoise (int length, unsigned seed = 1)
{
    std::mt19937 generator { seed };
    std::uniform_real_distribution<double> uniform { -1.0, 1.0 };
    std::vector<double> samples (static_cast<std::size_t> (length));
    for (auto& sample : samples)
        sample = uniform (generator);
    return samples;
}

/** Gain in dB of a steady sine through `process`: two seconds to settle (the narrowest case below
    rings with a time constant under 0.2 s, so what is left is below 1e-4 of the sine), then one
    second correlated against the sine, whole periods for a whole number of Hz. */
template<typename Process> double steadySineGainDb (Process&& process, double frequencyHz, double sampleRate)
{
    // Two seconds of settling, which at 48 kHz is 96000 samples whose output is not measured.
    const auto settle = static_cast<int> (2.0 * sampleRate);
    const auto measure = static_cast<int> (sampleRate);
    double inPhase = 0.0;
    double quadrature = 0.0;
    for (int i = 0; i < settle + measure; ++i)
    {
        // The phase is computed afresh from i rather than summed sample by sample, so no rounding
        // drift builds up over the three seconds.
        const auto phase = twoPi * frequencyHz * i / sampleRate;
        const auto y = process (std::sin (phase));
        if (i >= settle)
        {
            // For an output y = A·sin(phase + φ), N samples give inPhase ≈ N·A/2·cos φ and
            // quadrature ≈ N·A/2·sin φ; the cross terms cancel only over whole periods, which is
            // why the probe needs a whole number of Hz.
            inPhase += y * std::sin (phase);
            quadrature += y * std::cos (phase);
        }
    }
    // hypot gives N·A/2, so 2·hypot/N recovers A whatever the phase shift; with process set to
    // identity this is 20·log10(1) = 0 dB.
    return 20.0 * std::log10 (2.0 * std::hypot (inPhase, quadrature) / measure);
}

// Brace initialisation follows the field order of EqBandParams: type (stored as int), frequency,
// gain, Q, on.
hx::EqBandParams band (Type type, float freqHz, float gainDb, float q, bool on = true)
{
    return { static_cast<int> (type), freqHz, gainDb, q, on };
}

// The given bands fill params.bands from index 0 and the later slots keep their default values; a
// mirror of 1 is the exact-restore default.
hx::EqParams eqWith (std::initializer_list<hx::EqBandParams> bands, float mirror = 1.0f)
{
    hx::EqParams params;
    std::copy (bands.begin(), bands.end(), params.bands.begin());
    params.mirror = mirror;
    return params;
}

// A bank with no bands; partials is the count asked for, which the pair may clamp or cut short
// (see MusicalBank).
hx::EqParams musicalBank (int note, float gainDb, float q, int partials, float mirror = 1.0f)
{
    auto params = eqWith ({}, mirror);
    params.musicalOn = true;
    params.musicalNote = note;
    params.musicalGainDb = gainDb;
    params.musicalQ = q;
    params.musicalPartials = partials;
    return params;
}

// Returns a section with zero states, so each call starts a fresh filter.
hx::Emphasis designed (Type type, double freqHz, double gainDb, double q, double sampleRate)
{
    hx::Emphasis section;
    section.setParams (type, freqHz, gainDb, q, sampleRate);
    return section;
}

/** Same type and coefficients within 1e-12 relative: the designs may differ only in how their
    frequency was rounded on the way in. */
testing::AssertionResult sameDesign (const hx::Emphasis& actual, const hx::Emphasis& expected)
{
    // Relative tolerance with an absolute floor: b = 0.5 allows 1e-12 and b = 1000 allows 1e-9, so
    // coefficients near zero are not held to a relative bound they cannot meet.
    const auto close = [] (double a, double b) { return std::abs (a - b) <= 1e-12 * std::max (1.0, std::abs (b)); };
    if (actual.type == expected.type && close (actual.a1, expected.a1) && close (actual.a2, expected.a2) &&
        close (actual.a3, expected.a3) && close (actual.m0, expected.m0) && close (actual.m1, expected.m1) &&
        close (actual.m2, expected.m2))
        return testing::AssertionSuccess();

    return testing::AssertionFailure() << "type " << actual.type << " vs " << expected.type << ", a1 " << actual.a1
                                       << " vs " << expected.a1 << ", a2 " << actual.a2 << " vs " << expected.a2
                                       << ", m1 " << actual.m1 << " vs " << expected.m1 << ", m2 " << actual.m2
                                       << " vs " << expected.m2;
}

//==============================================================================
// One section

struct ResponseFact
{
    const char* name;
    Type type;
    double freqHz;
    double gainDb;
    double q;
    double sampleRate;
    // The frequency where the response is read, which need not be the design frequency (see the
    // clamped cases).
    double probeHz;
    double expectedDb;
};

class SectionResponse : public testing::TestWithParam<ResponseFact>
{
};

// Each fact is an identity of the prewarped design (exact at the centre or corner, and at DC and
// Nyquist), so only double rounding separates the two numbers.
TEST_P (SectionResponse, MatchesKnownFacts)
{
    const auto& c = GetParam();
    const auto section = designed (c.type, c.freqHz, c.gainDb, c.q, c.sampleRate);
    EXPECT_NEAR (section.magnitudeDb (c.probeHz, c.sampleRate), c.expectedDb, 1e-9) << c.name;
}

// Each expected value follows from the settings: 42 dB is clamped to 30, a 30 kHz centre at 48 kHz
// goes to 0.45 × 48000 = 21600 Hz, a 2 Hz centre is raised to 10 Hz, a shelf of −10 dB reads −5 dB
// at its corner, Q 2 at a high-pass cutoff is 20·log10(2) ≈ 6.0206 dB, and a zero of the response
// is read as −180 dB.
INSTANTIATE_TEST_SUITE_P (
    Facts,
    SectionResponse,
    testing::Values (
        ResponseFact { "BellPeaksAtItsGain", Type::Bell, 1000.0, 12.0, 1.0, 48000.0, 1000.0, 12.0 },
        ResponseFact { "DeepCutAtItsCentre", Type::Bell, 60.0, -30.0, 10.0, 44100.0, 60.0, -30.0 },
        ResponseFact { "GainIsClampedTo30Db", Type::Bell, 1000.0, 42.0, 1.0, 48000.0, 1000.0, 30.0 },
        ResponseFact { "CentreIsClampedBelowNyquist", Type::Bell, 30000.0, 6.0, 2.0, 48000.0, 21600.0, 6.0 },
        ResponseFact { "CentreIsRaisedTo10Hz", Type::Bell, 2.0, -12.0, 1.0, 48000.0, 10.0, -12.0 },
        ResponseFact { "LowShelfPlateauAtDc", Type::LowShelf, 90.0, 9.0, 0.7, 48000.0, 0.0, 9.0 },
        ResponseFact { "LowShelfHalfwayAtItsCorner", Type::LowShelf, 200.0, -10.0, 0.7, 48000.0, 200.0, -5.0 },
        ResponseFact { "HighShelfPlateauAtNyquist", Type::HighShelf, 3000.0, -8.0, 0.7, 96000.0, 48000.0, -8.0 },
        ResponseFact { "HighShelfHalfwayAtItsCorner", Type::HighShelf, 5000.0, 8.0, 0.7, 44100.0, 5000.0, 4.0 },
        // |H| at the cutoff of a pass section is its Q; the gain of 12 dB has no say.
        ResponseFact { "HighPassIsQAtItsCutoff", Type::HighPass, 100.0, 12.0, 2.0, 48000.0, 100.0, 6.020599913 },
        ResponseFact { "HighPassBlocksDc", Type::HighPass, 100.0, 0.0, 0.707, 48000.0, 0.0, -180.0 },
        ResponseFact { "LowPassPassesDc", Type::LowPass, 1000.0, -20.0, 0.707, 48000.0, 0.0, 0.0 },
        ResponseFact { "LowPassBlocksNyquist", Type::LowPass, 1000.0, 0.0, 0.707, 48000.0, 24000.0, -180.0 }),
    caseName<ResponseFact>);

class MirrorImage : public testing::TestWithParam<const char*>
{
};

// A cut of G dB is the exact reciprocal of the boost of G dB with the same frequency and Q: what
// makes a forward restore at a mirror just below 1 land close to the exact one.
TEST_P (MirrorImage, CutIsTheReciprocalOfTheBoost)
{
    const std::string name = GetParam();
    // Any name other than Bell or LowShelf is tested as a high shelf, so the three names below
    // must match these strings exactly.
    const auto type = name == "Bell" ? Type::Bell : name == "LowShelf" ? Type::LowShelf : Type::HighShelf;
    constexpr double sampleRate = 48000.0;
    const auto boost = designed (type, 1000.0, 15.0, 2.0, sampleRate);
    const auto cut = designed (type, 1000.0, -15.0, 2.0, sampleRate);

    // Steps of 5% from 10 Hz cover the band below 24 kHz in about 160 probes.
    for (double freqHz = 10.0; freqHz < sampleRate / 2; freqHz *= 1.05)
        ASSERT_NEAR (cut.magnitudeDb (freqHz, sampleRate), -boost.magnitudeDb (freqHz, sampleRate), 1e-9)
            << name << " at " << freqHz << " Hz"; // double rounding only
}

INSTANTIATE_TEST_SUITE_P (Types, MirrorImage, testing::Values ("Bell", "LowShelf", "HighShelf"), textName);

struct SineCase
{
    const char* name;
    Type type;
    double freqHz;
    double gainDb;
    double q;
    double sampleRate;
    double probeHz;
};

class SectionSine : public testing::TestWithParam<SineCase>
{
};

// The filter that runs sample by sample is the one magnitudeDb describes; its inverse, run on its
// own, is the reciprocal filter. 0.01 dB covers the measurement (see steadySineGainDb).
TEST_P (SectionSine, SteadySineFollowsTheMagnitude)
{
    const auto& c = GetParam();
    // The forward and inverse runs each get their own section because each one carries its own
    // filter states; sharing one would mix the two runs.
    auto forward = designed (c.type, c.freqHz, c.gainDb, c.q, c.sampleRate);
    const auto expectedDb = forward.magnitudeDb (c.probeHz, c.sampleRate);

    // Measured gain of the forward run against the magnitude the same section reports at the probe
    // frequency.
    EXPECT_NEAR (steadySineGainDb ([&] (double x) { return forward.processForward (x); }, c.probeHz, c.sampleRate),
                 expectedDb,
                 0.01)
        << c.name << ", forward";

    // A pass section removes what no filter can give back; only bells and shelves are ever inverted.
    if (c.type == Type::HighPass || c.type == Type::LowPass)
        return;

    auto inverse = designed (c.type, c.freqHz, c.gainDb, c.q, c.sampleRate);
    // The inverse must give the negated dB, so boost then inverse would multiply to unity at the
    // probe.
    EXPECT_NEAR (steadySineGainDb ([&] (double x) { return inverse.processInverse (x); }, c.probeHz, c.sampleRate),
                 -expectedDb,
                 0.01)
        << c.name << ", inverse";
}

INSTANTIATE_TEST_SUITE_P (
    Sections,
    SectionSine,
    testing::Values (SineCase { "BellCentre", Type::Bell, 1000.0, 12.0, 1.0, 48000.0, 1000.0 },
                     SineCase { "BellFlank", Type::Bell, 1000.0, 12.0, 1.0, 48000.0, 1500.0 },
                     SineCase { "NarrowCut", Type::Bell, 440.0, -24.0, 8.0, 48000.0, 450.0 },
                     SineCase { "LowShelf", Type::LowShelf, 200.0, -10.0, 0.7, 48000.0, 100.0 },
                     SineCase { "HighShelf", Type::HighShelf, 5000.0, 8.0, 0.7, 44100.0, 12000.0 },
                     SineCase { "HighPass", Type::HighPass, 200.0, 0.0, 0.707, 48000.0, 100.0 },
                     SineCase { "LowPass", Type::LowPass, 2000.0, 0.0, 3.0, 96000.0, 2000.0 }),
    caseName<SineCase>);

struct UnusableCase
{
    const char* name;
    Type type;
    double freqHz;
    double gainDb;
    double q;
    double sampleRate;
};

class UnusableSettings : public testing::TestWithParam<UnusableCase>
{
};

// A section that cannot be designed must pass the signal rather than fill its states with NaN.
TEST_P (UnusableSettings, GiveAnOffSection)
{
    const auto& c = GetParam();
    // Starts from a working bell so that the test shows setParams turning a designed section Off,
    // not a default section merely staying Off.
    auto section = designed (Type::Bell, 1000.0, 6.0, 1.0, 48000.0);
    section.setParams (c.type, c.freqHz, c.gainDb, c.q, c.sampleRate);

    EXPECT_EQ (section.type, Type::Off) << c.name;
    // Exactly 0 dB, not near it: an Off section has a flat response.
    EXPECT_EQ (section.magnitudeDb (1000.0, 48000.0), 0.0) << c.name;
    // Off passes each sample through unchanged, compared bit for bit.
    for (const auto x : { 0.5, -0.25, 1.0 })
        EXPECT_EQ (section.processForward (x), x) << c.name;
}

// Musical is a pair-level band type with no single-section design; the others put NaN, infinity or
// a zero rate into the design.
INSTANTIATE_TEST_SUITE_P (
    Settings,
    UnusableSettings,
    testing::Values (UnusableCase { "MusicalIsNotASection", Type::Musical, 100.0, -6.0, 6.0, 48000.0 },
                     UnusableCase { "FrequencyNaN", Type::Bell, nan, 6.0, 1.0, 48000.0 },
                     UnusableCase { "GainNaN", Type::LowShelf, 100.0, nan, 1.0, 48000.0 },
                     UnusableCase { "QInfinite", Type::HighPass, 100.0, 0.0, inf, 48000.0 },
                     UnusableCase { "RateZero", Type::Bell, 1000.0, 6.0, 1.0, 0.0 }),
    caseName<UnusableCase>);

TEST (EmphasisSection, RingingStatesAreCutToZeroBelowTheFloor)
{
    // A +30 dB bell with Q 10 rings for long after one impulse, which is what lets its states fall
    // toward the denormal range.
    auto section = designed (Type::Bell, 1000.0, 30.0, 10.0, 48000.0);
    section.processForward (1.0);

    // Without the cut the states would decay through the denormal range for a long while.
    for (int i = 0; i < 10 * 48000 && (section.ic1eq != 0.0 || section.ic2eq != 0.0); ++i)
    {
        section.processForward (0.0);
        // Each state is either exactly zero or at least 1e-30 in size, so no state ever lingers in
        // between.
        for (const auto state : { section.ic1eq, section.ic2eq })
            ASSERT_TRUE (state == 0.0 || std::abs (state) >= 1e-30) << "sample " << i << ": state " << state;
    }

    // The loop above stops once both states are zero or after ten seconds; these checks fail if
    // ten seconds were not enough to reach zero.
    EXPECT_EQ (section.ic1eq, 0.0);
    EXPECT_EQ (section.ic2eq, 0.0);
}

//==============================================================================
// The pair

struct NullCase
{
    const char* name;
    hx::EqParams first;
    // The switch to second happens at the first block boundary at or past halfway: with 48000
    // samples that is sample 47 × 512 = 24064, and with 44100 it is 44 × 512 = 22528.
    hx::EqParams second; // applied halfway through, as a block-rate settings change would be
    double sampleRate;
};

class ExactMirror : public testing::TestWithParam<NullCase>
{
};

// With the mirror at 1, restore undoes the pre side sample for sample, including across a change of
// settings. 1e-11 on noise of peak 1 is −220 dB: rounding through up to 36 sections and their
// inverses stays below 1e-13 here, and one wrong coefficient would leave far more.
TEST_P (ExactMirror, RestoreGivesBackTheInput)
{
    const auto& c = GetParam();
    // Settings are reapplied every 512 samples even when unchanged, so redesign while the states
    // are running is tested alongside the switch itself.
    constexpr int blockSize = 512;

    hx::EmphasisEq pair;
    // One second of noise at the case's sample rate.
    const auto input = seededNoise (static_cast<int> (c.sampleRate));
    for (std::size_t i = 0; i < input.size(); ++i)
    {
        if (i % blockSize == 0)
            pair.setParams (i < input.size() / 2 ? c.first : c.second, c.sampleRate);

        ASSERT_NEAR (pair.processPost (pair.processPre (input[i])), input[i], 1e-11) << c.name << ", sample " << i;
    }
    // At mirror 1 the pair must have chosen exact inversion, not forward sections that merely come
    // close.
    ASSERT_TRUE (pair.exactMirror) << c.name;
}

// Shelves and a deep narrow bell at the gain limits, a musical band and a 16-partial bank at MIDI
// 57: a heavy pair used by the redesign, reset and non-finite tests.
hx::EqParams everything()
{
    auto params = eqWith ({ band (Type::LowShelf, 80.0f, 12.0f, 0.7f),
                            band (Type::Bell, 900.0f, -30.0f, 20.0f),
                            band (Type::Musical, 146.8f, -24.0f, 6.0f),
                            band (Type::HighShelf, 9000.0f, 30.0f, 0.7f) });
    params.musicalOn = true;
    params.musicalNote = 57;
    params.musicalGainDb = 18.0f;
    params.musicalQ = 3.0f;
    params.musicalPartials = 16;
    return params;
}

// The second settings in each case differ in frequency, gain and Q, so a restore chain left on the
// old design would not null the pre side after the switch.
INSTANTIATE_TEST_SUITE_P (
    Sections,
    ExactMirror,
    testing::Values (
        NullCase { "Bells",
                   eqWith ({ band (Type::Bell, 1000.0f, 30.0f, 0.7f), band (Type::Bell, 80.0f, -30.0f, 8.0f) }),
                   eqWith ({ band (Type::Bell, 3000.0f, -30.0f, 2.0f), band (Type::Bell, 120.0f, 30.0f, 20.0f) }),
                   48000.0 },
        NullCase {
            "Shelves",
            eqWith ({ band (Type::LowShelf, 100.0f, 30.0f, 0.7f), band (Type::HighShelf, 8000.0f, -30.0f, 1.5f) }),
            eqWith ({ band (Type::LowShelf, 300.0f, -30.0f, 0.5f), band (Type::HighShelf, 2000.0f, 30.0f, 0.7f) }),
            44100.0 },
        NullCase { "MusicalBand",
                   eqWith ({ band (Type::Musical, 110.0f, -30.0f, 20.0f) }),
                   eqWith ({ band (Type::Musical, 220.0f, 30.0f, 20.0f) }),
                   48000.0 },
        NullCase { "MusicalBank", musicalBank (45, -30.0f, 20.0f, 16), musicalBank (52, 30.0f, 6.0f, 16), 96000.0 },
        NullCase { "Everything", everything(), eqWith ({ band (Type::Bell, 500.0f, 30.0f, 60.0f) }), 48000.0 }),
    caseName<NullCase>);

struct MirrorCase
{
    const char* name;
    hx::EqParams params;
    double probeHz;
    double expectedDb;
};

class Mirror : public testing::TestWithParam<MirrorCase>
{
};

// At its centre a bell of −m·G dB cancels m·G of the G dB the pre side added. 0.01 dB covers the
// measurement (see steadySineGainDb).
TEST_P (Mirror, SetsHowMuchOfTheColouringRemains)
{
    const auto& c = GetParam();
    constexpr double sampleRate = 48000.0;
    hx::EmphasisEq pair;
    pair.setParams (c.params, sampleRate);

    // Pre then restore together; the result is what remains of the bell after the mirror has taken
    // its share.
    EXPECT_NEAR (
        steadySineGainDb ([&] (double x) { return pair.processPost (pair.processPre (x)); }, c.probeHz, sampleRate),
        c.expectedDb,
        0.01)
        << c.name;
}

// Net gain is G·(1 − mirror): 12·(1 − 0.9999) = 0.0012 dB, −12·(1 − 1.2) = +2.4 dB, and for the
// notch −12·(1 − 0.5) = −6 dB.
INSTANTIATE_TEST_SUITE_P (
    Amounts,
    Mirror,
    testing::Values (
        MirrorCase { "NoneKeepsAllOfIt", eqWith ({ band (Type::Bell, 1000.0f, 12.0f, 1.0f) }, 0.0f), 1000.0, 12.0 },
        MirrorCase { "HalfKeepsHalf", eqWith ({ band (Type::Bell, 1000.0f, 12.0f, 1.0f) }, 0.5f), 1000.0, 6.0 },
        MirrorCase { "AlmostAll", eqWith ({ band (Type::Bell, 1000.0f, 12.0f, 1.0f) }, 0.9999f), 1000.0, 0.0012 },
        MirrorCase { "All", eqWith ({ band (Type::Bell, 1000.0f, 12.0f, 1.0f) }, 1.0f), 1000.0, 0.0 },
        MirrorCase { "PastUnity", eqWith ({ band (Type::Bell, 1000.0f, -12.0f, 1.0f) }, 1.2f), 1000.0, 2.4 },
        // The restore bell would need −36 dB and stops at −30.
        MirrorCase { "PastUnityStopsAt30Db", eqWith ({ band (Type::Bell, 1000.0f, 30.0f, 1.0f) }, 1.2f), 1000.0, 0.0 },
        // One partial of the musical bank at A4: a lone notch, restored like a band.
        MirrorCase { "NotchHalf", musicalBank (69, -12.0f, 6.0f, 1, 0.5f), 440.0, -6.0 },
        MirrorCase { "NotchPastUnity", musicalBank (69, -12.0f, 6.0f, 1, 1.2f), 440.0, 2.4 }),
    caseName<MirrorCase>);

TEST (EmphasisPair, NearUnityMirrorRestoresWithForwardSections)
{
    constexpr double sampleRate = 48000.0;
    constexpr float mirror = 0.9999f;
    hx::EmphasisEq pair;
    pair.setParams (eqWith ({ band (Type::Bell, 1000.0f, 12.0f, 1.0f) }, mirror), sampleRate);
    // A mirror just under 1 must pick forward sections, not the exact inverse.
    ASSERT_FALSE (pair.exactMirror);

    // The same chain built by hand: the pre bell, then a forward bell at −mirror times its gain.
    auto preBell = designed (Type::Bell, 1000.0, 12.0, 1.0f, sampleRate);
    // Gain is −12 × 0.9999 = −11.9988 dB, formed from the float mirror widened to double;
    // ASSERT_EQ below needs the pair to reach the same coefficients bit for bit.
    auto restoreBell = designed (Type::Bell, 1000.0, -12.0 * static_cast<double> (mirror), 1.0f, sampleRate);

    // Largest gap between restored output and input, which shows that the restore is close but not
    // exact.
    double worstFromInput = 0.0;
    const auto input = seededNoise (static_cast<int> (sampleRate), 7);
    for (std::size_t i = 0; i < input.size(); ++i)
    {
        const auto restored = pair.processPost (pair.processPre (input[i]));
        const auto expected = restoreBell.processForward (preBell.processForward (input[i]));
        // Exact equality: the pair's restore must be this very chain, not just a similar one.
        ASSERT_EQ (restored, expected) << "sample " << i;
        worstFromInput = std::max (worstFromInput, std::abs (restored - input[i]));
    }

    // Not an exact inversion, yet close: 0.0012 dB left at the centre is at most a few 1e-4 of a
    // sample of peak 1, while exact inversion would leave rounding only.
    EXPECT_GT (worstFromInput, 1e-6);
    // The lower bound above separates this from exact inversion, whose rounding stays near 1e-13
    // (see ExactMirror); this upper bound keeps the leftover small.
    EXPECT_LT (worstFromInput, 1e-3);
}

struct PassCase
{
    const char* name;
    Type type;
    float mirror;
};

class PassBand : public testing::TestWithParam<PassCase>
{
};

TEST_P (PassBand, ColoursButIsNeverRestored)
{
    const auto& c = GetParam();
    constexpr double sampleRate = 48000.0;
    hx::EmphasisEq flatGain;
    // Its 20 dB gain must not change the pre output in any bit.
    hx::EmphasisEq loudGain; // the gain knob of a pass band does nothing
    flatGain.setParams (eqWith ({ band (c.type, 300.0f, 0.0f, 0.707f) }, c.mirror), sampleRate);
    loudGain.setParams (eqWith ({ band (c.type, 300.0f, 20.0f, 0.707f) }, c.mirror), sampleRate);

    // No restore for a pass band, whatever the mirror, including past unity.
    EXPECT_FALSE (flatGain.restores[0]) << c.name;
    // Probes well into the stop band: 100 Hz for the 300 Hz high-pass and 1000 Hz for the
    // low-pass.
    EXPECT_LT (flatGain.magnitudeDb (c.type == Type::HighPass ? 100.0 : 1000.0), -15.0) << c.name; // it does filter

    for (const auto x : seededNoise (4800, 3))
    {
        const auto coloured = flatGain.processPre (x);
        ASSERT_EQ (loudGain.processPre (x), coloured) << c.name;
        // The post side returns the coloured signal unchanged, so the pass band's effect stays in
        // the output.
        ASSERT_EQ (flatGain.processPost (coloured), coloured) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P (Types,
                          PassBand,
                          testing::Values (PassCase { "HighPassExactMirror", Type::HighPass, 1.0f },
                                           PassCase { "HighPassHalfMirror", Type::HighPass, 0.5f },
                                           PassCase { "LowPassExactMirror", Type::LowPass, 1.0f },
                                           PassCase { "LowPassPastUnity", Type::LowPass, 1.2f }),
                          caseName<PassCase>);

struct NeutralCase
{
    const char* name;
    hx::EqParams params;
    double sampleRate;
};

class NeutralPair : public testing::TestWithParam<NeutralCase>
{
};

TEST_P (NeutralPair, LeavesTheSignalAndTheResponseFlat)
{
    const auto& c = GetParam();
    hx::EmphasisEq pair;
    pair.setParams (c.params, c.sampleRate);

    // Neutral settings place no notches at all.
    EXPECT_EQ (pair.notchCount, 0) << c.name;
    // Every 10 Hz from DC to Nyquist must read exactly 0 dB, not near it.
    for (double freqHz = 0.0; freqHz <= c.sampleRate / 2; freqHz += 10.0)
        ASSERT_EQ (pair.magnitudeDb (freqHz), 0.0) << c.name << " at " << freqHz << " Hz";
    EXPECT_EQ (pair.magnitudeDb (c.sampleRate / 2), 0.0) << c.name << " at Nyquist";

    for (const auto x : seededNoise (4800, 5))
    {
        // Pre and post are each tested alone with raw input, so neither may change any sample.
        ASSERT_EQ (pair.processPre (x), x) << c.name;
        ASSERT_EQ (pair.processPost (x), x) << c.name;
    }
}

// One band of each kind, pass and musical included, all off, so none may leave a section or notch
// behind.
hx::EqParams everyTypeSwitchedOff()
{
    return eqWith ({ band (Type::Bell, 1000.0f, 12.0f, 1.0f, false),
                     band (Type::HighShelf, 4000.0f, -9.0f, 0.7f, false),
                     band (Type::HighPass, 200.0f, 0.0f, 0.7f, false),
                     band (Type::Musical, 110.0f, -20.0f, 6.0f, false) });
}

// Type indices 7 and −1 lie outside the enum; the pair must treat them as no band rather than
// design from them.
INSTANTIATE_TEST_SUITE_P (
    Settings,
    NeutralPair,
    testing::Values (
        NeutralCase { "Defaults", hx::EqParams {}, 48000.0 },
        NeutralCase { "EveryTypeSwitchedOff", everyTypeSwitchedOff(), 44100.0 },
        NeutralCase { "ZeroGainBells",
                      eqWith ({ band (Type::Bell, 100.0f, 0.0f, 1.0f), band (Type::Bell, 5000.0f, 0.0f, 20.0f) }),
                      96000.0 },
        NeutralCase { "UnknownTypeIndices",
                      eqWith ({ band (static_cast<Type> (7), 1000.0f, 12.0f, 1.0f),
                                band (static_cast<Type> (-1), 1000.0f, 12.0f, 1.0f) }),
                      48000.0 },
        // A fundamental below the sections' 10 Hz floor would pile every partial onto 10 Hz.
        NeutralCase { "MusicalBandBelowTheFloor", eqWith ({ band (Type::Musical, 0.0f, -30.0f, 20.0f) }), 48000.0 }),
    caseName<NeutralCase>);

//==============================================================================
// The notch slots

TEST (EmphasisPair, MusicalBandNotchesItsHarmonicSeries)
{
    constexpr double sampleRate = 48000.0;
    hx::EmphasisEq pair;
    pair.setParams (eqWith ({ band (Type::Musical, 100.0f, -12.0f, 6.0f) }), sampleRate);

    // At 100 Hz with Q 6 the band asks for 17 partials, the same count MusicalBandQ expects for Q
    // 6.
    ASSERT_EQ (pair.bandPartials[0], 17);
    ASSERT_EQ (pair.notchCount, 17);
    EXPECT_EQ (pair.musicalPartialsUsed, 0);
    // The band works only through its notch slots, so its own pre and restore sections stay idle.
    EXPECT_EQ (pair.pre[0].type, Type::Off); // the band's own section stays out of the way
    EXPECT_FALSE (pair.restores[0]);

    // 100, 200 … 1700 Hz with Q 6, 12 … 60, then 60 for the rest.
    for (int slot = 0; slot < pair.notchCount; ++slot)
    {
        const auto k = slot + 1;
        // Partial k sits at 100·k Hz with Q min(6k, 60): k = 10 gives 60 and k = 11 would give 66,
        // clamped to 60.
        const auto expected = designed (Type::Bell, 100.0 * k, -12.0, std::min (6.0 * k, 60.0), sampleRate);
        EXPECT_TRUE (sameDesign (pair.notchPre[static_cast<std::size_t> (slot)], expected)) << "slot " << slot;
        // At mirror 1 the post notch carries the same design as the pre one; exact restore runs it
        // inverted.
        EXPECT_TRUE (sameDesign (pair.notchPost[static_cast<std::size_t> (slot)], expected)) << "slot " << slot;
    }
}

TEST (EmphasisPair, MusicalBankQGrowsWithThePartial)
{
    constexpr double sampleRate = 48000.0;
    // The bank's note 57 is tuned so that its partials fall at whole multiples of 220 Hz.
    constexpr double a3Hz = 220.0; // MIDI 57

    // Q per partial 0.25: partial 1 (0.25) is raised to the floor of 0.5; 0.5, 0.75, 1 stay.
    hx::EmphasisEq low;
    // Q 0.25 per partial and mirror 0.5, so both the Q floor and a forward restore are exercised.
    low.setParams (musicalBank (57, -9.0f, 0.25f, 4, 0.5f), sampleRate);
    ASSERT_EQ (low.musicalPartialsUsed, 4);
    const std::array<double, 4> lowQ { 0.5, 0.5, 0.75, 1.0 };
    for (std::size_t slot = 0; slot < lowQ.size(); ++slot)
    {
        const auto k = static_cast<double> (slot + 1);
        // Partial k of the bank sits at k × 220 Hz.
        EXPECT_TRUE (sameDesign (low.notchPre[slot], designed (Type::Bell, k * a3Hz, -9.0, lowQ[slot], sampleRate)))
            << "slot " << slot;
        // Mirror 0.5: the restore notch is a forward bell at −0.5 times the gain.
        EXPECT_TRUE (sameDesign (low.notchPost[slot], designed (Type::Bell, k * a3Hz, 4.5, lowQ[slot], sampleRate)))
            << "slot " << slot;
    }

    // Q per partial 6 reaches 60 at the tenth partial and stays there.
    hx::EmphasisEq high;
    // 16 partials at 220 Hz reach 3520 Hz, far below the 0.45 × 48000 limit, so all of them fit.
    high.setParams (musicalBank (57, -9.0f, 6.0f, 16), sampleRate);
    ASSERT_EQ (high.musicalPartialsUsed, 16);
    for (std::size_t slot = 0; slot < 16; ++slot)
    {
        const auto k = static_cast<double> (slot + 1);
        EXPECT_TRUE (sameDesign (high.notchPre[slot],
                                 designed (Type::Bell, k * a3Hz, -9.0, std::min (6.0 * k, 60.0), sampleRate)))
            << "slot " << slot;
    }
}

struct WantedCase
{
    const char* name;
    float q;
    int partials;
};

class MusicalBandQ : public testing::TestWithParam<WantedCase>
{
};

// A band at 20 Hz fits 32 partials under 0.45 × 48 kHz, so only its Q limits the count.
TEST_P (MusicalBandQ, SetsHowManyPartials)
{
    const auto& c = GetParam();
    hx::EmphasisEq pair;
    // The band's Q alone changes between cases; frequency, gain and rate stay fixed.
    pair.setParams (eqWith ({ band (Type::Musical, 20.0f, -6.0f, c.q) }), 48000.0);
    EXPECT_EQ (pair.bandPartials[0], c.partials) << c.name;
    EXPECT_EQ (pair.notchCount, c.partials) << c.name;
}

// Q below 0.1 counts as 0.1 and Q above 20 as 20: 0.05 and 0.1 both give 2 partials, 20 and 50
// both give 32, which is the whole slot count the sharing cases below add up to.
INSTANTIATE_TEST_SUITE_P (Qs,
                          MusicalBandQ,
                          testing::Values (WantedCase { "BelowTheRange", 0.05f, 2 },
                                           WantedCase { "Lowest", 0.1f, 2 },
                                           WantedCase { "Default", 0.707f, 6 },
                                           WantedCase { "Six", 6.0f, 17 },
                                           WantedCase { "Highest", 20.0f, 32 },
                                           WantedCase { "AboveTheRange", 50.0f, 32 }),
                          caseName<WantedCase>);

struct SharingCase
{
    const char* name;
    std::array<hx::EqBandParams, 4> bands;
    // Partials the bank asks for; the count it is given is in bankPlaced.
    int bankPartials; // 0: musical bank off
    // Partials each band is expected to get, in band order.
    std::array<int, 4> bandPartials;
    int bankPlaced;
};

class NotchSlots : public testing::TestWithParam<SharingCase>
{
};

TEST_P (NotchSlots, AreSharedBetweenBandsAndTheBank)
{
    const auto& c = GetParam();
    // The bank sits at note 45 with Q 6; the bands are then replaced wholesale by the case's four.
    auto params = c.bankPartials > 0 ? musicalBank (45, -6.0f, 6.0f, c.bankPartials) : hx::EqParams {};
    params.bands = c.bands;

    hx::EmphasisEq pair;
    pair.setParams (params, 48000.0);

    EXPECT_EQ (pair.bandPartials, c.bandPartials) << c.name;
    EXPECT_EQ (pair.musicalPartialsUsed, c.bankPlaced) << c.name;
    // Every placed partial takes one slot, so notchCount must equal the bank's count plus each
    // band's.
    int placed = c.bankPlaced;
    for (const auto count : c.bandPartials)
        placed += count;
    EXPECT_EQ (pair.notchCount, placed) << c.name;
}

// A musical band at Q 20, which asks for 32 partials and so competes for every slot.
const auto greedy = [] (float freqHz, bool on = true) { return band (Type::Musical, freqHz, -6.0f, 20.0f, on); };
const hx::EqBandParams offBand {}; // type Off

// In the worked cases four greedy bands share 32 slots as 8 each; three share them as 12, 10, 10
// with the spare two going to the earlier bands; a 5 kHz band fits only 4 partials, so the bank
// gets its full 16; one greedy band alone takes 32 and the bank gets none of the 8 it asked for.
INSTANTIATE_TEST_SUITE_P (
    Allocations,
    NotchSlots,
    testing::Values (
        SharingCase { "FourGreedyBandsTakeEverySlot",
                      { greedy (100.0f), greedy (150.0f), greedy (200.0f), greedy (250.0f) },
                      16,
                      { 8, 8, 8, 8 },
                      0 },
        SharingCase { "TheRemainderGoesInBandOrder",
                      { greedy (100.0f), greedy (150.0f), greedy (200.0f), offBand },
                      8,
                      { 12, 10, 10, 0 },
                      0 },
        // Shares 6 and 16 of 16 each; the second band takes one of the ten left; the bank gets 9.
        SharingCase {
            "ModestBandsLeaveSlotsToTheBank",
            { band (Type::Musical, 100.0f, -6.0f, 0.707f), band (Type::Musical, 60.0f, -6.0f, 6.0f), offBand, offBand },
            16,
            { 6, 17, 0, 0 },
            9 },
        // 5, 10, 15, 20 kHz fit under 21.6 kHz; the 28 slots it was granted and did not use go to the bank.
        SharingCase { "HighBandRunsOutOfPartials",
                      { greedy (5000.0f), offBand, offBand, offBand },
                      16,
                      { 4, 0, 0, 0 },
                      16 },
        SharingCase { "SwitchedOffBandTakesNothing",
                      { greedy (100.0f, false), greedy (150.0f), offBand, offBand },
                      8,
                      { 0, 32, 0, 0 },
                      0 },
        SharingCase { "BankAloneTakesWhatItAsks", { offBand, offBand, offBand, offBand }, 12, { 0, 0, 0, 0 }, 12 }),
    caseName<SharingCase>);

struct BankCase
{
    const char* name;
    int note;
    int partials;
    double sampleRate;
    int placed;
};

class MusicalBank : public testing::TestWithParam<BankCase>
{
};

TEST_P (MusicalBank, PlacesPartialsBelowTheTopOfTheBand)
{
    const auto& c = GetParam();
    hx::EmphasisEq pair;
    // Partials are placed while they stay below 0.45 times the sample rate.
    pair.setParams (musicalBank (c.note, -6.0f, 6.0f, c.partials), c.sampleRate);
    EXPECT_EQ (pair.musicalPartialsUsed, c.placed) << c.name;
    EXPECT_EQ (pair.notchCount, c.placed) << c.name;
}

// The C8 cases give 4186 × 10 = 41860 Hz, under 0.45 × 96000 = 43200, while the eleventh partial,
// 46046 Hz, is over it; asking for 40 gives 16 and asking for 0 gives 1.
INSTANTIATE_TEST_SUITE_P (Notes,
                          MusicalBank,
                          testing::Values (BankCase { "A2AllSixteen", 45, 16, 44100.0, 16 },
                                           // 4186 Hz: the fifth partial, 20930 Hz, is above 0.45 × 44.1 kHz = 19845 Hz.
                                           BankCase { "C8FourAt44k", 108, 16, 44100.0, 4 },
                                           BankCase { "C8TenAt96k", 108, 16, 96000.0, 10 },
                                           BankCase { "CountIsClampedTo16", 45, 40, 48000.0, 16 },
                                           BankCase { "CountIsAtLeastOne", 45, 0, 48000.0, 1 }),
                          caseName<BankCase>);

//==============================================================================
// Response, states and hostile input

struct PreSideCase
{
    const char* name;
    hx::EqParams params;
    double sampleRate;
    std::vector<double> probesHz;
};

class PreSide : public testing::TestWithParam<PreSideCase>
{
};

// The drawn curve is what the station hears. 0.01 dB covers the measurement (see steadySineGainDb).
TEST_P (PreSide, SteadySineFollowsTheDrawnResponse)
{
    const auto& c = GetParam();
    // A fresh pair for each probe, so each measurement starts from zero states.
    for (const auto probeHz : c.probesHz)
    {
        hx::EmphasisEq pair;
        pair.setParams (c.params, c.sampleRate);
        // Only the pre side is measured, since magnitudeDb draws the colouring before any restore.
        EXPECT_NEAR (steadySineGainDb ([&] (double x) { return pair.processPre (x); }, probeHz, c.sampleRate),
                     pair.magnitudeDb (probeHz),
                     0.01)
            << c.name << " at " << probeHz << " Hz";
    }
}

INSTANTIATE_TEST_SUITE_P (Settings,
                          PreSide,
                          testing::Values (PreSideCase { "FourBands",
                                                         eqWith ({ band (Type::LowShelf, 120.0f, 6.0f, 0.7f),
                                                                   band (Type::Bell, 1000.0f, -9.0f, 2.0f),
                                                                   band (Type::HighShelf, 8000.0f, 4.0f, 0.7f),
                                                                   band (Type::HighPass, 30.0f, 0.0f, 0.707f) }),
                                                         48000.0,
                                                         { 50.0, 1000.0, 3000.0, 12000.0 } },
                                           PreSideCase { "MusicalBand",
                                                         eqWith ({ band (Type::Musical, 200.0f, -18.0f, 6.0f) }),
                                                         44100.0,
                                                         { 400.0, 500.0 } },
                                           PreSideCase { "MusicalBankAndBell",
                                                         []
                                                         {
                                                             auto params = musicalBank (57, -12.0f, 6.0f, 8);
                                                             // A bell in band slot 2 beside the bank, probed at
                                                             // 700 Hz and at 660 Hz, the third partial of 220 Hz.
                                                             params.bands[2] = band (Type::Bell, 700.0f, 9.0f, 1.0f);
                                                             return params;
                                                         }(),
                                                         96000.0,
                                                         { 660.0, 700.0 } }),
                          caseName<PreSideCase>);

TEST (EmphasisPair, RedesigningWithTheSameSettingsChangesNothing)
{
    constexpr double sampleRate = 48000.0;
    const auto params = everything();
    hx::EmphasisEq once;
    hx::EmphasisEq everyBlock;
    once.setParams (params, sampleRate);

    const auto input = seededNoise (9600, 11);
    for (std::size_t i = 0; i < input.size(); ++i)
    {
        // Redesign every 64 samples with identical settings on a running pair must keep its states
        // and give bit-identical output.
        if (i % 64 == 0)
            everyBlock.setParams (params, sampleRate);
        // The 0.5 between pre and post stands for processing in between, so post does not just
        // cancel pre and hide a fault in either side.
        ASSERT_EQ (everyBlock.processPost (everyBlock.processPre (input[i]) * 0.5),
                   once.processPost (once.processPre (input[i]) * 0.5))
            << "sample " << i;
    }
}

TEST (EmphasisPair, ResetClearsTheStatesButKeepsTheDesign)
{
    constexpr double sampleRate = 44100.0;
    const auto params = everything();
    hx::EmphasisEq used;
    hx::EmphasisEq fresh;
    used.setParams (params, sampleRate);
    fresh.setParams (params, sampleRate);

    // A tenth of a second of noise leaves the states of every section non-zero before reset.
    for (const auto x : seededNoise (4410, 13))
        used.processPost (used.processPre (x) * 0.5);
    used.reset();

    EXPECT_EQ (used.notchCount, fresh.notchCount);
    // Same notch count and same response show that reset kept the design.
    EXPECT_EQ (used.magnitudeDb (1000.0), fresh.magnitudeDb (1000.0));
    for (int i = 0; i < 4410; ++i)
    {
        // An impulse then silence, compared exactly, so any state left over from before the reset
        // would show up in the tail.
        const auto x = i == 0 ? 1.0 : 0.0;
        ASSERT_EQ (used.processPost (used.processPre (x) * 0.5), fresh.processPost (fresh.processPre (x) * 0.5))
            << "sample " << i;
    }
}

class NonFiniteSample : public testing::TestWithParam<const char*>
{
};

// One bad sample costs that sample, not the rest of the session: afterwards the pair runs exactly as
// a freshly reset one.
TEST_P (NonFiniteSample, IsForgottenAtOnce)
{
    const std::string name = GetParam();
    // Any name other than NaN or PlusInfinity gives minus infinity, so the names below must match
    // these strings.
    const auto bad = name == "NaN" ? nan : name == "PlusInfinity" ? inf : -inf;
    constexpr double sampleRate = 48000.0;
    const auto params = everything();
    hx::EmphasisEq hit;
    hx::EmphasisEq fresh;
    hit.setParams (params, sampleRate);
    fresh.setParams (params, sampleRate);

    for (const auto x : seededNoise (4800, 17))
        hit.processPost (hit.processPre (x));
    hit.processPre (bad);
    // The bad sample is fed straight into post too, rather than pre's output, so each side meets
    // it on its own.
    hit.processPost (bad);

    for (const auto x : seededNoise (4800, 19))
    {
        const auto restored = hit.processPost (hit.processPre (x));
        ASSERT_TRUE (std::isfinite (restored)) << name;
        // Bit equality with a pair that never saw the bad sample: every state must be cleared at
        // once, not decayed.
        ASSERT_EQ (restored, fresh.processPost (fresh.processPre (x))) << name;
    }
}

// Both infinities are tested, since a state could handle one sign and not the other.
INSTANTIATE_TEST_SUITE_P (Inputs, NonFiniteSample, testing::Values ("NaN", "PlusInfinity", "MinusInfinity"), textName);
} // namespace
