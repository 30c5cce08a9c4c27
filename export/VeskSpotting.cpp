/*
 * Hands an audio file to an editing program and works out where that program's project keeps its
 * audio. The target value selects the destination name, the window to look for and the way of
 * delivery: Pro Tools gets an X11 region spot, while Reaper and Premiere get a small file in a
 * spot folder. getTransferPath ties the lookups together, trying the running program's project
 * first and falling back to the configured export path. Failed lookups come back as an empty
 * string, 0 or false.
 */
#include "export/VeskSpotting.h"

#include "core/Options.h"
#include "core/ResourceUtilities.h"
#include "core/VeskConstants.h"
#include "core/VeskLogger.h"
#include "export/RegionSpotterX11.h"

#include <cstring>
#include <iomanip>
#include <locale>
#include <sstream>

namespace
{
void logError (const juce::String& prefix, const juce::String& text) { VeskLogger::getInstance().logError (prefix, text); }

// The text after the last path separator of either family.
juce::String fileNameOf (const juce::String& path)
{
    // A path without any separator gives -1 for both searches, so the substring starts at 0 and
    // the whole text is the name.
    const int slash = juce::jmax (path.lastIndexOfChar ('/'), path.lastIndexOfChar ('\\'));
    return path.substring (slash + 1);
}

juce::String fixedEight (double value)
{
    std::ostringstream out;
    // The classic locale keeps the decimal separator a point whatever the user's language, so 0.25
    // is written as "0.25000000".
    out.imbue (std::locale::classic());
    out << std::fixed << std::setprecision (8) << value;
    return out.str();
}

juce::String contentAsPath (const juce::File& file)
{
    if (! file.existsAsFile())
        return {};
    juce::MemoryBlock data;
    // A read that returns fewer bytes than the file holds is rejected, so a truncated path is not
    // taken for a real one.
    if (! file.loadFileAsData (data) || (juce::int64) data.getSize() != file.getSize())
        return {};
    // A line break that ends the file is not part of the path.
    auto text = data.toString().trimCharactersAtEnd ("\r\n");
    // An empty or relative text counts as no path, since juce::File expects an absolute one.
    if (text.isEmpty() || ! juce::File::isAbsolutePath (text))
        return {};
    return juce::File (text).getFullPathName();
}
} // namespace

juce::String VeskSpotting::getTargetLabel() const
{
    if (target >= 0 && target < Destinations::spotTargetNames.size())
        return Destinations::spotTargetNames[target];
    return {};
}

namespace
{
// Holds references, so whatever it is built from must outlive the call that returns it.
struct TargetTexts
{
    const juce::String& destination;
    const juce::String& windowClass;
    const juce::String& windowTitle;
};

TargetTexts textsFor (int target)
{
    // Static because the returned references are still used after this function ends; a local
    // string would leave them dangling.
    static const juce::String none;
    switch (target)
    {
        case VeskSpotting::proTools:
            return { Destinations::proTools, Destinations::proToolsWindowClass, Destinations::proToolsWindowTitle };
        case VeskSpotting::reaper:
            return { Destinations::reaper, Destinations::reaperWindowClass, Destinations::reaperWindowTitle };
        case VeskSpotting::adobePremiere:
            return { Destinations::adobePremiere, Destinations::premiereWindowClass, Destinations::premiereWindowTitle };
        default:
            return { Destinations::folderOnDisk, none, none };
    }
}
} // namespace

juce::String VeskSpotting::getDestinationName() const { return textsFor (target).destination; }

juce::String VeskSpotting::getWindowClass (int t) { return textsFor (t).windowClass; }

juce::String VeskSpotting::getWindowTitle (int t) { return textsFor (t).windowTitle; }

juce::File VeskSpotting::getReaperSpotFolder() { return ResourceUtilities::getAppDataFolder().getChildFile ("REAPERSpotFiles"); }

juce::File VeskSpotting::getPremiereSpotFolder() { return ResourceUtilities::getAppDataFolder().getChildFile ("PremiereSpotFiles"); }

juce::File VeskSpotting::getReaperProjectPathFile() { return ResourceUtilities::getAppDataFolder().getChildFile ("ReaperProjectPath"); }

juce::File VeskSpotting::getPremiereProjectPathFile() { return ResourceUtilities::getAppDataFolder().getChildFile ("PremiereProjectPath"); }

juce::File VeskSpotting::getAvidFolder() { return ResourceUtilities::getUserConfigFolder().getChildFile ("Avid"); }

void VeskSpotting::clearSpotFolders()
{
    // The folders themselves go as well; writeSpotFile creates them again when needed.
    getReaperSpotFolder().deleteRecursively();
    getPremiereSpotFolder().deleteRecursively();
}

