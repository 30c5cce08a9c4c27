/*
 * Moves a file or folder into the user's home trash by renaming it, after writing a small text
 * record of where it came from. moveToTrash makes sure the folders exist and then looks for a free
 * name: the record is created first and thereby claims the name, and the item follows. When the
 * rename fails, the record is removed again, so that it does not describe an item that never
 * arrived.
 */
#include "core/Trash.h"

#include "core/ResourceUtilities.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Percent-encodes a path as the trash info's "Path" key wants it: every byte
// outside the unreserved characters, except "/", becomes %XX.
juce::String encodePath (const juce::String& path)
{
    juce::String result;
    // The walk goes over UTF-8 bytes, not characters, so "/a é" gives "/a%20%C3%A9".
    for (auto* p = path.toRawUTF8(); *p != 0; ++p)
    {
        // Unsigned, so that byte 0xC3 counts as 195; as a negative int it would print as eight hex
        // digits.
        const auto c = (unsigned char) *p;
        if (juce::CharacterFunctions::isLetterOrDigit ((char) c) && c < 0x80)
            result << (char) c;
        else if (c == '/' || c == '-' || c == '_' || c == '.' || c == '~')
            result << (char) c;
        else
            result << "%" << juce::String::toHexString ((int) c).paddedLeft ('0', 2).toUpperCase();
    }
    return result;
}

bool ensurePrivateFolder (const juce::File& folder)
{
    // A folder that already exists keeps its permissions; only one created here is narrowed to its
    // owner.
    if (folder.isDirectory())
        return true;
    if (! folder.createDirectory())
        return false;
    ::chmod (folder.getFullPathName().toRawUTF8(), 0700);
    return true;
}

// Creates the info file only when no file of that name exists, so that two
// trashings never claim the same name.
bool createExclusively (const juce::File& file, const juce::String& content)
{
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0)
        return false;

    const auto* data = content.toRawUTF8();
    const auto size = std::strlen (data);
    const bool written = ::write (fd, data, size) == (ssize_t) size;
    ::close (fd);

    // An incomplete record must not stay behind, or it would keep the name taken.
    if (! written)
        file.deleteFile();
    return written;
}
} // namespace

juce::File Trash::getHomeTrashFolder() { return ResourceUtilities::getUserDataFolder().getChildFile ("Trash"); }

juce::String Trash::makeTrashInfo (const juce::File& item, const juce::Time& deletionTime)
{
    return "[Trash Info]\nPath=" + encodePath (item.getFullPathName()) + "\nDeletionDate=" + deletionTime.formatted ("%Y-%m-%dT%H:%M:%S") + "\n";
}

bool Trash::moveToTrash (const juce::File& item)
{
    if (! item.exists())
        return true;

    const auto trash = getHomeTrashFolder();
    const auto files = trash.getChildFile ("files");
    const auto info = trash.getChildFile ("info");
    if (! ensurePrivateFolder (trash) || ! ensurePrivateFolder (files) || ! ensurePrivateFolder (info))
        return false;

    const auto baseName = item.getFileName();
    for (int attempt = 1; attempt < 10000; ++attempt)
    {
        // For "a.txt" the names tried are "a.txt", "a.txt.2", "a.txt.3" and so on up to
        // "a.txt.9999".
        const auto name = attempt == 1 ? baseName : baseName + "." + juce::String (attempt);
        const auto target = files.getChildFile (name);
        const auto infoFile = info.getChildFile (name + ".trashinfo");

        if (target.exists() || ! createExclusively (infoFile, makeTrashInfo (item, juce::Time::getCurrentTime())))
            continue;

        // Checked again now that the name is claimed: rename would silently replace a file that
        // appeared at the target since the first check.
        if (target.exists())
        {
            infoFile.deleteFile();
            continue;
        }

        // A rename only: an item on another file system is refused rather
        // than copied and deleted.
        if (std::rename (item.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0)
            return true;

        infoFile.deleteFile();
        return false;
    }

    return false;
}
