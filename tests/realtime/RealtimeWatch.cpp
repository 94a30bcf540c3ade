/*
 * Counts heap allocations and mutex locks made by the calling thread between startWatching and
 * stopWatching, for the real-time tests. It defines the global operator new and delete forms, the
 * C allocation functions and pthread_mutex_lock and trylock, so that calls from C++ and from C
 * reach this code. Every operator new form ends in the malloc or aligned_alloc here, so each
 * allocation is counted once. Each allocation then goes to a glibc internal entry point, while
 * locks go to the next definition found through dlsym. Flag and counters are thread-local, so only
 * the watching thread's own calls are counted.
 */
#include "realtime/RealtimeWatch.h"

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <new>

namespace
{
// Plain thread-locals: reading them allocates nothing and takes no lock.
thread_local bool watching = false;
// Reset by startWatching and returned by stopWatching; each thread has its own.
thread_local int allocationCount = 0;
thread_local int lockCount = 0;

// operator new goes through malloc below, so each allocation is counted once, there.
void* allocate (std::size_t size)
{
    // malloc(0) may return null; asking for at least one byte keeps a zero-size operator new from
    // throwing bad_alloc.
    return std::malloc (size == 0 ? 1 : size);
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    // Rounds size up to a whole number of alignments: size 10 at alignment 16 gives (10 + 15) / 16
    // * 16 = 16.
    const auto align = static_cast<std::size_t> (alignment);
    // aligned_alloc wants a size that is a multiple of the alignment.
    return std::aligned_alloc (align, (size + align - 1) / align * align);
}

void countAllocation() noexcept
{
    if (watching)
        ++allocationCount;
}

template<typename Function> Function nextDefinition (std::atomic<Function>& cache, const char* name)
{
    auto function = cache.load (std::memory_order_acquire);
    if (function == nullptr)
    {
        // RTLD_NEXT finds the next definition after this object, the library's own function;
        // caching keeps dlsym, which can allocate, to first use in the normal case.
        function = reinterpret_cast<Function> (dlsym (RTLD_NEXT, name));
        // Release pairs with the acquire load, so a thread that sees the pointer gets the value
        // stored.
        cache.store (function, std::memory_order_release);
    }
    return function;
}

using MutexFunction = int (*) (pthread_mutex_t*);
std::atomic<MutexFunction> realLock { nullptr }, realTryLock { nullptr };
} // namespace

void* operator new (std::size_t size)
{
    if (auto* memory = allocate (size))
        return memory;
    throw std::bad_alloc();
}

void* operator new[] (std::size_t size)
{
    // Array forms forward to the scalar ones, so a failed allocation throws in one place.
    return operator new (size);
}

void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    return allocate (size);
}

void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    return allocate (size);
}

void* operator new (std::size_t size, std::align_val_t alignment)
{
    if (auto* memory = allocateAligned (size, alignment))
        return memory;
    throw std::bad_alloc();
}

void* operator new[] (std::size_t size, std::align_val_t alignment)
{
    return operator new (size, alignment);
}

void* operator new (std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return allocateAligned (size, alignment);
}

void* operator new[] (std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return allocateAligned (size, alignment);
}

// Freeing is not counted; only the calls that acquire memory are.
void operator delete (void* memory) noexcept
{
    std::free (memory);
}

void operator delete[] (void* memory) noexcept
{
    std::free (memory);
}

void operator delete (void* memory, std::size_t) noexcept
{
    std::free (memory);
}

void operator delete[] (void* memory, std::size_t) noexcept
{
    std::free (memory);
}

void operator delete (void* memory, std::align_val_t) noexcept
{
    std::free (memory);
}

void operator delete[] (void* memory, std::align_val_t) noexcept
{
    std::free (memory);
}

void operator delete (void* memory, std::size_t, std::align_val_t) noexcept
{
    std::free (memory);
}

void operator delete[] (void* memory, std::size_t, std::align_val_t) noexcept
{
    std::free (memory);
}

// JUCE's HeapBlock and AudioBuffer allocate with malloc directly, so the C allocator is watched too.
// glibc's own entry points do the work, which keeps dlsym (itself allocating) out of the way.
extern "C"
{
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);
    void* __libc_memalign (std::size_t, std::size_t);

    // Counts, then hands the request to glibc's internal function, so the memory is still released
    // with free.
    void* malloc (std::size_t size)
    {
        countAllocation();
        return __libc_malloc (size);
    }

    void* calloc (std::size_t count, std::size_t size)
    {
        countAllocation();
        return __libc_calloc (count, size);
    }

    void* realloc (void* memory, std::size_t size)
    {
        countAllocation();
        return __libc_realloc (memory, size);
    }

    void* aligned_alloc (std::size_t alignment, std::size_t size)
    {
        countAllocation();
        // aligned_alloc and memalign both go to __libc_memalign.
        return __libc_memalign (alignment, size);
    }

    void* memalign (std::size_t alignment, std::size_t size)
    {
        countAllocation();
        return __libc_memalign (alignment, size);
    }

    int posix_memalign (void** memory, std::size_t alignment, std::size_t size)
    {
        countAllocation();
        *memory = __libc_memalign (alignment, size);
        // Failure is reported through the return value, ENOMEM, not errno.
        return *memory == nullptr ? ENOMEM : 0;
    }
}

extern "C" int pthread_mutex_lock (pthread_mutex_t* mutex)
{
    if (watching)
        ++lockCount;
    return nextDefinition (realLock, "pthread_mutex_lock") (mutex);
}

extern "C" int pthread_mutex_trylock (pthread_mutex_t* mutex)
{
    // A trylock counts as a lock whether or not it acquires the mutex.
    if (watching)
        ++lockCount;
    return nextDefinition (realTryLock, "pthread_mutex_trylock") (mutex);
}

namespace hx::test
{
void startWatching() noexcept
{
    // Counters are reset before the flag goes on, so a previous window's numbers never carry over.
    allocationCount = 0;
    lockCount = 0;
    watching = true;
}

RealtimeUse stopWatching() noexcept
{
    // Watching ends before the counts are read; a later startWatching resets them.
    watching = false;
    return { allocationCount, lockCount };
}
} // namespace hx::test
