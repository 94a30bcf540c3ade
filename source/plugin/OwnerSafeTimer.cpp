#include "OwnerSafeTimer.h"

namespace hx
{
class OwnerSafeTimer::Ticker : public juce::Timer
{
public:
    explicit Ticker (std::shared_ptr<Shared> sharedState) : shared (std::move (sharedState)) {}

    void timerCallback() override
    {
        const std::lock_guard<std::mutex> lock (shared->mutex);
        if (shared->callback)
            shared->callback();
    }

private:
    std::shared_ptr<Shared> shared;
};

OwnerSafeTimer::OwnerSafeTimer (std::function<void()> callbackToRun, int timesPerSecond) :
    shared (std::make_shared<Shared>()), ticker (std::make_unique<Ticker> (shared))
{
    shared->callback = std::move (callbackToRun);
    ticker->startTimerHz (timesPerSecond);
}

OwnerSafeTimer::~OwnerSafeTimer()
{
    {
        // Waits for a call under way; any call after this finds nothing to run.
        const std::lock_guard<std::mutex> lock (shared->mutex);
        shared->callback = nullptr;
    }

    const auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    if (messageManager == nullptr || messageManager->isThisTheMessageThread())
        return; // the ticker stops here, on the message thread (or with no timers running at all)

    // Elsewhere, the message thread stops and frees it; if the message can no longer be posted, the
    // ticker goes here, with nothing left for a late call to run.
    juce::MessageManager::callAsync ([released = std::shared_ptr<Ticker> (ticker.release())] {});
}
} // namespace hx
