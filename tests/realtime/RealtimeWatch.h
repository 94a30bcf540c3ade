#pragma once

namespace hx::test
{
/** What a stretch of code did on the calling thread that a real-time callback must not do. */
struct RealtimeUse
{
    int allocations = 0;
    int locks = 0;

    RealtimeUse& operator+= (const RealtimeUse& other) noexcept
    {
        allocations += other.allocations;
        locks += other.locks;
        return *this;
    }
};

/** Counting starts for the calling thread only: heap allocations (the test binary that compiles
    RealtimeWatch.cpp replaces the global operator new and delete) and mutex locks (it interposes
    pthread_mutex_lock and pthread_mutex_trylock, through which JUCE's critical sections and
    std::mutex lock). Other threads, the message thread included, stay free to allocate.

    Code loaded at run time (a plug-in bundle) is counted too when the binary exports these symbols
    (ENABLE_EXPORTS). Locks that spin on atomics without the pthread calls are not seen. */
void startWatching() noexcept;

/** Stops counting on the calling thread and returns what was counted since startWatching. */
RealtimeUse stopWatching() noexcept;

/** Runs `work` on the calling thread and returns what it allocated and locked. */
template<typename Work> RealtimeUse realtimeUseOf (Work&& work)
{
    startWatching();
    work();
    return stopWatching();
}
} // namespace hx::test
