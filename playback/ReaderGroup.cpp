/*
 * Describes a set of open readers as one sound, taking format details from the first reader, and
 * empties the set.
 */
#include "playback/ReaderGroup.h"

int ReaderGroup::getNumChannels() const
{
    if (readers.empty())
        return 0;
    if (readers.size() == 1)
        return readers.front() != nullptr ? (int) readers.front()->numChannels : 0;
    return (int) readers.size();
}

double ReaderGroup::getSampleRate() const { return (! readers.empty() && readers.front() != nullptr) ? readers.front()->sampleRate : 0.0; }

// All the arrays go together because their entries belong to the same files; readers shared with a
// copy of the group stay open.
void ReaderGroup::clear()
{
    filePaths.clear();
    readers.clear();
    buffers.clear();
    channelInfos.clear();
    selectedChannels.clear();
}
