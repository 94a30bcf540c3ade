#include "Module.h"

#include "FastMath.h"
#include "FastMathLanes.h"
#include "QuadRecursions.h"
#include "VectorKernels.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

// Four-lane vectors pass only between functions forced inline into the AVX2 entry point below, so
// the calling convention GCC warns about (it differs with and without AVX) never comes into play.
// The warning is reported where templates are instantiated, at the end of the file: off for all of it.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace hx
{
namespace
{
    constexpr double ln9 = 2.1972245773362196; // a 10 % to 90 % step response takes the set time
    constexpr double tiny = 1e-30;             // recursive states below this become exact zeros
    // A gain reduction under this many dB gives a gain of exactly 1 (10^(-x/20) rounds to 1 in a
    // double), so the envelopes drop to exact zeros there: a compressor that has let go comes to
    // rest, instead of decaying through the denormals for minutes.
    constexpr double unheardDb = 1e-16;

    double timeCoefficient (double milliseconds, double rate)
    {
        return milliseconds > 0.0 ? std::exp (-ln9 / (milliseconds * 0.001 * rate)) : 0.0;
    }

    double flushed (double x)
    {
        return std::abs (x) < tiny ? 0.0 : x;
    }

    double flushedReduction (double db)
    {
        return std::abs (db) < unheardDb ? 0.0 : db;
    }

    // Per sample in the feedback detectors: within 1e-11 dB of the library's (FastMath.h).
    double amplitudeDb (double x)
    {
        return 20.0 * fastLog10 (std::max (std::abs (x), 1e-12));
    }

    /** Per downward model: knee and blend rules, slow release factor, detector topology. */
    struct CompressorModel
    {
        double kneeScale, minKneeDb, minBlend;
        bool pureBlendPeak;
        double slowFactor;
    };

    constexpr CompressorModel compressorModels[] {
        { 1.0, 0.0, 0.0, false, 0.0 },   // "Clean VCA": feed-forward, as set
        { 2.0, 0.0, 0.6, false, 6.0 },   // "Smooth Bus": wide knee, programme-dependent release
        { 0.25, 0.0, 0.0, true, 0.0 },   // "FET": feedback, sharp, pure peak
        { 1.0, 10.0, 0.4, false, 14.0 }, // "Opto": soft, slow, reduction expanded
        { 1.0, 18.0, 0.5, false, 10.0 }, // "Vari-Mu": feedback, very soft
    };

    constexpr int fetModel = 2;
    constexpr int optoModel = 3;
    constexpr int variMuModel = 4;
    constexpr double fetMinimumAttackMs = 0.02;
    constexpr double feedbackReductionCapDb = 40.0;

    /** One sample of the feedback models' downward envelope (hold and release, slow release,
        attack) from the static curve's reduction; returns the reduction to apply, in dB. Sample by
        sample: each sample's reduction depends on the gain the one before produced. */
    double followDownward (Module& m, double reduction) noexcept
    {
        m.grHold = flushedReduction (std::max (reduction, m.releaseCoef * m.grHold + (1.0 - m.releaseCoef) * reduction));
        auto envelope = m.grHold;
        if (m.slowCoef > 0.0)
        {
            m.grSlow = flushedReduction (m.slowCoef * m.grSlow + (1.0 - m.slowCoef) * m.grHold);
            envelope = std::max (m.grHold, m.grSlow);
        }
        m.grSmooth = flushedReduction (m.attackCoef * m.grSmooth + (1.0 - m.attackCoef) * envelope);
        return m.grSmooth;
    }

    // A block is worked in runs of this many samples, every array of a run on the stack: the emphasis
    // pair's sections, and the detector's steps one after another over the whole run.
    constexpr int emphasisRun = 256;
    using Run = std::array<double, emphasisRun>;

    /** One run of a feed-forward station (every model but the feedback compressors): what the
        detector hears per channel (the pre side's output, or the input), padded with zeros to a
        multiple of four samples, and what the audio path carries, for Inflate. */
    struct FeedForwardRun
    {
        std::array<const double*, 2> detected;
        std::array<const double*, 2> carried;
        int numChannels = 0, length = 0;
        bool upward = false;
        int model = 0;
        double inflateMaxGain = 0.0, inflateThreshold = 1.0;
    };

    /** The gains the run's stations apply, per channel (the same array twice but for Inflate), and
        the block's readings so far. */
    struct FeedForwardResult
    {
        std::array<Run, 2>& gains;
        double& blockReading;
        double& largestInflateGain;
    };

    // The detector's logarithms take two vectors at a time: runs are padded to two of the widest.
    int paddedLength (int numSamples)
    {
        constexpr int widestStep = 8;
        static_assert (emphasisRun % widestStep == 0);
        return (numSamples + widestStep - 1) / widestStep * widestStep;
    }

    /** Levels a downward station cannot tell apart: under where its curve starts to reduce, by a
        margin far wider than the logarithms' error (2e-6 dB), every level gives a reduction of exactly
        0. A run whose every sample and running mean square lies under the bound here (a quiet
        passage) has its logarithms skipped and its levels written as levelDb. Not a number, so that
        no run is quiet, for the stations whose every level counts. */
    struct QuietLevels
    {
        static constexpr double marginDb = 1.0;

        static QuietLevels under (const Module& m) noexcept
        {
            const auto levelDb = m.thresholdDb - std::max (m.kneeEff, 1e-6) / 2.0 - marginDb;
            const auto amplitude = std::pow (10.0, levelDb / 20.0);
            return { levelDb, amplitude, amplitude * amplitude };
        }

        double levelDb = std::numeric_limits<double>::quiet_NaN();
        double amplitude = std::numeric_limits<double>::quiet_NaN();
        double meanSquare = std::numeric_limits<double>::quiet_NaN();
    };

    // The lane forms below are written once for any lane width and forced inline, so that the AVX2
    // entry point below gets every one of them in AVX2. Either width does the very same operations on
    // every sample (the recursions step four samples at a time in both), so the two kernels give the
    // same bits. Where they depart from the sample-by-sample formulas, the bounds are stated.
    template<typename Lanes> struct LaneSteps : QuadRecursions<Lanes>
    {
        using Base = QuadRecursions<Lanes>;
        using Base::flushedBelow;
        using Base::fourthEverywhere;
        using Base::lanesPerVector;
        using Base::largest;
        using Base::lastOfRun;
        using Base::load;
        using Base::loadQuad;
        using Base::magnitude;
        using Base::quadOf;
        using Base::quadParts;
        using typename Base::Bits;
        using Base::smoothed;
        using Base::splat;
        using Base::store;
        using Base::storeQuad;
        using typename Base::Coefficient;
        using typename Base::Quad;

        /** step (i) for the lane groups from 0 on, covering numSamples and the padding. */
        template<typename Step> [[gnu::always_inline]] static void forEachGroup (int numSamples, Step&& step)
        {
            for (int i = 0; i < numSamples; i += lanesPerVector)
                step (i);
        }

        [[gnu::always_inline]] static Lanes amplitudeDb (Lanes x) noexcept
        {
            const auto m = magnitude (x);
            return 20.0 * fastLog10Lanes (m < 1e-12 ? splat (1e-12) : m);
        }

        [[gnu::always_inline]] static Lanes atLeastZero (Lanes x) noexcept { return 0.0 < x ? x : splat (0.0); }

        /** Gain reduction in dB of the feed-forward downward curve, knee and Opto's expansion included.
            (Multiplied by reciprocals worked out once rather than divided per sample: the rounding
            moves the last bits of a double.) */
        [[gnu::always_inline]] static Lanes
            downwardReduction (Lanes level, double thresholdDb, double ratio, double kneeDb, bool opto) noexcept
        {
            const auto over = level - thresholdDb;
            const auto width = std::max (kneeDb, 1e-6);
            const auto slope = 1.0 / ratio;
            const auto kneeCurve = (slope - 1.0) / (2.0 * width);
            const auto inKnee = level + kneeCurve * ((over + width / 2.0) * (over + width / 2.0));
            const auto above = thresholdDb + over * slope;
            const auto out = 2.0 * over < -width ? level : (2.0 * magnitude (over) <= width ? inKnee : above);
            auto reduction = level - out;
            if (opto)
            {
                const auto share = reduction * (1.0 / 12.0);
                reduction *= 1.0 + 0.35 * (share < 1.0 ? share : splat (1.0));
            }
            return reduction;
        }

        /** The upward stations' settings as their curves use them, worked out once per run: read
            from the module inside a loop, they would be read and divided again on every step, as
            the loops' rare calls into the library could change them for all the compiler knows. */
        struct UpwardCurve
        {
            explicit UpwardCurve (const Module& m) noexcept :
                thresholdDb (m.thresholdDb),
                liftPerDb (1.0 - 1.0 / m.ratioEff),
                maxDb (m.upMaxDbEff),
                parallelGain (m.parallelGain),
                floorDb (m.upFloorDbEff),
                fadePerDb (1.0 / std::max (m.floorFadeDb, 1e-6))
            {
            }

            double thresholdDb, liftPerDb, maxDb, parallelGain, floorDb, fadePerDb;
        };

        /** 1 above the floor, fading linearly to 0 below it: keeps the upward stations from lifting
            noise. */
        [[gnu::always_inline]] static Lanes floorWeight (Lanes level, const UpwardCurve& curve) noexcept
        {
            return level < curve.floorDb ? atLeastZero ((level - curve.floorDb) * curve.fadePerDb + 1.0) : splat (1.0);
        }

        /** The powers of ten that turn a run's dB into gains, sign · dB / 20, four samples at a time,
            with the run's look at their range. Taken in the recursions' loop, beside whose chains of
            dependent steps the divisions cost little. */
        struct GainExponents
        {
            Run exponents;
            Bits inRange = splat (0.0) == splat (0.0);

            [[gnu::always_inline]] void take (int i, const Quad& db, double sign) noexcept
            {
                for (int part = 0; part < quadParts; ++part)
                {
                    const auto exponent = sign * db[static_cast<size_t> (part)] / 20.0;
                    inRange &= exponent >= -fastmath::exp10LanesRange && exponent <= fastmath::exp10LanesRange;
                    store (exponents.data() + i + part * lanesPerVector, exponent);
                }
            }

            /** 10^exponent where dB was not zero, exactly 1 where it was (most samples of a quiet
                passage); to single precision (within 2.5e-7 of the gain, 2e-6 dB). A pass of its own:
                taken inside the recursions' loop, the powers made that loop slower than both apart. */
            [[gnu::always_inline]] void gains (int length, double* gains) noexcept
            {
                const auto padded = paddedLength (length);
                std::fill (exponents.begin() + length, exponents.begin() + padded, 0.0);
                // Two loops, so that the common one holds no call into the library.
                if (fastmath::allLanes (inRange))
                    forEachGroup (padded,
                                  [&] (int i)
                                  {
                                      const auto exponent = load (exponents.data() + i);
                                      const auto gain = fastExp10SingleInRangeLanes (exponent);
                                      store (gains + i, exponent != 0.0 ? gain : splat (1.0));
                                  });
                else
                    forEachGroup (padded,
                                  [&] (int i)
                                  {
                                      const auto exponent = load (exponents.data() + i);
                                      const auto gain = fastExp10SingleLanes (exponent);
                                      store (gains + i, exponent != 0.0 ? gain : splat (1.0));
                                  });
            }
        };

        /** A station at rest: its envelope an exact zero and nothing to take up, every gain of the
            run exactly 1 (what the recursions and powers of ten would give, at no cost). */
        [[gnu::always_inline]] static void rest (int padded, const FeedForwardResult& result) noexcept
        {
            result.blockReading = std::max (result.blockReading, 0.0);
            std::fill_n (result.gains[0].data(), padded, 1.0);
        }

        // The detector works a step of two vectors at a time: its logarithms take two at once.
        static constexpr int stepLength = 2 * lanesPerVector;
        using Step = std::array<Lanes, 2>;

        [[gnu::always_inline]] static Lanes atLeast (Lanes x, double floor) noexcept
        {
            return x < floor ? splat (floor) : x;
        }

        /** The step's running mean squares of one channel, from the state carried in, which they
            advance. Not flushed within a run (its coefficient keeps a state from turning denormal
            within one), only the state it leaves. */
        [[gnu::always_inline]] static Step
            meanSquaresOf (const double* x, const Coefficient& coefficient, Quad& state) noexcept
        {
            Step meanSquares;
            auto part = meanSquares.begin();
            for (int i = 0; i < stepLength; i += 4)
            {
                auto squares = loadQuad (x + i);
                for (auto& each : squares)
                    each *= each;
                squares = smoothed (squares, coefficient, state);
                state = fourthEverywhere (squares);
                for (const auto& each : squares)
                    *part++ = each;
            }
            return meanSquares;
        }

        /** scale · log10 of both vectors, each lane in [fastLog10SingleFrom, fastLog10SingleTo] where
            inRange, else whatever it holds: the logarithm's mantissa worked in single precision,
            within 1e-7 of a decade, 2e-6 dB of an amplitude, far under the 1e-4 dB that a level may
            move for speed (FastMath.h). */
        [[gnu::always_inline]] static Step decibels (Step x, double scale, bool inRange) noexcept
        {
            if (inRange)
                fastLog10SingleInRangeLanes (x[0], x[1]);
            else
                fastLog10SingleLanes (x[0], x[1]);
            return { scale * x[0], scale * x[1] };
        }

        /** The step's running mean squares of channel c, the state they leave kept where the run ends. */
        [[gnu::always_inline]] static Step followMeanSquares (Module& m,
                                                              const FeedForwardRun& run,
                                                              int i,
                                                              size_t c,
                                                              const Coefficient& coefficient,
                                                              Quad& state) noexcept
        {
            const auto meanSquares = meanSquaresOf (run.detected[c] + i, coefficient, state);
            if (i <= run.length - 1 && run.length - 1 < i + stepLength)
                m.meanSquare[c] = flushed (sampleOf (meanSquares, run.length - 1 - i));
            return meanSquares;
        }

        /** What the detector hears of one channel in a step: its peaks and its mean squares, each at
            least the floor of its decibels. */
        struct Heard
        {
            Step peaks, meanSquares;
        };

        /** One channel's blend of peak and RMS, in dB: blend · RMS + (1 − blend) · peak, either share
            left out where the blend does not hear it. */
        [[gnu::always_inline]] static Step
            channelLevel (const Heard& heard, double blend, bool peakHeard, bool rmsHeard, bool inRange) noexcept
        {
            if (! rmsHeard)
                return decibels (heard.peaks, 20.0, inRange);
            const auto rmsDb = decibels (heard.meanSquares, 10.0, inRange);
            if (! peakHeard)
                return { blend * rmsDb[0], blend * rmsDb[1] };
            const auto peakDb = decibels (heard.peaks, 20.0, inRange);
            return { blend * rmsDb[0] + (1.0 - blend) * peakDb[0], blend * rmsDb[1] + (1.0 - blend) * peakDb[1] };
        }

        /** Whether every sample of the run, and so every running mean square from the states the run
            starts from (each a weighted mean of earlier squares), lies under the quiet bound. */
        [[gnu::always_inline]] static bool
            isQuiet (const Module& m, const FeedForwardRun& run, const QuietLevels& quiet) noexcept
        {
            if (! (m.meanSquare[0] <= quiet.meanSquare && m.meanSquare[1] <= quiet.meanSquare))
                return false;
            auto quietLanes = splat (0.0) == splat (0.0);
            for (size_t c = 0; c < static_cast<size_t> (run.numChannels); ++c)
                forEachGroup (run.length,
                              [&] (int i) { quietLanes &= magnitude (load (run.detected[c] + i)) <= quiet.amplitude; });
            return fastmath::allLanes (quietLanes);
        }

        /** The detector's level of each sample: the louder channel's blend of peak and RMS, in dB.
            One pass over the run, the mean squares' recursions beside the logarithms. */
        [[gnu::always_inline]] static void
            detectLevels (Module& m, const FeedForwardRun& run, const QuietLevels& quiet, double* levels) noexcept
        {
            const auto padded = paddedLength (run.length);
            const auto channels = static_cast<size_t> (run.numChannels);
            const auto blend = m.blendEff;
            // A pure RMS detector (blend 1, the upward station's default) would only add 0 · peak, a
            // zero, to each level: its peaks are not taken at all.
            const auto peakHeard = ! (blend >= 1.0);
            const auto rmsHeard = blend > 0.0;

            const Coefficient coefficient (m.rmsCoef);
            std::array<Quad, 2> states { quadOf (m.meanSquare[0]), quadOf (m.meanSquare[1]) };
            static_assert (emphasisRun % stepLength == 0);
            if (isQuiet (m, run, quiet))
            {
                // Only the mean squares move on.
                if (rmsHeard)
                    for (int i = 0; i < padded; i += stepLength)
                        for (size_t c = 0; c < channels; ++c)
                            followMeanSquares (m, run, i, c, coefficient, states[c]);
                std::fill_n (levels, padded, quiet.levelDb);
                return;
            }

            std::array<Heard, 2> heard {};
            for (int i = 0; i < padded; i += stepLength)
            {
                auto inRange = splat (0.0) == splat (0.0);
                for (size_t c = 0; c < channels; ++c)
                {
                    auto& channel = heard[c];
                    const auto* x = run.detected[c] + i;
                    if (rmsHeard)
                    {
                        channel.meanSquares = followMeanSquares (m, run, i, c, coefficient, states[c]);
                        for (auto& part : channel.meanSquares)
                        {
                            part = atLeast (magnitude (part), 1e-24);
                            inRange &= part <= fastLog10SingleTo;
                        }
                    }
                    if (peakHeard)
                        for (int part = 0; part < 2; ++part)
                        {
                            auto& peaks = channel.peaks[static_cast<size_t> (part)];
                            peaks = atLeast (magnitude (load (x + part * lanesPerVector)), 1e-12);
                            inRange &= peaks <= fastLog10SingleTo;
                        }
                }
                const auto isInRange = fastmath::allLanes (inRange);

                auto level = Step { splat (-200.0), splat (-200.0) };
                const auto louder = [&] (const Step& candidate)
                {
                    for (size_t part = 0; part < 2; ++part)
                        level[part] = Base::template bound<true> (level[part], candidate[part]);
                };
                if (channels == 2 && isInRange)
                {
                    // Where one channel's peak and mean square are both at least the other's, its
                    // level is (the logarithm never decreases, and neither does the blend): the
                    // other's logarithms are not needed.
                    Heard louderChannel;
                    auto onlyOneNeeded = inRange;
                    for (size_t part = 0; part < 2; ++part)
                    {
                        auto firstLouder = inRange, secondLouder = inRange;
                        if (rmsHeard)
                        {
                            const auto& first = heard[0].meanSquares[part];
                            const auto& second = heard[1].meanSquares[part];
                            firstLouder &= first >= second;
                            secondLouder &= second >= first;
                        }
                        if (peakHeard)
                        {
                            const auto& first = heard[0].peaks[part];
                            const auto& second = heard[1].peaks[part];
                            firstLouder &= first >= second;
                            secondLouder &= second >= first;
                        }
                        onlyOneNeeded &= firstLouder | secondLouder;
                        louderChannel.meanSquares[part] =
                            firstLouder ? heard[0].meanSquares[part] : heard[1].meanSquares[part];
                        louderChannel.peaks[part] = firstLouder ? heard[0].peaks[part] : heard[1].peaks[part];
                    }
                    if (fastmath::allLanes (onlyOneNeeded))
                        louder (channelLevel (louderChannel, blend, peakHeard, rmsHeard, true));
                    else
                        for (size_t c = 0; c < channels; ++c)
                            louder (channelLevel (heard[c], blend, peakHeard, rmsHeard, true));
                }
                else
                    for (size_t c = 0; c < channels; ++c)
                        louder (channelLevel (heard[c], blend, peakHeard, rmsHeard, isInRange));

                store (levels + i, level[0]);
                store (levels + i + lanesPerVector, level[1]);
            }
        }

        [[gnu::always_inline]] static double sampleOf (const Step& step, int index) noexcept
        {
            std::array<double, stepLength> values;
            std::memcpy (values.data(), step.data(), sizeof values);
            return values[static_cast<size_t> (index)];
        }

        /** Inflate: an instantaneous gain per channel and sample, largest for quiet samples, 1 + Q/2
            at the threshold, following what the audio path carries. */
        [[gnu::always_inline]] static void
            inflateGains (Module& m, const FeedForwardRun& run, const double* levels, const FeedForwardResult& result) noexcept
        {
            const auto padded = paddedLength (run.length);
            const UpwardCurve curve (m);
            for (int c = 0; c < run.numChannels; ++c)
            {
                const auto* carried = run.carried[static_cast<size_t> (c)];
                auto& gains = result.gains[static_cast<size_t> (c)];
                forEachGroup (padded,
                              [&] (int i)
                              {
                                  const auto q = floorWeight (load (levels + i), curve) *
                                                 run.inflateMaxGain;
                                  store (gains.data() + i,
                                         1.0 + q / (1.0 + magnitude (load (carried + i)) / run.inflateThreshold));
                              });
                for (int i = 0; i < run.length; ++i)
                    result.largestInflateGain = std::max (result.largestInflateGain, gains[static_cast<size_t> (i)]);
            }
        }

        [[gnu::always_inline]] static void
            downwardGains (Module& m, const FeedForwardRun& run, const double* levels, const FeedForwardResult& result) noexcept
        {
            const auto padded = paddedLength (run.length);
            const auto opto = run.model == optoModel;
            Run envelopeDb;
            auto unreduced = splat (0.0) == splat (0.0);
            forEachGroup (padded,
                          [&] (int i)
                          {
                              const auto reduction =
                                  downwardReduction (load (levels + i), m.thresholdDb, m.ratioEff, m.kneeEff, opto);
                              unreduced &= reduction == 0.0;
                              store (envelopeDb.data() + i, reduction);
                          });
            const auto slowReleases = m.slowCoef > 0.0;
            const auto atRest = m.grHold == 0.0 && m.grSmooth == 0.0 && ! (slowReleases && m.grSlow != 0.0);
            if (atRest && fastmath::allLanes (unreduced))
            {
                rest (padded, result);
                return;
            }

            // The reduction held (release), its slow release, and the attack over them.
            const Coefficient release (m.releaseCoef), slow (m.slowCoef), attack (m.attackCoef);
            auto hold = quadOf (m.grHold), slowHold = quadOf (m.grSlow), smooth = quadOf (m.grSmooth);
            Quad holdLanes {}, slowLanes {}, smoothLanes {};
            Run appliedDb;
            GainExponents exponents;
            for (int i = 0; i < run.length; i += 4)
            {
                holdLanes = flushedBelow (Base::template bounded<true> (loadQuad (envelopeDb.data() + i), release, hold),
                                          unheardDb);
                hold = fourthEverywhere (holdLanes);
                auto envelope = holdLanes;
                if (slowReleases)
                {
                    slowLanes = flushedBelow (smoothed (holdLanes, slow, slowHold), unheardDb);
                    slowHold = fourthEverywhere (slowLanes);
                    envelope = Base::template bound<true> (holdLanes, slowLanes);
                }
                smoothLanes = flushedBelow (smoothed (envelope, attack, smooth), unheardDb);
                smooth = fourthEverywhere (smoothLanes);
                storeQuad (appliedDb.data() + i, smoothLanes);
                exponents.take (i, smoothLanes, -1.0);
            }
            m.grHold = lastOfRun (holdLanes, run.length);
            if (slowReleases)
                m.grSlow = lastOfRun (slowLanes, run.length);
            m.grSmooth = lastOfRun (smoothLanes, run.length);
            result.blockReading = largest (appliedDb.data(), run.length, result.blockReading);
            exponents.gains (run.length, result.gains[0].data());
        }

        [[gnu::always_inline]] static void
            upwardGains (Module& m, const FeedForwardRun& run, const double* levels, const FeedForwardResult& result) noexcept
        {
            const auto padded = paddedLength (run.length);
            const auto lift = run.model == 0;
            const UpwardCurve curve (m);
            Run envelopeDb;
            auto unlifted = splat (0.0) == splat (0.0);
            const auto take = [&] (int i, Lanes level, Lanes boost)
            {
                // Faded out below the floor so that noise is not lifted.
                boost = level < curve.floorDb ? boost * floorWeight (level, curve) : boost;
                unlifted &= boost == 0.0;
                store (envelopeDb.data() + i, boost);
            };
            // A loop per model, so that Lift's holds no call into the library.
            if (lift)
                forEachGroup (padded,
                              [&] (int i)
                              {
                                  const auto level = load (levels + i);
                                  const auto wanted = curve.liftPerDb * (curve.thresholdDb - level);
                                  take (i,
                                        level,
                                        level >= curve.thresholdDb
                                            ? splat (0.0)
                                            : (wanted < curve.maxDb ? wanted : splat (curve.maxDb)));
                              });
            else // "Parallel": a copy held at the threshold, added to the signal
                forEachGroup (padded,
                              [&] (int i)
                              {
                                  const auto level = load (levels + i);
                                  const auto below = curve.thresholdDb - level;
                                  const auto held = fastExp10Lanes ((0.0 < below ? splat (0.0) : below) / 20.0);
                                  take (i, level, amplitudeDb (1.0 + curve.parallelGain * held));
                              });
            if (fastmath::allLanes (unlifted) && m.upGainDb == 0.0)
            {
                rest (padded, result);
                return;
            }

            // The gain rises towards the boost and falls to it at once: the smaller of the boost and
            // the rise.
            const Coefficient rise (m.upRiseCoef);
            auto gainDb = quadOf (m.upGainDb);
            Quad gainLanes {};
            GainExponents exponents;
            for (int i = 0; i < run.length; i += 4)
            {
                gainLanes = Base::template bounded<false> (loadQuad (envelopeDb.data() + i), rise, gainDb);
                gainDb = fourthEverywhere (gainLanes);
                storeQuad (envelopeDb.data() + i, gainLanes);
                exponents.take (i, gainLanes, 1.0);
            }
            m.upGainDb = lastOfRun (gainLanes, run.length);
            result.blockReading = largest (envelopeDb.data(), run.length, result.blockReading);
            exponents.gains (run.length, result.gains[0].data());
        }

        [[gnu::always_inline]] static void gains (Module& m, const FeedForwardRun& run, const FeedForwardResult& result) noexcept
        {
            Run levels;
            detectLevels (m, run, run.upward ? QuietLevels {} : QuietLevels::under (m), levels.data());
            if (run.upward && run.model == 2)
                inflateGains (m, run, levels.data(), result);
            else if (run.upward)
                upwardGains (m, run, levels.data(), result);
            else
                downwardGains (m, run, levels.data(), result);
        }
    };

    void feedForwardGainsSse2 (Module& m, const FeedForwardRun& run, const FeedForwardResult& result) noexcept
    {
        LaneSteps<DoubleLanes2>::gains (m, run, result);
    }

    using FeedForwardGains = void (*) (Module&, const FeedForwardRun&, const FeedForwardResult&) noexcept;

#if defined(__x86_64__) || defined(__i386__)
    [[gnu::target ("avx2")]] void
        feedForwardGainsAvx2 (Module& m, const FeedForwardRun& run, const FeedForwardResult& result) noexcept
    {
        LaneSteps<DoubleLanes4>::gains (m, run, result);
    }

    // The same samples either way, the AVX2 form in about half the time. The CPU is asked
    // explicitly first, as this runs among the static initialisers.
    FeedForwardGains widestFeedForwardGains() noexcept
    {
        __builtin_cpu_init();
        return __builtin_cpu_supports ("avx2") ? feedForwardGainsAvx2 : feedForwardGainsSse2;
    }
#else
    FeedForwardGains widestFeedForwardGains() noexcept
    {
        return feedForwardGainsSse2;
    }
#endif

    // Read once per run on the audio thread; written at start-up and by tests.
    std::atomic<FeedForwardGains> feedForwardGains { widestFeedForwardGains() };
} // namespace

void useVectorKernels (VectorKernels kernels) noexcept
{
    feedForwardGains.store (kernels == VectorKernels::widest ? widestFeedForwardGains() : feedForwardGainsSse2,
                            std::memory_order_relaxed);
}

void Module::updateDynamicsCoefficients() noexcept
{
    thresholdDb = params.threshDb;
    ratioEff = std::max (static_cast<double> (params.ratio), 1.0);
    kneeEff = std::max (static_cast<double> (params.kneeDb), 0.0);
    blendEff = params.peakRmsBlend;
    auto attackMs = static_cast<double> (params.attackMs);
    double slowFactor = 0.0;

    if (station == 0 || station == 1)
    {
        const auto modelIndex = std::clamp (params.model, 0, 4);
        const auto& model = compressorModels[modelIndex];
        kneeEff = std::max (kneeEff * model.kneeScale, model.minKneeDb);
        blendEff = model.pureBlendPeak ? 0.0 : std::max (blendEff, model.minBlend);
        slowFactor = model.slowFactor;
        if (modelIndex == fetModel)
            attackMs = std::max (attackMs, fetMinimumAttackMs);
    }

    blendEff = std::clamp (blendEff, 0.0, 1.0);
    const auto slowMs = slowFactor > 0.0 ? std::min (slowFactor * params.releaseMs, 15000.0) : 0.0;
    attackCoef = timeCoefficient (attackMs, rate);
    releaseCoef = timeCoefficient (params.releaseMs, rate);
    slowCoef = timeCoefficient (slowMs, rate);

    upMaxDbEff = params.upMaxDb;
    upFloorDbEff = params.upFloorDb;
    floorFadeDb = std::max (3.0 * params.upMaxDb, 1.0);
    parallelGain = std::pow (10.0, params.upMaxDb / 20.0) - 1.0;
    upRiseCoef = timeCoefficient (params.releaseMs, rate);

    rmsWindowEff = std::max (static_cast<double> (params.rmsWindowMs), 1.0);
    rmsCoef = std::exp (-1.0 / (rmsWindowEff * 0.001 * rate));
}

double Module::feedbackGain (const double* pre, int numChannels) noexcept
{
    double level = -200.0;
    for (int c = 0; c < numChannels; ++c)
    {
        const auto ch = static_cast<size_t> (c);
        const auto e = pre[c] * prevGain[ch];
        const auto peakDb = amplitudeDb (e);
        auto channelLevel = peakDb;
        if (blendEff > 0.0)
        {
            meanSquare[ch] = flushed ((1.0 - rmsCoef) * e * e + rmsCoef * meanSquare[ch]);
            channelLevel = blendEff * 10.0 * fastLog10 (std::max (meanSquare[ch], 1e-24)) + (1.0 - blendEff) * peakDb;
        }
        level = std::max (level, channelLevel);
    }

    const auto over = level - thresholdDb;
    const auto reduction =
        over > 0.0 ? std::min (feedbackReductionCapDb, std::max (ratioEff - 1.0, 0.0) * over) : 0.0;
    const auto smoothed = followDownward (*this, reduction);
    const auto gain = smoothed != 0.0 ? fastExp10 (-smoothed / 20.0) : 1.0;
    for (int c = 0; c < numChannels; ++c)
        prevGain[static_cast<size_t> (c)] = gain;
    return gain;
}


void Module::processDynamics (float* const* channelData, int numChannels, int numSamples, bool upward) noexcept
{
    const auto stationEq = params.emphOn && params.emphScope == 0;
    const auto detectorEq = stationEq && (params.emphRoute == 1 || params.emphRoute == 2);
    const auto audioEq = stationEq && params.emphRoute == 2;
    const auto model = std::clamp (params.model, 0, 4);
    const auto feedback = ! upward && (model == fetModel || model == variMuModel);
    const auto inflate = upward && model >= 2;

    double blockReading = 0.0;
    double largestInflateGain = 0.0;

    // Per run: what the detector hears (the pre side's output, or the input), what the audio path
    // carries where that differs, and the gain per channel and sample.
    std::array<Run, 2> detected, heard, gains;
    const std::array<double*, 2> detectedData { detected[0].data(), detected[1].data() };
    const std::array<EmphasisEq*, 2> pairs { &emph[0], &emph[1] };
    FeedForwardRun run;
    run.numChannels = numChannels;
    run.upward = upward;
    run.model = upward ? std::min (model, 2) : model;
    // Fixed for the block, so worked out once rather than per sample.
    run.inflateMaxGain = std::pow (10.0, upMaxDbEff / 20.0) - 1.0;
    run.inflateThreshold = std::max (std::pow (10.0, thresholdDb / 20.0), 1e-6);
    const FeedForwardResult result { gains, blockReading, largestInflateGain };

    for (int start = 0; start < numSamples; start += emphasisRun)
    {
        const auto length = std::min (emphasisRun, numSamples - start);
        const auto padded = paddedLength (length);
        run.length = length;

        for (int c = 0; c < numChannels; ++c)
        {
            const auto ch = static_cast<size_t> (c);
            auto& samples = detected[ch];
            std::copy_n (channelData[c] + start, length, samples.begin());
            std::fill (samples.begin() + length, samples.begin() + padded, 0.0);
            run.detected[ch] = run.carried[ch] = samples.data();
            if (detectorEq && inflate && ! audioEq)
            {
                heard[ch] = samples;
                run.carried[ch] = heard[ch].data();
            }
        }
        if (detectorEq)
            EmphasisEq::processPre (pairs.data(), detectedData.data(), numChannels, length);

        if (feedback)
            for (int i = 0; i < length; ++i)
            {
                const auto n = static_cast<size_t> (i);
                const std::array<double, 2> pre { detected[0][n], detected[1][n] };
                gains[0][n] = feedbackGain (pre.data(), numChannels);
                blockReading = std::max (blockReading, grSmooth);
            }
        else
            feedForwardGains.load (std::memory_order_relaxed) (*this, run, result);

        const auto shared = ! inflate;
        if (shared && ! feedback)
            for (int c = 0; c < numChannels; ++c)
                prevGain[static_cast<size_t> (c)] = gains[0][static_cast<size_t> (length - 1)];

        // The station's output: the audio times its gain, or, on the audio path, the pre side's
        // output times its gain through the restore side.
        if (audioEq)
        {
            for (int c = 0; c < numChannels; ++c)
                for (int i = 0; i < length; ++i)
                    detected[static_cast<size_t> (c)][static_cast<size_t> (i)] *=
                        gains[shared ? 0 : static_cast<size_t> (c)][static_cast<size_t> (i)];
            EmphasisEq::processPost (pairs.data(), detectedData.data(), numChannels, length);
        }
        for (int c = 0; c < numChannels; ++c)
        {
            const auto ch = static_cast<size_t> (c);
            const auto& gain = gains[shared ? 0 : ch];
            auto* samples = channelData[c] + start;
            if (audioEq)
            {
                for (int i = 0; i < length; ++i)
                    samples[i] = static_cast<float> (detected[ch][static_cast<size_t> (i)]);
            }
            else
                for (int i = 0; i < length; ++i)
                    samples[i] = static_cast<float> (samples[i] * gain[static_cast<size_t> (i)]);
        }
    }

    grDb = inflate ? static_cast<float> (amplitudeDb (largestInflateGain)) : static_cast<float> (blockReading);
}
} // namespace hx
