#pragma once

#include <juce_core/juce_core.h>

#include <sys/stat.h>

namespace hx::render
{
/** Whether two paths name one file on disk, through links (symbolic or hard) included. */
inline bool isSameFile (const juce::File& a, const juce::File& b)
{
    struct stat first {}, second {};
    return ::stat (a.getFullPathName().toRawUTF8(), &first) == 0 &&
           ::stat (b.getFullPathName().toRawUTF8(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}
} // namespace hx::render