windowmsg::WindowId VeskSpotting::findTargetWindow (int t)
{
    const auto windowClass = getWindowClass (t).toStdString();
    const auto title = getWindowTitle (t);
    // A target without a window class, such as a folder on disk, ends here before any failure is
    // logged.
    if (windowClass.empty())
        return 0;

    const auto failed = [&title] (const char* prefix) { logError (prefix, "could not find window for target: " + title); };

    // By the exact class first, then by a part of the class or the title in
    // any case. X11 has one tree of windows, so the four searches of a
    // desktop with separate top-level and desktop lists come down to these two;
    // each failure is still logged under the search it stands for.
    if (auto window = windowmsg::findWindow (windowClass, {}))
        return window;
    failed ("VeskSpotting::FindWindow:");
    failed ("VeskSpotting::FindWindowEx:");

    if (auto window = windowmsg::findWindowContaining (windowClass, title.toStdString()))
        return window;
    failed ("VeskSpotting::EnumWindows:");
    failed ("VeskSpotting::EnumDesktopWindows:");
    return 0;
}

bool VeskSpotting::bringTargetToFront() { return windowmsg::bringToFront (findTargetWindow (target)); }

// True when the target's window exists and, for Reaper and Premiere, the file naming the project
// path is there too. hasAccess is set to true before any of these checks, so it says nothing about
// their result.
bool VeskSpotting::isTargetAvailable (bool* hasAccess)
{
    if (hasAccess != nullptr)
        *hasAccess = true;
    if (findTargetWindow (target) == 0)
        return false;
    if (target == reaper)
        return getReaperProjectPathFile().existsAsFile();
    if (target == adobePremiere)
        return getPremiereProjectPathFile().existsAsFile();
    return true;
}

// Works in three steps: the edit window's title gives the project name, the main window's title
// names a folder under the Avid folder, and the recent files list in there is searched for a
// session of that name. If any step finds nothing the result is empty.
juce::String VeskSpotting::getProToolsSessionPath()
{
    const auto avid = getAvidFolder();
    if (! avid.isDirectory())
        return {};

    const auto main = windowmsg::findWindow (Destinations::proToolsWindowClass.toStdString(), {});
    if (main == 0)
        return {};

    const std::string editClass = "DigiMDIWndClass";
    juce::String project;
    for (const auto& child : windowmsg::listWindows (main))
    {
        // Some windows carry only an instance name, which then stands in for the class.
        const auto& cls = child.className.empty() ? child.instanceName : child.className;
        // The class only has to begin with the expected text. The prefix "Edit: " is 6 bytes, so
        // at least 7 are needed for a project name to remain: "Edit: Reel 1" gives "Reel 1".
        if (cls.compare (0, editClass.size(), editClass) == 0 && child.title.size() >= 7 && child.title.compare (0, 6, "Edit: ") == 0)
        {
            project = juce::String::fromUTF8 (child.title.substr (6).c_str());
            break;
        }
    }
    if (project.isEmpty())
    {
        logError ("VeskSpotting::getProToolsSessionPath:", "Couldn't find Pro Tools project name.");
        return {};
    }

    auto title = windowmsg::getWindowTitle (main);
    // The title becomes a folder name below, so its length is limited to 260 bytes.
    if (title.size() > 260)
        title.resize (260);
    if (title.empty())
        return {};
    const auto folder = avid.getChildFile (juce::String::fromUTF8 (title.c_str()));
    if (! folder.isDirectory())
        return {};

    const auto list = folder.getChildFile ("Recent Files");
    if (! list.existsAsFile())
        return {};
    juce::FileInputStream in (list);
    if (! in.openedOk())
        return {};

    while (! in.isExhausted())
    {
        const auto line = in.readNextLine();
        const auto name = fileNameOf (line);
        const int dot = name.lastIndexOfChar ('.');
        // The extension is taken from the last dot of the file name, not of the whole path, so
        // dots in folder names do not matter. The comparison below is case-sensitive.
        if (dot < 0)
            continue;
        const auto extension = name.substring (dot);
        if (extension != ".ptx" && extension != ".ptxl")
            continue;
        // The window may show the project with or without its extension, so "Reel 1.ptx" matches
        // both "Reel 1" and "Reel 1.ptx". The first match in the list wins and its line is
        // returned as written; getAutoSessionPath checks that it is an existing absolute path.
        if (name.substring (0, dot) == project || name == project)
            return line;
    }
    return {};
}

juce::String VeskSpotting::getAutoSessionPath()
{
    switch (target)
    {
        case proTools:
        {
            const auto session = getProToolsSessionPath();
            // The audio folder is a sibling of the session file: /work/Reel/Reel.ptx gives
            // /work/Reel/Audio Files. Whether that folder exists is checked by getTransferPath.
            if (session.isNotEmpty() && juce::File::isAbsolutePath (session) && juce::File (session).exists())
                return juce::File (session).getSiblingFile ("Audio Files").getFullPathName();
            return {};
        }
        case reaper:
            return contentAsPath (getReaperProjectPathFile());
        case adobePremiere:
            return contentAsPath (getPremiereProjectPathFile());
        default:
            return {};
    }
}

