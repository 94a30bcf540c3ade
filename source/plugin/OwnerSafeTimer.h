#pragma once

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>
#include <mutex>

namespace hx
{
/** A periodic call on the message thread whose owner may be destroyed on any thread. An LV2 host
    destroys a plug-in on its own thread while JUCE's message thread goes on running timers, and a
    juce::Timer stopped from another thread can still be inside its callback, on an object already
    gone. Here destruction waits for a call under way and no call starts after it; the timer itself
    is stopped and freed on the message thread, where a juce::Timer must be. */
class OwnerSafeTimer
{
public:
    OwnerSafeTimer (std::function<void()> callbackToRun, int timesPerSecond);
    ~OwnerSafeTimer();

private:
    struct Shared
    {
        std::mutex mutex;
        std::function<void()> callback; // empty once the owner is going
    };
    class Ticker;

    std::shared_ptr<Shared> shared;
    std::unique_ptr<Ticker> ticker;

    JUCE_DECLARE_NON_COPYABLE (OwnerSafeTimer)
};
} // namespace hx
