#include "Module.h"

#include <algorithm>
#include <cmath>

namespace hx
{
void Module::prepare (double newRate, int /*maxBlock*/, int numChannels)
{
    rate = newRate;
    channels = std::min (numChannels, 2);

    // 10 ms and a little more: room for the longest lookahead a station can ask for.
    const auto delaySize = static_cast<int> (std::ceil (0.01 * rate)) + 17;
    for (auto& line : dryDelay)
    {
        line.setSize (delaySize);
        line.setDelay (latency);
    }
    reset();
}

void Module::reset() noexcept
{
    for (auto& line : dryDelay)
        line.clear();
    grDb = 0.0f;
}

void Module::setParams (const ModuleParams& record) noexcept
{
    params = record;
    autoStageOn = record.autoStage;
    initialised = true;
}

void Module::setLatency (int samples) noexcept
{
    for (auto& line : dryDelay)
        line.setDelay (samples);
    latency = dryDelay[0].getDelay();
}

void Module::process (float* const* channelData, int numChannels, int numSamples) noexcept
{
    if (latency <= 0)
        return;

    for (int channel = 0; channel < std::min (numChannels, 2); ++channel)
    {
        auto& line = dryDelay[static_cast<size_t> (channel)];
        auto* samples = channelData[channel];
        for (int i = 0; i < numSamples; ++i)
            samples[i] = line.step (samples[i]);
    }
}
} // namespace hx
