#include "engine/Spectrum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace
{
constexpr double pi = 3.141592653589793;
constexpr int ringSize = hx::ProbeRing::size;
constexpr double floorDb = hx::Spectrum::floorDb;

/** A probe ring whose newest sample (age 0) sits just before `writeIndex`. */
std::vector<float> ringOf (const std::function<double (int age)>& signal, int writeIndex = 0)
{
    std::vector<float> ring (static_cast<size_t> (ringSize));
    for (int age = 0; age < ringSize; ++age)
        ring[static_cast<size_t> ((writeIndex - 1 - age) & hx::ProbeRing::mask)] = static_cast<float> (signal (age));
    return ring;
}

std::function<double (int)> tone (double frequencyHz, double sampleRate, double levelDb = 0.0)
{
    const auto amplitude = std::pow (10.0, levelDb / 20.0);
    return [=] (int age) { return amplitude * std::sin (-2.0 * pi * frequencyHz * age / sampleRate); };
}

const std::vector<float> silentRing (static_cast<size_t> (ringSize), 0.0f);

double tiltDb (double hz)
{
    return 4.5 * std::log2 (hz / 1000.0);
}

size_t nearestPoint (const hx::Spectrum& spectrum, double hz)
{
    const auto& points = spectrum.pointHz;
    return static_cast<size_t> (
        std::min_element (points.begin(),
                          points.end(),
                          [hz] (double a, double b)
                          { return std::abs (std::log (a / hz)) < std::abs (std::log (b / hz)); }) -
        points.begin());
}

/** Long enough for any level to settle: 5 s of ticks, 178 rise time constants, 130 dB of fall. */
void settle (hx::Spectrum& spectrum, const std::vector<float>& ring, double sampleRate, int writeIndex = 0)
{
    for (int tick = 0; tick < 20; ++tick)
        spectrum.push (ring.data(), ringSize, writeIndex, sampleRate, 0.25);
}

//==============================================================================
/** The Hann window's main lobe: what a bin reads of a tone `offset` bins away, relative to a tone on
    the bin (the transform of an endless Hann window: sinc (d) / (1 - d^2)). */
double hannLobe (double offset)
{
    if (std::abs (offset) < 1e-9)
        return 1.0;
    if (std::abs (std::abs (offset) - 1.0) < 1e-9)
        return 0.5;
    return std::sin (pi * offset) / (pi * offset) / (1.0 - offset * offset);
}

struct SineCase
{
    const char* name;
    double sampleRate;
    double toneHz;
    double levelDb;
};

void PrintTo (const SineCase& c, std::ostream* os)
{
    *os << c.name;
}

/** What the point nearest a steady tone reads: the tone's level, the Hann lobe where the point
    looks (interpolated at its centre when its band is narrower than a bin, else the best bin inside
    the band), and the tilt. Points up to 300 Hz look at the 8192-point transform, from 1 kHz at the
    2048-point one; the cases stay out of the blend between but for the point at 994.7 Hz, which
    takes 99.994 % from the small transform. */
double expectedReadingDb (const hx::Spectrum& spectrum, const SineCase& c)
{
    const auto i = nearestPoint (spectrum, c.toneHz);
    const auto centre = spectrum.pointHz[i];
    const auto lo = std::sqrt (spectrum.pointHz[i - 1] * centre);
    const auto hi = std::sqrt (centre * spectrum.pointHz[i + 1]);
    const auto bin = c.sampleRate / (centre > 600.0 ? 2048 : 8192);
    const auto toneBin = c.toneHz / bin;

    double lobe = 0.0;
    if ((hi - lo) / bin < 1.0)
    {
        const auto position = centre / bin;
        const auto k = std::floor (position);
        lobe = hannLobe (k - toneBin) * (1.0 - (position - k)) + hannLobe (k + 1.0 - toneBin) * (position - k);
    }
    else
    {
        for (auto k = std::ceil (lo / bin); k <= std::floor (hi / bin); k += 1.0)
            lobe = std::max (lobe, hannLobe (k - toneBin));
    }
    return c.levelDb + 20.0 * std::log10 (lobe) + tiltDb (centre);
}

class SpectrumSine : public testing::TestWithParam<SineCase>
{
};

// The 4 / N scaling reads a full-scale sine centred on a bin as 0 dB: the Hann window's mean is 1/2
// and a real sine puts half its amplitude in the positive-frequency bin. Off-centre the lobe costs
// up to 1.4 dB at a bin, and more where a point interpolates between two bins.
TEST_P (SpectrumSine, PointNearestTheToneReadsItsLevelThroughTheHannLobePlusTilt)
{
    const auto& c = GetParam();
    hx::Spectrum spectrum;
    settle (spectrum, ringOf (tone (c.toneHz, c.sampleRate, c.levelDb), 5000), c.sampleRate, 5000);

    // The closed-form lobe is that of an endless window: the real symmetric one sums to (N - 1) / 2,
    // 0.004 dB less at 2048 points; the tone's mirror image at negative frequencies adds under
    // 0.003 dB for these tones.
    const auto i = nearestPoint (spectrum, c.toneHz);
    EXPECT_NEAR (spectrum.pointDb[i], expectedReadingDb (spectrum, c), 0.01)
        << c.name << ": point " << i << " at " << spectrum.pointHz[i] << " Hz";
}

INSTANTIATE_TEST_SUITE_P (
    RatesTonesAndLevels,
    SpectrumSine,
    testing::Values (SineCase { "OneKilohertzAt48k", 48000.0, 1000.0, 0.0 }, // -1.69 dB, worked below
                     SineCase { "OneKilohertzAt44k1", 44100.0, 1000.0, 0.0 },
                     SineCase { "OneKilohertzAt96k", 96000.0, 1000.0, 0.0 },
                     SineCase { "OneKilohertzAt192k", 192000.0, 1000.0, 0.0 },
                     SineCase { "QuietOneKilohertz", 48000.0, 1000.0, -60.0 },
                     SineCase { "FiftyHertzFromTheLargeTransform", 48000.0, 50.0, 0.0 },
                     SineCase { "TwoHundredHertzFromTheLargeTransform", 44100.0, 200.0, -6.0 },
                     // On bin 512 of 2048, inside a point's band wider than a bin: 0 dB plus tilt.
                     SineCase { "TwelveKilohertzOnABin", 48000.0, 12000.0, 0.0 },
                     SineCase { "FiveKilohertzBetweenBins", 44100.0, 5000.0, -20.0 }),
    [] (const auto& testCase) { return std::string (testCase.param.name); });

TEST (Spectrum, FullScaleOneKilohertzAt48kReadsItsWorkedLevel)
{
    // The point nearest 1 kHz is 994.7 Hz. 1 kHz is bin 42.67 of the 2048-point transform, so the
    // point, at 42.44, interpolates bins 42 (Hann lobe 0.67 bins off: -2.57 dB) and 43 (-0.63 dB):
    // -1.66 dB. The tilt adds 4.5 log2 (0.9947) = -0.03 dB: the point reads -1.69 dB.
    hx::Spectrum spectrum;
    settle (spectrum, ringOf (tone (1000.0, 48000.0)), 48000.0);
    const auto i = nearestPoint (spectrum, 1000.0);
    EXPECT_NEAR (spectrum.pointHz[i], 994.7, 0.05);
    EXPECT_NEAR (spectrum.pointDb[i], -1.69, 0.01); // the figures above are rounded to 0.01 dB
}

//==============================================================================
TEST (Spectrum, EachRangeReadsItsOwnTransform)
{
    // The points above 1 kHz read only the newest 2048 samples; those below 300 Hz read the newest
    // 8192, where sound that fills only the newest 2048 sits in the tail of the Hann window.
    constexpr double rate = 48000.0;
    const auto both = [] (double highHz, double lowHz)
    { return [=] (int age) { return tone (highHz, rate) (age) + tone (lowHz, rate) (age); }; };
    const auto recent = [] (std::function<double (int)> signal, int fromAge, int toAge)
    { return [=] (int age) { return age >= fromAge && age < toAge ? signal (age) : 0.0; }; };

    hx::Spectrum steady;
    hx::Spectrum stoppedAWhileAgo;
    hx::Spectrum justStarted;
    settle (steady, ringOf (both (5000.0, 100.0), 777), rate, 777);
    settle (stoppedAWhileAgo, ringOf (recent (both (5000.0, 100.0), 3000, ringSize), 777), rate, 777);
    settle (justStarted, ringOf (recent (both (5000.0, 100.0), 0, 2048), 777), rate, 777);

    const auto high = nearestPoint (steady, 5000.0);
    const auto low = nearestPoint (steady, 100.0);

    // Silence in the newest 2048 samples is exact silence to the small transform.
    EXPECT_NEAR (stoppedAWhileAgo.pointDb[high], floorDb + tiltDb (steady.pointHz[high]), 0.001);
    // The older sound still fills 63 % of the large window, where it weighs most: a few dB down.
    EXPECT_GT (stoppedAWhileAgo.pointDb[low], steady.pointDb[low] - 6.0f);

    EXPECT_NEAR (justStarted.pointDb[high], steady.pointDb[high], 0.01); // the whole small window
    // In the large window's last quarter the Hann weights sum to a tenth of the whole: about -21 dB.
    EXPECT_LT (justStarted.pointDb[low], steady.pointDb[low] - 15.0f);
}

//==============================================================================
struct TickCase
{
    const char* name;
    double dtSeconds;
    int ticks;
};

void PrintTo (const TickCase& c, std::ostream* os)
{
    *os << c.name;
}

class SpectrumRise : public testing::TestWithParam<TickCase>
{
};

TEST_P (SpectrumRise, RisingLevelsFollowA28msTimeConstantWhateverTheTickRate)
{
    // Every case covers 56 ms, two time constants: 1 - e^-2 = 86.5 % of the way from the floor.
    const auto& c = GetParam();
    const auto ring = ringOf (tone (1000.0, 48000.0));
    hx::Spectrum steady;
    hx::Spectrum rising;
    settle (steady, ring, 48000.0);
    for (int tick = 0; tick < c.ticks; ++tick)
        rising.push (ring.data(), ringSize, 0, 48000.0, c.dtSeconds);

    const auto i = nearestPoint (steady, 1000.0);
    const double target = steady.pointDb[i];
    // The level is kept as float between ticks: rounding of a few microdecibels per tick.
    EXPECT_NEAR (rising.pointDb[i], target - (target - floorDb) * std::exp (-2.0), 0.001) << c.name;
}

INSTANTIATE_TEST_SUITE_P (TickRates,
                          SpectrumRise,
                          testing::Values (TickCase { "OneMillisecond", 0.001, 56 },
                                           TickCase { "FourMilliseconds", 0.004, 14 },
                                           TickCase { "SevenMilliseconds", 0.007, 8 },
                                           TickCase { "TwentyEightMilliseconds", 0.028, 2 },
                                           TickCase { "FasterTicksCountAsOneMillisecond", 0.0002, 56 }),
                          [] (const auto& testCase) { return std::string (testCase.param.name); });

class SpectrumFall : public testing::TestWithParam<TickCase>
{
};

TEST_P (SpectrumFall, FallingLevelsDropAt26DbPerSecond)
{
    // Every case covers half a second of fall: 13 dB, well above the silent floor.
    const auto& c = GetParam();
    hx::Spectrum spectrum;
    settle (spectrum, ringOf (tone (1000.0, 48000.0)), 48000.0);
    const auto i = nearestPoint (spectrum, 1000.0);
    const double loud = spectrum.pointDb[i];

    for (int tick = 0; tick < c.ticks; ++tick)
        spectrum.push (silentRing.data(), ringSize, 0, 48000.0, c.dtSeconds);

    EXPECT_NEAR (spectrum.pointDb[i], loud - 13.0, 0.001) << c.name; // float rounding of the level
}

INSTANTIATE_TEST_SUITE_P (TickRates,
                          SpectrumFall,
                          testing::Values (TickCase { "TenMilliseconds", 0.01, 50 },
                                           TickCase { "HundredMilliseconds", 0.1, 5 },
                                           TickCase { "QuarterSecond", 0.25, 2 },
                                           TickCase { "LongerTicksCountAsAQuarterSecond", 1.0, 2 }),
                          [] (const auto& testCase) { return std::string (testCase.param.name); });

//==============================================================================
TEST (Spectrum, SilenceSettlesAtTheFloorPlusTilt)
{
    hx::Spectrum spectrum;
    for (int tick = 0; tick < 10; ++tick)
        spectrum.push (silentRing.data(), ringSize, 0, 48000.0, 0.05);

    // Half a second in: the 20 Hz point (floor -165.4 dB) has fallen 13 dB from the start at -140;
    // the 20 kHz point (floor -120.55 dB) has risen through 18 time constants and is there.
    EXPECT_NEAR (spectrum.pointDb.front(), floorDb - 13.0, 0.001);
    EXPECT_NEAR (spectrum.pointDb.back(), floorDb + tiltDb (20000.0), 0.001);

    for (int tick = 0; tick < 30; ++tick)
        spectrum.push (silentRing.data(), ringSize, 0, 48000.0, 0.05);
    for (size_t i = 0; i < spectrum.pointDb.size(); ++i)
        ASSERT_NEAR (spectrum.pointDb[i], floorDb + tiltDb (spectrum.pointHz[i]), 0.001) << "point " << i;
    EXPECT_NEAR (spectrum.pointDb.front(), -165.40, 0.005);
    EXPECT_NEAR (spectrum.pointDb.back(), -120.55, 0.005);
}

//==============================================================================
TEST (SpectrumInput, ProbeRingReadsTheSameWindowAsItsRawSamples)
{
    // A wrapped ring with bursts, so a window misplaced by the copy would read differently.
    hx::ProbeRing probe;
    const auto signal = [] (int i) { return 0.7 * std::sin (0.05 * i) + 0.2 * std::sin (0.9 * i) * (i % 5000 < 700); };
    for (int i = 0; i < ringSize + 6789; ++i)
        probe.push (static_cast<float> (signal (i)));

    std::vector<float> raw (static_cast<size_t> (ringSize));
    for (int i = 0; i < ringSize; ++i)
        raw[static_cast<size_t> (i)] = probe.sampleAt (i);

    hx::Spectrum fromProbe;
    hx::Spectrum fromRaw;
    fromProbe.push (probe, 48000.0, 0.1);
    fromRaw.push (raw.data(), ringSize, probe.writeIndex(), 48000.0, 0.1);
    EXPECT_EQ (fromProbe.pointDb, fromRaw.pointDb);
}

TEST (SpectrumInput, NonFiniteSamplesReadAsSilence)
{
    auto clean = ringOf (tone (440.0, 48000.0, -12.0));
    auto hostile = clean;
    for (const auto slot : { 16000, 16100, 16383 }) // among the newest 2048: both transforms see them
        clean[static_cast<size_t> (slot)] = 0.0f;
    hostile[16000] = std::numeric_limits<float>::quiet_NaN();
    hostile[16100] = std::numeric_limits<float>::infinity();
    hostile[16383] = -std::numeric_limits<float>::infinity();

    hx::Spectrum fromClean;
    hx::Spectrum fromHostile;
    fromClean.push (clean.data(), ringSize, 0, 48000.0, 0.1);
    fromHostile.push (hostile.data(), ringSize, 0, 48000.0, 0.1);
    EXPECT_EQ (fromHostile.pointDb, fromClean.pointDb);
}

TEST (SpectrumInput, AbsurdlyLoudSamplesDoNotLeaveTheTraceStuck)
{
    // Near the float maximum the transform overflows; the trace must still come down afterwards.
    const auto ring = ringOf ([] (int age) { return age % 2 == 0 ? 3.0e38 : -3.0e38; });
    hx::Spectrum spectrum;
    settle (spectrum, ring, 48000.0);
    for (int pass = 0; pass < 4; ++pass) // 20 s: from the 200 dB ceiling plus tilt takes under 14 s
        settle (spectrum, silentRing, 48000.0);
    for (size_t i = 0; i < spectrum.pointDb.size(); ++i)
        ASSERT_NEAR (spectrum.pointDb[i], floorDb + tiltDb (spectrum.pointHz[i]), 0.001) << "point " << i;
}

TEST (SpectrumInput, MissingRingReadsAsSilence)
{
    hx::Spectrum reference;
    reference.push (silentRing.data(), ringSize, 0, 48000.0, 0.1);

    const auto someRing = ringOf (tone (1000.0, 48000.0));
    hx::Spectrum noRing;
    hx::Spectrum emptyRing;
    noRing.push (nullptr, ringSize, 0, 48000.0, 0.1);
    emptyRing.push (someRing.data(), 0, 0, 48000.0, 0.1);
    EXPECT_EQ (noRing.pointDb, reference.pointDb);
    EXPECT_EQ (emptyRing.pointDb, reference.pointDb);
}

TEST (SpectrumInput, ShortRingFillsTheNewestPartOfTheWindow)
{
    // 1000 samples, not a power of two, with a write index beyond the ring: read modulo its size,
    // as the newest 1000 samples of an otherwise silent full ring.
    constexpr int shortSize = 1000;
    const auto signal = tone (2500.0, 48000.0);
    std::vector<float> shortRing (shortSize);
    constexpr int writeIndex = 2 * shortSize + 321;
    for (int age = 0; age < shortSize; ++age)
        shortRing[static_cast<size_t> ((writeIndex - 1 - age) % shortSize)] = static_cast<float> (signal (age));
    const auto fullRing = ringOf ([&] (int age) { return age < shortSize ? signal (age) : 0.0; });

    hx::Spectrum fromShort;
    hx::Spectrum fromFull;
    fromShort.push (shortRing.data(), shortSize, writeIndex, 48000.0, 0.1);
    fromFull.push (fullRing.data(), ringSize, 0, 48000.0, 0.1);
    EXPECT_EQ (fromShort.pointDb, fromFull.pointDb);
}

class SpectrumRates : public testing::TestWithParam<double>
{
};

TEST_P (SpectrumRates, NonsenseRateReadsAs48k)
{
    const auto ring = ringOf (tone (3000.0, 48000.0));
    hx::Spectrum reference;
    hx::Spectrum spectrum;
    reference.push (ring.data(), ringSize, 0, 48000.0, 0.1);
    spectrum.push (ring.data(), ringSize, 0, GetParam(), 0.1);
    EXPECT_EQ (spectrum.pointDb, reference.pointDb);
}

INSTANTIATE_TEST_SUITE_P (
    BadRates,
    SpectrumRates,
    testing::Values (0.0, -48000.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()));

TEST (SpectrumInput, NonsenseTickCountsAsTheShortestTick)
{
    const auto ring = ringOf (tone (1000.0, 48000.0));
    hx::Spectrum reference;
    reference.push (ring.data(), ringSize, 0, 48000.0, 0.001);
    for (const auto dt : { std::numeric_limits<double>::quiet_NaN(), -1.0, 0.0 })
    {
        hx::Spectrum spectrum;
        spectrum.push (ring.data(), ringSize, 0, 48000.0, dt);
        EXPECT_EQ (spectrum.pointDb, reference.pointDb) << "dt " << dt;
    }
}
} // namespace
