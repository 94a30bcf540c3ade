#pragma once

#include "ModuleDescs.h"

#include <array>

namespace hx
{
/** "latency_class" choice indices. */
enum class LatencyClass
{
    Live = 0,
    Normal = 1,
    Mastering = 2
};

/** The clipper's model ("clip_model") choice indices. */
enum class ClipMode
{
    Soft = 0,
    Hard = 1,
    Asymmetric = 2,
    Foldback = 3,
    Sine = 4
};

/** One band of a station's emphasis pair. type: 0 Off, 1 Bell, 2 Low Shelf, 3 High Shelf,
    4 High Pass (no restore), 5 Low Pass (no restore), 6 Musical. */
struct EqBandParams
{
    int type = 0;
    float freqHz = 1000.0f;
    float gainDb = 0.0f;
    float q = 0.707f;
    bool on = true;

    bool operator== (const EqBandParams&) const = default;
};

/** A station's emphasis pair: four bands and the musical notch bank. */
struct EqParams
{
    std::array<EqBandParams, 4> bands {};
    bool musicalOn = false;
    int musicalNote = 45;
    float musicalGainDb = -6.0f;
    float musicalQ = 6.0f;
    int musicalPartials = 8;
    float mirror = 1.0f;

    // Field by field, floats with ordinary equality (a NaN never compares equal), so a change of
    // any setting is seen.
    bool operator== (const EqParams&) const = default;
};

/** One station's settings, in the parameters' own units, as the engine receives them each block. */
struct ModuleParams
{
    bool bypass = false;
    float mix = 1.0f; // fraction 0..1
    int model = 0;
    float threshDb = -20.0f;
    float ratio = 4.0f;
    float attackMs = 1.0f;
    float releaseMs = 100.0f;
    float kneeDb = 6.0f;
    float peakRmsBlend = 0.0f; // 0 peak .. 1 RMS
    float rmsWindowMs = 10.0f;
    float upMaxDb = 8.0f;
    float upFloorDb = -55.0f;
    float driveDb = 0.0f;
    float hardness = 0.5f;
    float asymmetry = 0.0f;
    float ceilingDb = -1.0f;
    float lookaheadMs = 1.5f;
    int attackShape = 2; // 1..4
    float outGainDb = 0.0f;
    bool autoStage = false;
    bool emphOn = false;
    int emphRoute = 2; // 0 Off, 1 Detector only, 2 Audio path
    int emphScope = 1; // 0 This station, 1 Whole rack
    EqParams eq {};

    bool operator== (const ModuleParams&) const = default;
};

/** The rack's processing order (station indices by place) and bypass flags (by station index). */
struct ChainConfig
{
    std::array<int, numStations> order { 0, 1, 2, 3, 4, 5 };
    std::array<bool, numStations> bypassed {};

    bool operator== (const ChainConfig&) const = default;
};
} // namespace hx
