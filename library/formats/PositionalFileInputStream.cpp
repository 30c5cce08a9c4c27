/*
 * Reads a file with POSIX pread on Linux, BSD and macOS, and through a juce::FileInputStream
 * elsewhere. The stream keeps its own position: read() passes it to readAt() and then advances it
 * by the bytes that came back, while a direct call of readAt() leaves it alone.
 * createReaderForFile() opens such a stream for a format that accepts the file's name and hands
 * over its ownership.
 */
#include "library/formats/PositionalFileInputStream.h"

#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
#define ORVANTA_POSITIONAL_READS 1
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#else
#define ORVANTA_POSITIONAL_READS 0
#endif

namespace formats
{
PositionalFileInputStream::PositionalFileInputStream (const juce::File& file)
{
#if ORVANTA_POSITIONAL_READS
    const auto* path = file.getFullPathName().toRawUTF8();
    // O_CLOEXEC keeps the descriptor out of programs this process starts.
    int flags = O_RDONLY | O_CLOEXEC;
#ifdef O_NOATIME
    handle = ::open (path, flags | O_NOATIME);

    // Only the file's owner may leave its access time alone.
    if (handle < 0 && errno == EPERM)
        handle = ::open (path, flags);
#else
    handle = ::open (path, flags);
#endif
#else
    fallback = std::make_unique<juce::FileInputStream> (file);
#endif
}

PositionalFileInputStream::~PositionalFileInputStream()
{
#if ORVANTA_POSITIONAL_READS
    if (handle >= 0)
        ::close (handle);
#endif
}

std::unique_ptr<PositionalFileInputStream> PositionalFileInputStream::open (const juce::File& f)
{
    auto stream = std::make_unique<PositionalFileInputStream> (f);

    if (! stream->openedOk())
        stream.reset();

    return stream;
}

bool PositionalFileInputStream::openedOk() const noexcept
{
#if ORVANTA_POSITIONAL_READS
    return handle >= 0;
#else
    return fallback->openedOk();
#endif
}

int PositionalFileInputStream::readAt (void* dest, juce::int64 at, int numBytes)
{
    if (at < 0 || numBytes <= 0 || ! openedOk())
        return 0;

#if ORVANTA_POSITIONAL_READS
    // One call: a read of a file is short only at its end (a second call
    // would only find that end again).
    for (;;)
    {
        const auto got = ::pread (handle, dest, (size_t) numBytes, (off_t) at);

        if (got >= 0)
            return (int) got;

        // EINTR means a signal came before anything was read, so the same read is repeated. Other
        // errors give 0, which a caller cannot tell from the end of the file.
        if (errno != EINTR)
            return 0;
    }
#else
    // The fallback has a single position, so it is moved for the read and then put back. A
    // negative result of the read becomes 0.
    const auto was = fallback->getPosition();

    if (! fallback->setPosition (at))
        return 0;

    const auto got = juce::jmax (0, fallback->read (dest, numBytes));
    fallback->setPosition (was);
    return got;
#endif
}

juce::int64 PositionalFileInputStream::getTotalLength()
{
#if ORVANTA_POSITIONAL_READS
    // Asked again each time: a file that is still being written grows. A
    // file that did not open has nothing to read.
    if (handle < 0)
        return 0;

    struct stat info;
    return ::fstat (handle, &info) == 0 ? (juce::int64) info.st_size : -1;
#else
    return fallback->getTotalLength();
#endif
}

bool PositionalFileInputStream::isExhausted()
{
    // A length of -1 (fstat failed) counts as exhausted, so that a loop reading to the end stops.
    const auto length = getTotalLength();
    return length < 0 || position >= length;
}

int PositionalFileInputStream::read (void* destBuffer, int maxBytesToRead)
{
    const auto got = readAt (destBuffer, position, maxBytesToRead);
    position += got;
    return got;
}

bool PositionalFileInputStream::setPosition (juce::int64 newPosition)
{
    if (newPosition < 0)
        return false;

    // A position past the end is accepted: in a 100-byte file 500 is stored, read() returns 0 and
    // isExhausted() is true.
    position = newPosition;
    return true;
}

juce::AudioFormatReader* createReaderForFile (juce::AudioFormatManager& manager, const juce::File& file)
{
    for (int i = 0; i < manager.getNumKnownFormats(); ++i)
    {
        auto* format = manager.getKnownFormat (i);

        // Every attempt opens the file anew, since a format that gave no reader was told (by the
        // true) to delete the stream it got.
        if (format->canHandleFile (file))
            if (auto in = PositionalFileInputStream::open (file))
                if (auto* reader = format->createReaderFor (in.release(), true))
                    return reader;
    }

    return nullptr;
}
} // namespace formats
