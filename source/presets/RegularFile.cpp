/*
 * Gives the preset code reads and writes that cannot hang on special files or leave a half-written
 * target. describeError and whyNotRegular turn errno values and stat results into short phrases
 * that become the caller's `reason`. OpenFile owns one POSIX descriptor for the length of a scope.
 * Reading checks the path, opens it without blocking, checks the open descriptor again, then
 * reads. Writing fills a temporary file beside the target, flushes it and checks its size, then
 * renames it over the target.
 */
#include "RegularFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hx
{
namespace
{
    juce::String describeError (int error)
    {
        switch (error)
        {
            case ENOENT: return "no such file";
            case EACCES: return "permission denied";
            case EISDIR: return "it is a folder";
            // Opening a socket, or a FIFO's writing end, fails with this.
            case ENXIO: return "it is not a regular file";
            // Any other errno falls back to the C library's message, lowercased to match the
            // phrases above.
            default: return juce::String (std::strerror (error)).toLowerCase();
        }
    }

    juce::String whyNotRegular (const struct stat& status)
    {
        if (S_ISDIR (status.st_mode))
            return "it is a folder";
        if (! S_ISREG (status.st_mode))
            return "it is not a regular file";
        // An empty string means regular; callers test isNotEmpty() rather than a flag.
        return {};
    }

    /** Closes the descriptor when it goes. */
    struct OpenFile
    {
        // O_CLOEXEC keeps the descriptor from being inherited by a program this process starts.
        // The 0644 mode matters only when O_CREAT makes a new file. On failure the descriptor is
        // negative and errno holds the cause.
        OpenFile (const juce::File& file, int flags)
            : descriptor (::open (file.getFullPathName().toRawUTF8(), flags | O_CLOEXEC, 0644))
        {
        }
        ~OpenFile()
        {
            if (descriptor >= 0)
                ::close (descriptor);
        }
        OpenFile (const OpenFile&) = delete;
        OpenFile& operator= (const OpenFile&) = delete;

        int descriptor;
    };
} // namespace

juce::String whyNotARegularFile (const juce::File& file)
{
    struct stat status {};
    if (::stat (file.getFullPathName().toRawUTF8(), &status) != 0)
        return describeError (errno);
    return whyNotRegular (status);
}

std::optional<juce::MemoryBlock> readRegularFile (const juce::File& file,
                                                  juce::int64 maximumBytes,
                                                  juce::String& reason)
{
    // Checked before opening too: opening a FIFO, even without blocking, is visible to its writer.
    reason = whyNotARegularFile (file);
    if (reason.isNotEmpty())
        return std::nullopt;

    // O_NONBLOCK makes opening a FIFO return at once instead of waiting for a writer.
    const OpenFile opened (file, O_RDONLY | O_NONBLOCK);
    struct stat status {};
    if (opened.descriptor < 0 || ::fstat (opened.descriptor, &status) != 0)
    {
        reason = describeError (errno);
        return std::nullopt;
    }
    // The path may have been replaced since it was looked at: what counts is what was opened.
    reason = whyNotRegular (status);
    if (reason.isNotEmpty())
        return std::nullopt;
    // The size is refused before any memory is reserved. The limit is shown in whole kilobytes by
    // integer division: 65536 reads as 64 KB, 1500 as 1 KB.
    if (status.st_size > maximumBytes)
    {
        reason = "it is larger than " + juce::String (maximumBytes / 1024) + " KB";
        return std::nullopt;
    }

    juce::MemoryBlock contents (static_cast<size_t> (status.st_size));
    size_t filled = 0;
    while (filled < contents.getSize())
    {
        const auto got =
            ::read (opened.descriptor, static_cast<char*> (contents.getData()) + filled, contents.getSize() - filled);
        // A read cut short by a signal is retried. A short positive read simply loops for the
        // rest.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
        {
            reason = describeError (errno);
            return std::nullopt;
        }
        if (got == 0)
            break; // the file shrank while being read: what is there is what it holds
        filled += static_cast<size_t> (got);
    }
    // Trims the block to the bytes actually read, in case the file shrank.
    contents.setSize (filled);
    return contents;
}

bool replaceFileWhole (const juce::File& target, const void* data, size_t numBytes, juce::String& reason)
{
    if (target.isDirectory())
    {
        reason = "it is a folder";
        return false;
    }

    // The temporary file's destructor removes it on every early return, so a failure leaves only
    // the untouched target.
    const juce::TemporaryFile written (target);
    {
        // The inner scope closes the descriptor before the size check and the rename.
        const OpenFile opened (written.getFile(), O_WRONLY | O_CREAT | O_TRUNC);
        if (opened.descriptor < 0)
        {
            reason = describeError (errno);
            return false;
        }

        size_t done = 0;
        while (done < numBytes)
        {
            const auto wrote = ::write (opened.descriptor, static_cast<const char*> (data) + done, numBytes - done);
            if (wrote < 0 && errno == EINTR)
                continue;
            // A write of zero bytes counts as a failure too; otherwise the loop would never end.
            if (wrote <= 0)
            {
                reason = wrote < 0 && errno == EFBIG ? "the file size limit was reached" : describeError (errno);
                return false;
            }
            done += static_cast<size_t> (wrote);
        }
        // Flushing before the rename means the name never points at data still held only in
        // memory.
        if (::fsync (opened.descriptor) != 0)
        {
            reason = describeError (errno);
            return false;
        }
    }

    // Belt and braces: what the file system now holds is what was meant.
    if (written.getFile().getSize() != static_cast<juce::int64> (numBytes))
    {
        reason = "the disk is full";
        return false;
    }
    if (! written.overwriteTargetFileWithTemporary())
    {
        reason = "it could not be replaced";
        return false;
    }
    return true;
}
} // namespace hx
