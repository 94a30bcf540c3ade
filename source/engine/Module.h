#pragma once

#include "engine/DelayLine.h"
#include "engine/EmphasisEq.h"
#include "engine/LookaheadLimiter.h"
#include "engine/Remembered.h"
#include "parameters/ModuleParams.h"

#include <array>
#include <cstdint>
#include <vector>

namespace hx
{
/** One station of the rack, processing a block in place at the oversampled rate: fast and slow
    compressors (0, 1), upward compressor (2), saturation (3), lookahead limiter (4), clipper (5).

    The frame is the same for every station: bypass (which keeps the station's latency), the dry path
    of the station's mix, the station's own processing, the auto stage that measures the level the
    station took or added and gives it back through the smoothed output gain. Every module carries
    the state of every station kind; only its own is used.

    Only the limiter has latency: its lookahead. Audio thread for the chain's modules (the probe
    measurement runs its own on the message thread); prepare allocates, process never does. */
class Module
{
public:
    /** From this mix on the station's dry path is skipped: the output is the processed signal alone. */
    static constexpr double fullyWetMix = 0.999;

    /** rate is the oversampled rate, maxBlock the largest oversampled block. */
    void prepare (double newRate, int maxBlock, int numChannels);

    /** Clears the running state; settings, coefficients and the auto stage's measurement stay. */
    void reset() noexcept;
    /** Forgets the gain the auto stage found on the programme so far, as a new module has none: a new
        pass over other programme (an export) must not start from it. Call reset after it. */
    void forgetAutoStage() noexcept;

    /** Applies a record; recomputes coefficients (cheap), sets the limiter up only when its
        settings changed, and restarts the auto stage when anything changed. */
    void setParams (const ModuleParams& record) noexcept;
    /** The output gain at its target at once, without the approach that keeps a turn of the knob smooth. */
    void settleOutputGain() noexcept;

    /** In place; at most two channels are processed. inputIsFinite: the caller knows every sample to
        be finite (what a bypassed station hands on), so the station need not look for any other.
        True when it left every sample exactly as it came: a bypassed station without latency that
        found nothing to replace. */
    bool process (float* const* channelData, int numChannels, int numSamples, bool inputIsFinite = false) noexcept;

    void processDynamics (float* const* channelData, int numChannels, int numSamples, bool upward) noexcept;
    void processShaper (float* const* channelData, int numChannels, int numSamples) noexcept;
    void processClipper (float* const* channelData, int numChannels, int numSamples) noexcept;
    void processLimiter (float* const* channelData, int numChannels, int numSamples) noexcept;

    /** True when process over `numSamples` of silence leaves the module as it is but for its positions
        and gives silence: every running state at rest, the output gain's approach done. */
    bool restsInSilence (int numChannels, int numSamples) const noexcept;

    /** What process over `numSamples` of silence does to a module that rests in it: its delays and
        the limiter's window a step on. */
    void passSilence (int numChannels, int numSamples) noexcept;

    /** The delay the module adds, in oversampled samples; every delay line of the module follows. */
    void setLatency (int samples) noexcept;

    // settings and readouts (read by the chain and, through the processor, the editor) ----------
    int station = 0;
    ModuleParams params;
    bool initialised = false;
    double rate = 48000.0;
    int channels = 2;
    int latency = 0;
    float grDb = 0.0f;
    bool autoStageOn = false;
    bool stageSettled = false;
    bool stageHasValue = false;
    double stageSumIn = 0.0, stageSumOut = 0.0;
    std::int64_t stageCount = 0;
    float autoStageDb = 0.0f;
    float outGainNow = 1.0f;
    /** The per-block pow and exp of the gains, asked the same while the settings stand. */
    mutable RememberedPowerOfTen outGainTarget, ceilingGain, driveGain, trimGain;
    mutable RememberedExponential outGainApproach;

    // dynamics ----------------------------------------------------------------------------------
    double thresholdDb = -20.0, ratioEff = 4.0, kneeEff = 6.0, blendEff = 0.0;
    double attackCoef = 0.0, releaseCoef = 0.0, slowCoef = 0.0;
    double rmsWindowEff = 10.0, rmsCoef = 0.0;
    std::array<double, 2> meanSquare {};
    double grHold = 0.0, grSlow = 0.0, grSmooth = 0.0;
    double upMaxDbEff = 8.0, upFloorDbEff = -55.0, floorFadeDb = 24.0, parallelGain = 0.0;
    double upRiseCoef = 0.0;
    double upGainDb = 0.0;
    std::array<double, 2> prevGain { 1.0, 1.0 };

    // station-scope emphasis pair and the frame's delays --------------------------------------
    std::array<EmphasisEq, 2> emph;
    std::array<DelayLine, 2> dryDelay;
    std::vector<float> dryScratch; // channels x maxBlock: the delayed dry signal of the current block
    std::size_t scratchStride = 0;

    // saturation and clipper --------------------------------------------------------------------
    float shaperTrimDb = 0.0f;
    double dcCoeff = 0.0;
    std::array<double, 2> prevInput {}, dcOut {};
    std::array<double, 2> adaaPrev {};
    std::array<double, 2> biasEnv {};
    double biasAttack = 0.0, biasRelease = 0.0;
    std::array<double, 2> kernelEnv {};
    double kernelAttack = 0.0, kernelRelease = 0.0;
    double coreCoef = 0.0, coreBoost = 1.0, coreNorm = 1.0;
    std::array<double, 2> coreIn {}, coreOut {};

    // limiter -----------------------------------------------------------------------------------
    LookaheadLimiter limiter;
    std::array<DelayLine, 2> lookDelay;

private:
    /** Designs the station-scope pair of both channels, within the restore budget where the station
        restores its audio (RestoreBudget.h). */
    void designEmphasis (const EqParams& settings) noexcept;
    /** Sets the saturator's and clipper's rate-dependent constants. */
    void prepareShaper() noexcept;
    /** Clears the saturator's and clipper's running state. */
    void resetShaper() noexcept;
    /** Sets the limiter up; force: the lookahead, model or attack shape changed (or the module is
        new). The running state restarts only when the lookahead in samples or the box count change.
        Updates `latency`. */
    void setUpLimiter (bool force) noexcept;
    /** Restores the limiter's running state to unity gain and clears its audio delay. */
    void resetLimiter() noexcept;

    void updateDynamicsCoefficients() noexcept;
    /** One sample of a feedback compressor: hears its input through the previous sample's gain. */
    double feedbackGain (const double* pre, int numChannels) noexcept;
    void runAutoStage (double energyIn, const float* output, int numSamples) noexcept;
    void applyOutputGain (float* const* channelData, int numChannels, int numSamples) noexcept;
    /** The output gain at the end of a block of numSamples, approaching its target from outGainNow. */
    float outputGainAfter (int numSamples) const noexcept;
    bool shaperHoldsSilence (int numChannels) const noexcept;
    bool dynamicsHoldSilence (int numChannels) const noexcept;
};
} // namespace hx