juce::String VeskSpotting::getTransferPath()
{
    const auto name = getDestinationName();
    // The automatic search applies only to a program target whose option is on. Without it the
    // export path is returned directly and no error is logged.
    if (name != Destinations::folderOnDisk && Options::getAutoFindPath (name))
    {
        bool access = false;
        if (isTargetAvailable (&access) && access)
        {
            const auto automatic = getAutoSessionPath();
            // A project path file can name a folder that has since been moved or deleted, so the
            // path must exist before it is used.
            if (automatic.isNotEmpty() && juce::File (automatic).exists())
                return automatic;
        }
        logError ("VeskSpotting::getTransferPath:", "Unable to find auto session path for target: " + getWindowTitle (target));
    }
    return Options::getExportPath (name).getFullPathName();
}

bool VeskSpotting::writeSpotFile (const juce::File& folder, const juce::MemoryBlock& content)
{
    if (! folder.isDirectory() && folder.createDirectory().failed())
    {
        logError ("VeskSpotting::spotToTarget:", "Couldn't create " + folder.getFullPathName());
        return false;
    }
    // An unused name is chosen so that a spot file still waiting in the folder is not overwritten:
    // "spot" first, then "spot(2)".
    const auto file = folder.getNonexistentChildFile ("spot", {}, true);
    // replaceWithData fills a temporary file and then moves it to the final name, so a program
    // watching for that name does not find half the content.
    if (! file.replaceWithData (content.getData(), content.getSize()))
    {
        logError ("VeskSpotting::spotToTarget:", "Couldn't write " + file.getFullPathName());
        return false;
    }
    return true;
}

bool VeskSpotting::spotToTarget (const std::string& source, const std::string& name, juce::int64 length, juce::int64 start, juce::int64 end)
{
    auto& log = VeskLogger::getInstance();
    const juce::String prefix ("VeskSpotting::spotToTarget:");
    log.logDebug (prefix, "Spotting File with Info: ");
    log.logDebug ("...Source File:", juce::String::fromUTF8 (source.c_str()));
    log.logDebug ("...Dest Name:", juce::String::fromUTF8 (name.c_str()));
    log.logDebug ("...StartSample:", juce::String (start));
    log.logDebug ("...EndSample:", juce::String (end));
    log.logDebug ("...Track Offset:", "0");
    log.logDebug ("...Cursor Post Offset:", "0");
    log.logDebug ("...Out num Samples:", juce::String (length));

    if (target == proTools)
    {
        // Pro Tools receives the positions as sample numbers, whereas the other two targets get
        // them as fractions of the length. A result of 0 from spotRegion means success.
        RegionSpotterX11 spotter (source.c_str(), (std::int32_t) start, (std::int32_t) end);
        return spotter.spotRegion (0, 0, 1, name) == 0;
    }

    if (target != reaper && target != adobePremiere)
        return false;

    // The length is the divisor of both fractions below, so zero and negative values are refused.
    if (length <= 0)
    {
        logError (prefix, "Refusing to spot a file of length " + juce::String (length));
        return false;
    }
    // Example: start 24000 and end 72000 in a file of 96000 samples give 0.25 and 0.75. A negative
    // start is treated as the beginning; the end is not limited here.
    const double startFraction = start > 0 ? (double) start / (double) length : 0.0;
    const double endFraction = (double) end / (double) length;

    juce::MemoryBlock content;
    if (target == reaper)
    {
        // The content is the path's bytes, one zero byte to end it, then the start and end
        // fractions at 8 bytes each, so a path of 20 bytes makes 37 in all. The order and sizes
        // are the format and must not change.
        content.append (source.data(), source.size());
        const char zero = 0;
        content.append (&zero, 1);
        for (const double value : { startFraction, endFraction })
        {
            // IEEE 754 doubles, little-endian.
            juce::uint64 bits = 0;
            // memcpy takes the double's bit pattern without breaking the aliasing rules; the swap
            // then fixes the byte order on big-endian machines.
            std::memcpy (&bits, &value, sizeof (bits));
            bits = juce::ByteOrder::swapIfBigEndian (bits);
            content.append (&bits, sizeof (bits));
        }
        return writeSpotFile (getReaperSpotFolder(), content);
    }

    // The Premiere Pro spot file is read line by line: a path with a line
    // break of its own would shift every value after it.
    if (source.find_first_of ("\r\n") != std::string::npos)
    {
        logError (prefix,
                  "Refusing to spot a path that holds a line break: " + juce::String::fromUTF8 (source.c_str()).replace ("\r", "\\r").replace ("\n", "\\n"));
        return false;
    }
    // Four lines, each ended by a carriage return and line feed: the path, the start fraction, the
    // end fraction, and "1" or "0" for the bin-only option. For the example above the middle lines
    // are 0.25000000 and 0.75000000.
    const juce::String lines = juce::String::fromUTF8 (source.c_str()) + "\r\n" + fixedEight (startFraction) + "\r\n" + fixedEight (endFraction) + "\r\n"
                               + (Options::getSendToBinOnly (ExportDestination::adobePremiere) ? "1" : "0") + "\r\n";
    const auto utf8 = lines.toStdString();
    content.append (utf8.data(), utf8.size());
    return writeSpotFile (getPremiereSpotFolder(), content);
}
