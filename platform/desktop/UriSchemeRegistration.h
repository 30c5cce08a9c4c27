#pragma once

#include <juce_core/juce_core.h>

namespace desktop
{
// Makes the desktop hand URIs of a scheme to this program: a desktop entry
// "<name>.desktop" in <dataHome>/applications whose Exec line runs the
// executable with the URI (%u) and which claims x-scheme-handler/<scheme>,
// and that entry as the default handler in <configHome>/mimeapps.list.
// Each file is written (through a temporary file) only when its content
// differs; the other lines of mimeapps.list are kept. The scheme is written
// in lower case, as the desktop matches it.
struct UriSchemeRegistration
{
    juce::String scheme; // e.g. "Orvanta"
    juce::String entryName; // the desktop entry's file name without ".desktop"
    juce::String applicationName; // the entry's Name
    juce::File executable;
    juce::File dataHome; // $XDG_DATA_HOME
    juce::File configHome; // $XDG_CONFIG_HOME

    // The registration with the user's XDG folders and the running executable.
    static UriSchemeRegistration forCurrentUser (const juce::String& scheme, const juce::String& entryName, const juce::String& applicationName);

    juce::File getDesktopEntryFile() const;
    juce::File getMimeAppsFile() const;

    juce::String makeDesktopEntry() const;
    // mimeapps.list with the default for the scheme set in its
    // "[Default Applications]" group (added when missing).
    juce::String makeMimeApps (const juce::String& existing) const;

    // True when both files hold what they should afterwards.
    bool apply() const;
};

// Replaces the file's content with the text through a temporary file in the
// same folder unless it already holds exactly that text; true when the file
// holds the text afterwards.
bool replaceFileIfDifferent (const juce::File& file, const juce::String& text);
} // namespace desktop
