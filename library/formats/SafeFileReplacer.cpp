#include "library/formats/SafeFileReplacer.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace formats
{
namespace
{
// A link is replaced by writing the file it points at, so that the link
// itself stays a link.
juce::File resolved (const juce::File& file) { return file.isSymbolicLink() ? file.getLinkedTarget() : file; }

juce::String systemError() { return juce::String (std::strerror (errno)); }

const char* path (const juce::File& file) { return file.getFullPathName().toRawUTF8(); }
} // namespace

SafeFileReplacer::SafeFileReplacer (const juce::File& targetFile)
    : target (resolved (targetFile))
{
}

SafeFileReplacer::~SafeFileReplacer()
{
    if (temporary != juce::File())
        temporary.deleteFile();
}

juce::String SafeFileReplacer::checkTarget() const
{
    struct stat info
    {
    };

    if (::stat (path (target), &info) != 0)
        return "it cannot be found (" + systemError() + ")";

    if (! S_ISREG (info.st_mode))
        return "it is not a regular file";

    // A file nobody may write is marked read-only on purpose: it is not
    // rewritten even by a process that could (the rename needs only the
    // folder's right).
    if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        return "it is read-only";

    if (::access (path (target), W_OK) != 0)
        return "this process may not write it (" + systemError() + ")";

    if (::access (path (target.getParentDirectory()), W_OK | X_OK) != 0)
        return "this process may not write its folder (" + systemError() + ")";

    return {};
}

std::unique_ptr<juce::FileOutputStream> SafeFileReplacer::createOutput()
{
    if (temporary == juce::File())
    {
        juce::Random random;

        for (int attempt = 0; attempt < 16 && temporary == juce::File(); ++attempt)
        {
            auto name = "." + target.getFileName() + "." + juce::String::toHexString (random.nextInt64()) + temporaryExtension;
            auto candidate = target.getSiblingFile (name);
            auto fd = ::open (path (candidate), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);

            if (fd >= 0)
            {
                ::close (fd);
                temporary = candidate;
            }
            else if (errno != EEXIST)
            {
                problem = "the temporary file " + candidate.getFullPathName() + " cannot be created (" + systemError() + ")";
                return nullptr;
            }
        }

        if (temporary == juce::File())
        {
            problem = "no unused temporary file name beside the file";
            return nullptr;
        }
    }

    auto stream = std::make_unique<juce::FileOutputStream> (temporary, 32768);

    if (stream->failedToOpen())
    {
        problem = "the temporary file " + temporary.getFullPathName() + " cannot be opened (" + stream->getStatus().getErrorMessage() + ")";
        return nullptr;
    }

    stream->setPosition (0);
    stream->truncate();
    return stream;
}

bool SafeFileReplacer::commit()
{
    auto fail = [this] (const juce::String& why)
    {
        problem = why;
        return false;
    };

    if (temporary == juce::File() || ! temporary.existsAsFile())
        return fail ("the temporary file is missing");

    struct stat info
    {
    };

    if (::stat (path (target), &info) != 0)
        return fail ("the file is gone (" + systemError() + ")");

    // The rename must not expose a file whose blocks are not on disk yet.
    auto fd = ::open (path (temporary), O_RDONLY | O_CLOEXEC);

    if (fd < 0)
        return fail ("the temporary file cannot be reopened (" + systemError() + ")");

    bool synced = ::fsync (fd) == 0;
    auto syncError = systemError();

    // Owner and group where the process may set them: a user who is not the
    // owner keeps the new file as their own, as any editor would.
    if (::fchown (fd, info.st_uid, info.st_gid) != 0)
        (void) ::fchown (fd, (uid_t) -1, info.st_gid);

    bool permissionsSet = ::fchmod (fd, info.st_mode & 07777) == 0;
    auto chmodError = systemError();
    ::close (fd);

    if (! synced)
        return fail ("the temporary file cannot be synced to disk (" + syncError + ")");

    if (! permissionsSet)
        return fail ("the permissions cannot be copied (" + chmodError + ")");

    if (::rename (path (temporary), path (target)) != 0)
        return fail ("the temporary file cannot be renamed over the file (" + systemError() + ")");

    temporary = juce::File();

    // The rename itself reaches the disk with the folder.
    auto folder = ::open (path (target.getParentDirectory()), O_RDONLY | O_DIRECTORY | O_CLOEXEC);

    if (folder >= 0)
    {
        (void) ::fsync (folder);
        ::close (folder);
    }

    return true;
}
} // namespace formats
