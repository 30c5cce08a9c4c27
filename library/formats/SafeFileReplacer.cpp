#include "library/formats/SafeFileReplacer.h"

#if ! JUCE_WINDOWS
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace orvanta
{
namespace
{
// A link is replaced by writing the file it points at, so that the link
// itself stays a link.
juce::File resolved (const juce::File& file) { return file.isSymbolicLink() ? file.getLinkedTarget() : file; }
} // namespace

SafeFileReplacer::SafeFileReplacer (const juce::File& targetFile)
    : target (resolved (targetFile))
    , temporary (resolved (targetFile))
{
}

SafeFileReplacer::~SafeFileReplacer() = default;

std::unique_ptr<juce::FileOutputStream> SafeFileReplacer::createOutput()
{
    auto stream = std::make_unique<juce::FileOutputStream> (temporary.getFile(), 32768);

    if (stream->failedToOpen())
        return nullptr;

    stream->setPosition (0);
    stream->truncate();
    return stream;
}

bool SafeFileReplacer::commit()
{
    auto tempFile = temporary.getFile();

    if (! tempFile.existsAsFile() || ! target.existsAsFile())
        return false;

#if ! JUCE_WINDOWS
    // The rename must not expose a file whose blocks are not on disk yet.
    auto fd = ::open (tempFile.getFullPathName().toRawUTF8(), O_RDONLY);

    if (fd < 0)
        return false;

    bool synced = ::fsync (fd) == 0;
    ::close (fd);

    if (! synced)
        return false;

    struct stat info
    {
    };

    if (::stat (target.getFullPathName().toRawUTF8(), &info) != 0 || ::chmod (tempFile.getFullPathName().toRawUTF8(), info.st_mode & 07777) != 0)
        return false;
#endif

    return temporary.overwriteTargetFileWithTemporary();
}
} // namespace orvanta
