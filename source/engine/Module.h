#pragma once

#include "engine/DelayLine.h"
#include "parameters/ModuleParams.h"

#include <array>

namespace hx
{
/** One station of the rack, processing a block in place at the oversampled rate.

    For now every station passes its audio through, delayed by the module's latency (0 unless set),
    which is what a bypassed station does; the stations' own processing fills this frame.

    Audio thread for the chain's modules; prepare allocates and runs on the message thread. */
class Module
{
public:
    /** rate is the oversampled rate, maxBlock the largest oversampled block. */
    void prepare (double rate, int maxBlock, int channels);

    /** Clears the running state; settings and latency stay. */
    void reset() noexcept;

    void setParams (const ModuleParams& record) noexcept;

    /** In place; at most two channels are processed. */
    void process (float* const* channelData, int numChannels, int numSamples) noexcept;

    /** Sets the delay the module adds, in oversampled samples; its delay lines follow. */
    void setLatency (int samples) noexcept;

    // Read by the chain and, through the processor, by the editor.
    int station = 0;
    ModuleParams params;
    bool initialised = false;
    double rate = 48000.0;
    int channels = 2;
    int latency = 0;
    float grDb = 0.0f;
    bool autoStageOn = false;
    bool stageSettled = false;
    float autoStageDb = 0.0f;

private:
    std::array<DelayLine, 2> dryDelay;
};
} // namespace hx
