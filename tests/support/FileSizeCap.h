#pragma once

#include <csignal>
#include <sys/resource.h>

namespace hx::test
{
/** While it lives, no file of this process grows past a kilobyte: writes past it fail as on a full
    disk (the first one short, the next with an error), instead of ending the process. */
struct FileSizeCap
{
    FileSizeCap()
    {
        getrlimit (RLIMIT_FSIZE, &previous);
        previousSignal = std::signal (SIGXFSZ, SIG_IGN);
        const rlimit capped { 1024, previous.rlim_max };
        setrlimit (RLIMIT_FSIZE, &capped);
    }

    ~FileSizeCap()
    {
        setrlimit (RLIMIT_FSIZE, &previous);
        std::signal (SIGXFSZ, previousSignal);
    }

    rlimit previous {};
    void (*previousSignal) (int) = nullptr;
};
} // namespace hx::test
