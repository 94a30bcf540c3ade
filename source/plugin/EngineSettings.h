#pragma once

namespace hx
{
/** What the "latency_class" and "os_factor" parameters ask of the engine. */
struct EngineSettings
{
    int latencyClass = 1; // truncated raw value: 0 Live, 1 Normal, 2 Mastering
    int osChoice = 2;     // truncated raw value: 0 "1x" .. 4 "16x"
    int osFactor = 4;     // the factor after the class cap: Live 1x, Normal 4x, Mastering 16x

    bool operator== (const EngineSettings&) const = default;
};

/** Reads the two raw parameter values (choice indices as floats). */
EngineSettings engineSettingsFor (float latencyClassRaw, float osFactorRaw);
} // namespace hx
