/*
 * Keeps the program's help texts as constant strings and hands them out by number. The long texts
 * are named constants, so that the table below them stays short enough to read, and getHelpText
 * checks the id before it turns the table entry into a juce::String. The order of the table is the
 * contract with callers: an id is simply a position, so a text inserted in the middle shifts every
 * id after it.
 */
#include "ui/look/Tooltip.h"

namespace
{
// The compiler joins the adjacent literals into one string without adding anything between them.
// Each piece that breaks off inside a sentence therefore has to end in its own space: without the
// one after "If you", the text would read "If youexperience". The bar after the first question
// ends the title, and the single line break puts the note on a line of its own within the body.
const char* const audioSettingsText = "How does it work?|Select the audio output device to use for Orvanta sound effect playback monitoring.  If you "
                                      "experience audio dropouts (pops, clicks) or Orvanta becomes unresponsive, try increasing the 'Audio Buffer Size' "
                                      "and/or selecting a different output device.\n"
                                      "Note: Enabling the 'Follow System Output Device' option will disable all manual audio device options, and instead "
                                      "Orvanta will automatically switch to the current default output device assigned by the operating system.  In some "
                                      "cases this can conflict with other audio software using the same option/device and should be disabled (unchecked) "
                                      "in this case.";

// The two line breaks after the bar belong to the body, not to the title. Each option's paragraph
// ends in a blank line, the last one included. The option names are plain text that nothing here
// ties to the actual controls, so a renamed control needs its name changed here as well.
const char* const searchSettingsText = "How does it work?|\n\n"
                                       "Use Thesaurus: If enabled, a thesaurus is used on your search terms to expand your search results. For example, "
                                       "search term \"whoosh\" will also include thesaurus entries like \"woosh\", \"swish\", and \"swoosh\".\n\n"
                                       "Translate Searches: Translates the words you type into the search bar(Source language) to find search results in "
                                       "the Target language.At this time, this preference will only work for cloud results, not for local files.\n\n"
                                       "Use Ranked Results: If enabled, the database will pre-sort the results by filtering those containing multiple "
                                       "matches and in indexed fields to the top of the list.  Note: Currently, the database only scores results using "
                                       "exact match terms.\n\n"
                                       "Search Term Highlights: In the search results windows, enables highlighting matching search term text and/or text "
                                       "background for better visibility/accessibility.\n\n";

// Here the blank line stands at the start of each paragraph's literal instead of at its end, so a
// paragraph can be taken out or moved together with its own spacing. Despite the constant's name,
// the last paragraph describes an import option.
const char* const exportSettingsText = "How does it work?|"
                                       "\n\nFocus DAW Window after export: Enables or disables focusing the target DAW after a sound has been "
                                       "exported/spotted to the target.  Disabling this can help keep Orvanta in the foreground, and prevent the target DAW "
                                       "from stealing focus when performing multiple export operations."
                                       "\n\nFocus file/folder after export: Enables or disables focusing the macOS Finder or Windows Explorer window after "
                                       "a sound has been exported/spotted to the target file/folder.  Disabling this can help keep Orvanta in the "
                                       "foreground, and prevent the target folder from stealing focus while performing multiple export operations."
                                       "\n\nImport Folder Structure: Automatically creates user collections for each sub folder found during an import, "
                                       "maintaining the folder hierarchy.\n";

// The body has no line breaks, so it is one paragraph and any wrapping is left to the code that
// draws it. The text states a many-to-one rule: a missing source directory has one mapping at
// most, while several source directories may share the same destination. It also describes the
// columns and the check-mark in words, so it has to follow changes to them.
const char* const remapperSettingsText = "How does it work?|In the left (Current Path) column, enter the original directory where the missing audio file(s) "
                                         "no longer exist.  Then, in the right (Mapped To) column, select the existing directory where the missing audio "
                                         "files can be found.  The check-mark for the row will turn green when a valid path is entered in 'Mapped To'. Click "
                                         "the check-mark next to the new path to create a new mapping for that path, and Orvanta will automatically load any "
                                         "missing files from the new location instead.  Note: that there can be only one map (or alias) per missing source "
                                         "directory.  However, multiple source directories can point to the same map (alias).";

// The longest text, built from paragraphs that each open with a blank line. The sentence about the
// three rendering engines follows a single line break, which keeps it attached to the paragraph on
// graphics rendering. In the list after it, tabs separate the bullet, the engine, its platforms
// and, for two of the three, the default note; how wide those gaps become depends on the code that
// draws the text.
const char* const advancedSettingsText = "How does it work?|Advanced Options:"
                                         "\n\nOffline Mode: Allows Orvanta to run in 'offline mode' for systems with restricted internet connections.  Note: "
                                         "that cloud based collections cannot be accessed, and certain sharing and permissions options may be unavailable "
                                         "while in 'offline-mode'."
                                         "\n\nRepair Database: Attempts to find orphaned or missing collections, and either adopts or abandons them "
                                         "accordingly.  This operation can potentially reunite child Collections with their parents after being separated "
                                         "so that they appear again in the Collection tree.  Warning!  This operation creates a backup of the database in "
                                         "case the operation fails.  Generally, this operation should only be invoked at the direction of QFN/Orvanta "
                                         "support personnel."
                                         "\n\nReset All Colour Tags: Resets and removes any custom colour tag assigned to a specific sound UID.  Note:  Tags "
                                         "are currently stored in the local database only and are not synced with the cloud.  This operation will reset "
                                         "Tags across all users of this system."
                                         "\n\nAuto-Hide Target Column when no Target Collection is Active: Determines the behaviour of the Target column in "
                                         "the Results List when a Collection is Targeted.  When deselected, the Target column will remain visible always "
                                         "unless explicitly hidden via the Results Header."
                                         "\n\nDefault Log Level: determines how much debug information is collected while Orvanta is running.  Warning!!! "
                                         "This can adversely affect performance!  If you are experiencing any issues with Orvanta, increasing the log level "
                                         "(e.g. Verbose) can help provide additional information to the dev team for analysis.  Or, if Orvanta is running "
                                         "smoothly, decreasing the level (e.g. Errors) may provide a small performance boost.  Generally, this option should "
                                         "be left at the default level unless otherwise instructed by the Orvanta dev team."
                                         "\n\nLog Categories: Provides option to toggle on/off logging for various application functional categories, such "
                                         "as; Database, Startup, ApiClient, etc. to provide focused real-time logging when debugging specific aspects of the "
                                         "application.  Category is the lowest level of logging and will always be logged as long as the category option is "
                                         "enabled, and can be isolated further by setting the debug level to 'Category'.  Typically, the category options "
                                         "should remain disabled unless QFN support personel request category specific logs provided."
                                         "\n\nGraphics Rendering: CoreGraphics / OpenGL hardware rendering can significantly improve performance on systems "
                                         "with newer GPUs by offloading certain graphics drawing to the GPU and freeing up more CPU cycles for other "
                                         "application processes.  If the application is sluggish while using CoreGraphics / OpenGL rendering, using the "
                                         "Software Renderer can provide a more stable / consistent experience, especially on older systems.\n"
                                         "There are three rendering engines available for Windows and Macintosh:\n"
                                         "  *\tSoftware Renderer:\t(Windows and Macintosh)\n"
                                         "  *\tCoreGraphics:\t(Macintosh Only)\t-Default on Macintosh\n"
                                         "  *\tOpenGL Hardware:\t(Windows and Macintosh)\t-Default on Windows"
                                         "\n";

// The position is the id: 0 gives "Lock Filter", 15 the collection target text, 16 the audio
// settings and 21 the advanced settings. The commas matter, because two literals without one
// between them merge into a single entry, as the two lines of entry 15 do on purpose. The array's
// size is fixed by numHelpTexts, so one text too many does not compile, but one too few does and
// leaves a null pointer at the end. Raise numHelpTexts together with each new text.
const char* const helpTexts[Tooltip::numHelpTexts] = {
    "Lock Filter",
    "Search Box",
    "Database Selector",
    "View Presets",
    "Randomizer",
    "Show Browser",
    "Show Inspector",
    "Play",
    "Loop",
    "Reverse",
    "Speed",
    "Gain",
    "Channel Selector",
    "Sum to Mono",
    "Show User Info",
    "Targets this collection as a shortcut for adding sounds. When target is selected, use keyboard shortcut 'T' or "
    "the target icon or context menu for sounds in the results list to add the selected sound(s) to this collection.",
    audioSettingsText,
    searchSettingsText,
    "Choose how to handle Orvanta software updates.",
    exportSettingsText,
    remapperSettingsText,
    advancedSettingsText,
};
} // namespace

// Callers get their own string by value, so they may change or keep it without affecting the
// table.
juce::String Tooltip::getHelpText (int id)
{
    // The id is signed, so both ends need a test before it is used as an index: -1 and 22 both
    // give the empty string, while 21 is the last id that reaches the table.
    if (id < 0 || id >= numHelpTexts)
        return {};
    // The text is decoded explicitly as UTF-8, so characters outside ASCII may be added to the
    // texts as long as the source holds them in that encoding. No length is passed, so reading
    // stops at the terminating zero.
    return juce::String::fromUTF8 (helpTexts[id]);
}
