/*
 * Replaces a file in one step: the text goes to a temporary neighbour, and the rename comes last.
 * When a step after the open fails, the later ones are skipped, except the close, and the
 * temporary file is removed.
 */
#include "cloud/account/PrivateFile.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace PrivateFile
{
bool preparePrivateFolder (const juce::File& folder)
{
    if (! folder.isDirectory() && ! folder.createDirectory())
        return false;
    return ::chmod (folder.getFullPathName().toRawUTF8(), 0700) == 0;
}

bool write (const juce::File& file, const juce::String& text)
{
    const auto folder = file.getParentDirectory();
    if (! preparePrivateFolder (folder))
        return false;

    // Kept in the target's folder because rename cannot cross file systems.
    const auto temp = folder.getChildFile ("." + file.getFileName() + "." + juce::Uuid().toDashedString().substring (0, 8) + ".tmp");
    const int fd = ::open (temp.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;

    const auto* data = text.toRawUTF8();
    auto left = (size_t) text.getNumBytesAsUTF8();
    // The umask can alter the mode given to open; this sets exactly 0600.
    bool ok = ::fchmod (fd, 0600) == 0;
    while (ok && left > 0)
    {
        // A write may take only part: of 100 bytes with 60 taken, 40 stay for the next round.
        const auto n = ::write (fd, data, left);
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        if (ok)
        {
            data += n;
            left -= (size_t) n;
        }
    }
    ok = ok && ::fsync (fd) == 0;
    // The close stands first so that it runs even after a failure.
    ok = (::close (fd) == 0) && ok;
    ok = ok && ::rename (temp.getFullPathName().toRawUTF8(), file.getFullPathName().toRawUTF8()) == 0;
    if (! ok)
        temp.deleteFile();
    return ok;
}
} // namespace PrivateFile
