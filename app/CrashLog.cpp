/*
 * Prepares what a crash entry needs while the process still runs normally, then writes the entry
 * from the crash handler with fixed buffers and file-descriptor calls. install fills logPath,
 * errorTag and utcOffset, which handleCrash only reads. formatHeaderLine goes through the same
 * makeHeader, so equal values give equal text.
 */
#include "app/CrashLog.h"

#include "core/VeskLogger.h"

#include <cstring>
#include <ctime>

#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

namespace CrashLog
{
namespace
{
char logPath[4096] {};
char errorTag[16] {};
long utcOffset = 0;

// Appends text to a fixed buffer without allocating.
struct LineBuffer
{
    // Text past 255 characters is dropped, both in add and in addNumber.
    char text[256] {};
    size_t size = 0;

    void add (const char* s)
    {
        while (*s != 0 && size < sizeof (text) - 1)
            text[size++] = *s++;
    }

    // Digits come out lowest first, so they are collected in digits and copied back to front: 5
    // with minDigits 2 is stored as 5, 0 and added as 05.
    void addNumber (long long value, int minDigits = 1)
    {
        char digits[24];
        int n = 0;
        const bool negative = value < 0;
        auto v = (unsigned long long) (negative ? -value : value);
        do
        {
            digits[n++] = (char) ('0' + (int) (v % 10));
            v /= 10;
        } while (v != 0 && n < 20);
        while (n < minDigits)
            digits[n++] = '0';
        if (negative)
            add ("-");
        while (n > 0 && size < sizeof (text) - 1)
            text[size++] = digits[--n];
    }
};

void prepareTag()
{
    const auto tag = VeskLogger::getLevelTag (VeskLogger::Level::error);
    std::strncpy (errorTag, tag.c_str(), sizeof (errorTag) - 1);
}

LineBuffer makeHeader (int signalNumber, long long seconds, long offset)
{
    const auto local = seconds + offset;
    // C++ remainders take the sign of the left side, so a negative local time is shifted back into
    // the day: -3600 gives 82800, which prints as 23:00:00.
    const auto secondsOfDay = ((local % 86400) + 86400) % 86400;

    LineBuffer line;
    line.add (errorTag);
    line.add (" ");
    line.addNumber (secondsOfDay / 3600);
    line.add (":");
    line.addNumber ((secondsOfDay / 60) % 60, 2);
    line.add (":");
    line.addNumber (secondsOfDay % 60, 2);
    line.add (": VeskApplication::crashHandler:\tFatal signal ");
    line.addNumber (signalNumber);
    line.add (", stack backtrace:\r\n");
    return line;
}

void handleCrash (void* signalAsPointer)
{
    const int fd = ::open (logPath, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return;

    const auto line = makeHeader ((int) (juce::pointer_sized_int) signalAsPointer, (long long) ::time (nullptr), utcOffset);
    [[maybe_unused]] auto written = ::write (fd, line.text, line.size);

    void* frames[64];
    // Deeper stacks are cut at 64 frames.
    const auto count = ::backtrace (frames, 64);
    ::backtrace_symbols_fd (frames, count, fd);
    written = ::write (fd, "\r\n", 2);
    ::close (fd);
}
} // namespace

juce::String formatHeaderLine (int signalNumber, long long secondsSince1970, long utcOffsetSeconds)
{
    prepareTag();
    const auto line = makeHeader (signalNumber, secondsSince1970, utcOffsetSeconds);
    return juce::String::fromUTF8 (line.text, (int) line.size);
}

void install (const juce::File& logFile)
{
    const auto path = logFile.getFullPathName().toStdString();
    std::strncpy (logPath, path.c_str(), sizeof (logPath) - 1);

    prepareTag();

    const auto now = ::time (nullptr);
    struct tm local
    {
    };
    ::localtime_r (&now, &local);
    utcOffset = local.tm_gmtoff;

    // The first call may load the unwinder; do it now, not while crashing.
    void* frames[4];
    ::backtrace (frames, 4);

    // Set last, so that the path, tag and offset are in place before a signal can reach
    // handleCrash.
    juce::SystemStats::setApplicationCrashHandler (handleCrash);
}
} // namespace CrashLog
