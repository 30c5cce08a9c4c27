/*
 * Sorts the files of a folder into groups of channel files, which share a base path and differ in
 * a suffix such as L, R or A1. parseChannelFile splits a path into base and suffix, and
 * gatherGroup uses it to pull the files of one base out of a listing. The FolderEntry constructor
 * groups a whole folder this way, findMultimonoSiblings only the partners of one file; both get
 * their groups ordered by channel rank.
 */
#include "scan/VeskScanner.h"

#include <algorithm>

namespace
{
juce::Array<juce::File> listFiles (const juce::File& folder) { return folder.findChildFiles (juce::File::findFiles, false, "*"); }

// The text after the last dot of the path's file name; empty without one.
juce::String extensionOf (const juce::String& path)
{
    const auto dot = path.lastIndexOfChar ('.');
    // A dot before the last slash belongs to a folder: in "/a.L/kick" the "L" is no channel.
    if (dot < 0 || dot < path.lastIndexOfChar ('/'))
        return {};
    return path.substring (dot + 1);
}

juce::String withoutExtension (const juce::String& path)
{
    const auto dot = path.lastIndexOfChar ('.');
    if (dot < 0 || dot < path.lastIndexOfChar ('/'))
        return path;
    return path.substring (0, dot);
}

bool startsWithA (const juce::String& text) { return text.startsWithChar ('A') || text.startsWithChar ('a'); }

void sortByChannel (juce::StringArray& group)
{
    std::sort (group.begin(), group.end(),
               [] (const juce::String& a, const juce::String& b)
               {
        const auto c = VeskScanner::compareChannelFiles (juce::File (a), juce::File (b));
        return c != 0 ? c < 0 : a < b; // equal ranks in a fixed order
    });
}

// Takes the channel files of base out of candidates into group.
void gatherGroup (juce::StringArray& group, juce::Array<juce::File>& candidates, const juce::String& base)
{
    // Backwards, because remove (i) shifts the entries behind i, which have been visited by then.
    for (int i = candidates.size(); --i >= 0;)
    {
        if (VeskScanner::parseChannelFile (candidates.getReference (i), base))
        {
            // The listing of findMultimonoSiblings still holds the file the group was started
            // with, which must not be entered twice.
            group.addIfNotAlreadyThere (candidates.getReference (i).getFullPathName());
            candidates.remove (i);
        }
    }
    sortByChannel (group);
#if JUCE_DEBUG
    for (const auto& member : group)
        DBG (member);
#endif
}
} // namespace

bool VeskScanner::parseChannelFile (const juce::File& file, const juce::String& expectedBase, juce::String* outBase, juce::String* outSuffix)
{
    auto current = file.getFullPathName();
    // The suffix may be the extension itself or stand before it: "/a/kick.L.wav" fails with "wav",
    // then gives base "/a/kick" and suffix "L". The base leaves out the real extension, so
    // "/a/kick.R.aiff" joins the same group.
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        const auto ext = extensionOf (current);
        if (isChannelSuffix (ext))
        {
            const auto base = withoutExtension (current);
            if (expectedBase.isNotEmpty() && base != expectedBase)
                return false;
            if (outBase != nullptr)
                *outBase = base;
            if (outSuffix != nullptr)
                *outSuffix = ext;
            return true;
        }
        current = withoutExtension (current);
    }
    return false;
}

bool VeskScanner::isChannelSuffix (const juce::String& text)
{
    // The number must be above 0, which also keeps the extension "aiff" out: "iff" reads as 0.
    if (startsWithA (text))
        return text.length() >= 2 && text.substring (1).getIntValue() > 0;
    return text == "L" || text == "R" || text == "C" || text == "LFE" || text == "Ls" || text == "Rs";
}

// A1 and L both rank 1, A3 and C both 3; sortByChannel settles such ties by path.
int VeskScanner::getChannelRank (const juce::String& text)
{
    if (startsWithA (text) && text.length() >= 2)
        return text.substring (1).getIntValue();
    static const char* const named[] = { "L", "R", "C", "LFE", "Ls", "Rs" };
    for (int i = 0; i < 6; ++i)
        if (text == named[i])
            return i + 1;
    return notAChannel;
}

int VeskScanner::compareChannelFiles (const juce::File& a, const juce::File& b)
{
    juce::String suffixA, suffixB;
    parseChannelFile (a, {}, nullptr, &suffixA);
    parseChannelFile (b, {}, nullptr, &suffixB);
    const auto rankA = getChannelRank (suffixA);
    const auto rankB = getChannelRank (suffixB);
    return rankA < rankB ? -1 : (rankB < rankA ? 1 : 0);
}

VeskScanner::FolderEntry::FolderEntry (const juce::String& folderPath)
    : path (folderPath)
{
    auto files = listFiles (juce::File (folderPath));
    // Each pass takes at least one file, so the loop ends; a file without a channel suffix becomes
    // a group of its own.
    while (! files.isEmpty())
    {
        const auto f = files.removeAndReturn (files.size() - 1);
        juce::String base;
        juce::StringArray group (f.getFullPathName());
        if (parseChannelFile (f, {}, &base))
            gatherGroup (group, files, base);
        groups.add (group);
    }
#if JUCE_DEBUG
    DBG (juce::String::formatted ("Total Entries: %ld", (long) groups.size()));
    if (! groups.isEmpty())
        DBG (juce::String::formatted ("Multimono files: %ld", (long) groups.getReference (0).size()));
#endif
}

// An empty result means that file is no channel file; one without partners gives a group of one.
juce::StringArray VeskScanner::findMultimonoSiblings (const juce::File& file)
{
    juce::String base;
    if (! parseChannelFile (file, {}, &base))
        return {};
    auto siblings = listFiles (file.getParentDirectory());
    juce::StringArray group (file.getFullPathName());
    gatherGroup (group, siblings, base);
    return group;
}
