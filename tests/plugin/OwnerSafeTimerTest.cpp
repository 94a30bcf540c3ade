#include "plugin/OwnerSafeTimer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
using namespace std::chrono_literals;

// An owner destroyed on another thread, as an LV2 host destroys a plug-in, while the message thread
// is inside the timer's call: the destruction waits for that call to end, and no call comes after.
TEST (OwnerSafeTimer, DestroyedOnAnotherThreadWaitsForTheCallUnderWayAndEndsTheCalls)
{
    std::atomic<bool> inCall { false };
    std::atomic<int> calls { 0 };
    auto timer = std::make_unique<hx::OwnerSafeTimer> (
        [&]
        {
            inCall = true;
            std::this_thread::sleep_for (50ms);
            ++calls;
            inCall = false;
        },
        100);

    std::atomic<bool> callWasOverWhenDestroyed { false }, destroyed { false };
    std::thread host (
        [&]
        {
            while (! inCall)
                std::this_thread::yield();
            timer.reset();
            callWasOverWhenDestroyed = ! inCall;
            destroyed = true;
        });

    auto* messageManager = juce::MessageManager::getInstance();
    for (int turn = 0; turn < 400 && ! destroyed; ++turn)
        messageManager->runDispatchLoopUntil (5);
    host.join();
    ASSERT_TRUE (destroyed);
    EXPECT_TRUE (callWasOverWhenDestroyed);

    const auto callsAtDestruction = calls.load();
    messageManager->runDispatchLoopUntil (100); // the message thread frees the ticker; nothing more runs
    EXPECT_EQ (calls.load(), callsAtDestruction);
}
} // namespace
