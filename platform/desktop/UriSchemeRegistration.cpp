/*
 * Two texts are built in memory, the desktop entry and the updated mimeapps.list, and apply()
 * hands both to replaceFileIfDifferent(). The second is derived from the file's present content,
 * so lines of other programs pass through. Applying the same registration again yields the same
 * texts, and then nothing is written.
 */
#include "platform/desktop/UriSchemeRegistration.h"

#include "core/ResourceUtilities.h"

namespace desktop
{
namespace
{
// Quotes a path for a desktop entry's Exec line.
juce::String quoteExecArgument (const juce::String& path)
{
    // The quotes keep a path with spaces together as one argument. Inside them four characters get
    // a backslash: /opt/a$b becomes "/opt/a\$b".
    juce::String out ("\"");
    for (auto c : path)
    {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            out << '\\';
        out << juce::String::charToString (c);
    }
    return out + "\"";
}

bool isGroupHeader (const juce::String& line) { return line.trim().startsWithChar ('['); }
} // namespace

UriSchemeRegistration UriSchemeRegistration::forCurrentUser (const juce::String& scheme, const juce::String& entryName, const juce::String& applicationName)
{
    UriSchemeRegistration r;
    r.scheme = scheme;
    r.entryName = entryName;
    r.applicationName = applicationName;
    r.executable = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    r.dataHome = ResourceUtilities::getUserDataFolder();
    r.configHome = ResourceUtilities::getUserConfigFolder();
    return r;
}

juce::File UriSchemeRegistration::getDesktopEntryFile() const { return dataHome.getChildFile ("applications").getChildFile (entryName + ".desktop"); }

juce::File UriSchemeRegistration::getMimeAppsFile() const { return configHome.getChildFile ("mimeapps.list"); }

juce::String UriSchemeRegistration::makeDesktopEntry() const
{
    // %u stands outside the quoted path because field codes are not to be used inside a quoted
    // argument.
    juce::String s;
    s << "[Desktop Entry]\n"
      << "Type=Application\n"
      << "Name=" << applicationName << "\n"
      << "Exec=" << quoteExecArgument (executable.getFullPathName()) << " %u\n"
      << "MimeType=x-scheme-handler/" << scheme.toLowerCase() << ";\n"
      << "NoDisplay=true\n"
      << "Terminal=false\n";
    return s;
}

juce::String UriSchemeRegistration::makeMimeApps (const juce::String& existing) const
{
    const auto key = "x-scheme-handler/" + scheme.toLowerCase();
    const auto entryLine = key + "=" + entryName + ".desktop";

    juce::StringArray lines;
    lines.addLines (existing);
    // Trailing blank lines are dropped because the result ends with exactly one line break;
    // otherwise repeated runs could let the file grow.
    while (! lines.isEmpty() && lines[lines.size() - 1].trim().isEmpty())
        lines.remove (lines.size() - 1);

    int group = -1;
    for (int i = 0; i < lines.size(); ++i)
        if (lines[i].trim() == "[Default Applications]")
        {
            group = i;
            break;
        }

    if (group < 0)
    {
        if (! lines.isEmpty())
            lines.add ({});
        lines.add ("[Default Applications]");
        lines.add (entryLine);
    }
    else
    {
        int end = group + 1;
        bool replaced = false;
        // The scan stops at the next group, as the same key may stand in other groups with another
        // meaning. The first match is overwritten and later duplicates are removed; end-- makes up
        // for the line that moves into the removed place, so the loop's ++end does not skip it.
        for (; end < lines.size() && ! isGroupHeader (lines[end]); ++end)
            if (lines[end].upToFirstOccurrenceOf ("=", false, false).trim() == key)
            {
                if (replaced)
                    lines.remove (end--);
                else
                    lines.set (end, entryLine);
                replaced = true;
            }
        if (! replaced)
        {
            // After the group's last non-empty line.
            int at = end;
            // Steps back over blank lines that separate the groups. With the header at 0, "a=b" at
            // 1, a blank at 2 and the next group at 3, at goes from 3 to 2 and the entry lands
            // right after "a=b".
            while (at > group + 1 && lines[at - 1].trim().isEmpty())
                --at;
            lines.insert (at, entryLine);
        }
    }
    return lines.joinIntoString ("\n") + "\n";
}

bool UriSchemeRegistration::apply() const
{
    // Both files are attempted even when the first one fails; the results are combined afterwards.
    const auto entryOk = replaceFileIfDifferent (getDesktopEntryFile(), makeDesktopEntry());
    const auto mimeFile = getMimeAppsFile();
    const auto mimeOk = replaceFileIfDifferent (mimeFile, makeMimeApps (mimeFile.existsAsFile() ? mimeFile.loadFileAsString() : juce::String()));
    return entryOk && mimeOk;
}

bool replaceFileIfDifferent (const juce::File& file, const juce::String& text)
{
    if (file.existsAsFile() && file.loadFileAsString() == text)
        return true;
    if (! file.getParentDirectory().createDirectory())
        return false;
    juce::TemporaryFile temp (file);
    // The explicit "\n" matters: JUCE's default would write CR LF line ends, and the comparison
    // above would then never match. A failure here leaves the target file untouched.
    if (! temp.getFile().replaceWithText (text, false, false, "\n"))
        return false;
    return temp.overwriteTargetFileWithTemporary();
}
} // namespace desktop
