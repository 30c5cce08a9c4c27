/*
 * Downloads a small version text and compares it with the running version. checkForUpdates notes
 * the time of the check and starts the download, then finished parses the file, sets the flag and
 * sends the change message. A failed download or a malformed text ends without a message and
 * leaves the flag false.
 */
#include "cloud/account/UpdateChecker.h"

#include "core/ResourceUtilities.h"

UpdateChecker::UpdateChecker (juce::String runningVersion, juce::String versionFileUrl)
    : running (std::move (runningVersion))
    , versionUrl (std::move (versionFileUrl))
{
    // An empty version falls back to the application object's, and to the compiled-in string when
    // there is no such object or it has none.
    if (running.isEmpty())
    {
        if (auto* app = juce::JUCEApplicationBase::getInstance())
            running = app->getApplicationVersion();
        if (running.isEmpty())
            running = JUCE_APPLICATION_VERSION_STRING;
    }
    if (versionUrl.isEmpty())
        versionUrl = defaultVersionFileUrl;
}

// Ends the download while the listener it reports to is still whole.
UpdateChecker::~UpdateChecker() { task = nullptr; }

juce::File UpdateChecker::getMiscFolder() { return ResourceUtilities::getAppDataFolder().getChildFile ("misc"); }
juce::File UpdateChecker::getDownloadedVersionFile() { return getMiscFolder().getChildFile ("downloaded_version.txt"); }
juce::File UpdateChecker::getLastCheckFile() { return getMiscFolder().getChildFile ("last_time_checked_for_updates.txt"); }

bool UpdateChecker::parseVersion (const juce::String& text, int (&parts)[3])
{
    juce::StringArray tokens;
    tokens.addTokens (text.trim(), ".", "\"");
    if (tokens.size() != 3)
        return false;
    for (int i = 0; i < 3; ++i)
    {
        const auto digits = tokens[i].trim().initialSectionContainingOnly ("0123456789");
        // Only leading digits count: "2.10.3-beta" gives 2, 10, 3 and "1.x.4" gives 1, 0, 4.
        parts[i] = digits.isEmpty() ? 0 : digits.getIntValue();
    }
    return true;
}

bool UpdateChecker::isNewer (const juce::String& runningText, const juce::String& published, bool& valid)
{
    int newer[3] {};
    valid = parseVersion (published, newer);
    if (! valid)
        return false;

    // The running version need not have three parts; missing ones stay 0, so "2.4" is compared as
    // 2.4.0.
    int current[3] {};
    juce::StringArray tokens;
    tokens.addTokens (runningText.trim(), ".", "\"");
    for (int i = 0; i < 3 && i < tokens.size(); ++i)
    {
        const auto digits = tokens[i].trim().initialSectionContainingOnly ("0123456789");
        current[i] = digits.isEmpty() ? 0 : digits.getIntValue();
    }

    // The first differing part decides: for 1.9.5 against 1.10.0 that is 9 against 10, so the
    // published one is newer, although 5 is above 0.
    for (int i = 0; i < 3; ++i)
        if (current[i] != newer[i])
            return current[i] < newer[i];
    return false;
}

bool UpdateChecker::checkForUpdates (bool byUser)
{
    updateAvailable = false;
    userInitiated = false;

    const auto checkFile = getLastCheckFile();
    if (! checkFile.getParentDirectory().createDirectory())
        return false;
    // The time is stored in whole seconds. When it cannot be written, no download starts.
    juce::TemporaryFile temp (checkFile);
    if (! temp.getFile().replaceWithText (juce::String::formatted ("%ld", (long) (juce::Time::currentTimeMillis() / 1000)))
        || ! temp.overwriteTargetFileWithTemporary())
        return false;

    userInitiated = byUser;
    task = juce::URL (versionUrl).downloadToFile (getDownloadedVersionFile(), juce::URL::DownloadTaskOptions().withListener (this));
    // The answer comes later, through finished and the change message, not through this return
    // value.
    return false;
}

void UpdateChecker::finished (juce::URL::DownloadTask* finishedTask, bool success)
{
    // JUCE may call this on a background thread; the flags read elsewhere are atomic.
    if (! success || finishedTask == nullptr || finishedTask->hadError())
        return;
    const auto text = finishedTask->getTargetLocation().loadFileAsString();
    bool valid = false;
    const auto newer = isNewer (running, text, valid);
    if (! valid)
        return;
    updateAvailable = newer;
    if (newer)
    {
        DBG ("Latest Version: " << text);
    }
    changes.sendChangeMessage();
}
