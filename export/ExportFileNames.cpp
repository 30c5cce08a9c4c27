/*
 * Reduces an outside text to its last path component and accepts it as a file name only when the
 * result sits directly in the given folder.
 */
#include "export/ExportFileNames.h"

namespace ExportFileNames
{
juce::String safeFileName (const juce::String& name)
{
    const int slash = juce::jmax (name.lastIndexOfChar ('/'), name.lastIndexOfChar ('\\'));
    const auto last = name.substring (slash + 1);
    if (last.isEmpty() || last == "." || last == "..")
        return {};
    for (auto p = last.getCharPointer(); ! p.isEmpty(); ++p)
        if (*p < 0x20 || *p == 0x7f)
            return {};
    return last;
}

juce::File childInside (const juce::File& folder, const juce::String& name)
{
    const auto safe = safeFileName (name);
    if (safe.isEmpty() || folder == juce::File())
        return {};
    // getChildFile reads a name starting with "~" as an absolute path, and safeFileName lets such
    // a name through, so the parent is compared afterwards.
    const auto child = folder.getChildFile (safe);
    if (child.getParentDirectory() != folder || ! child.isAChildOf (folder))
        return {};
    return child;
}

juce::String withoutExtension (const juce::String& name)
{
    const int dot = name.lastIndexOfChar ('.');
    return dot < 0 ? name : name.substring (0, dot);
}
} // namespace ExportFileNames
