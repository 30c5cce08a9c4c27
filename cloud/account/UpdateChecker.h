#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>

// Finds out whether a newer version has been published: downloads the
// version file (major.minor.patch) into "misc/downloaded_version.txt" below
// the application-data folder, compares it with the running version number
// by number, and sends its change message when the file held a version.
class UpdateChecker : public juce::URL::DownloadTaskListener
{
public:
    // The running version and the address of the version file; by default
    // the application's version and the download host's file.
    explicit UpdateChecker (juce::String runningVersion = {}, juce::String versionFileUrl = {});
    ~UpdateChecker() override;

    bool checkForUpdates (bool userInitiated);
    void finished (juce::URL::DownloadTask* task, bool success) override;

    bool isUpdateAvailable() const { return updateAvailable.load(); }
    bool isUserInitiated() const { return userInitiated.load(); }

    // Reads a version text as three numbers; false unless it splits into
    // exactly three parts at ".". A part's number is its leading digits.
    static bool parseVersion (const juce::String& text, int (&parts)[3]);
    // True when the published version is above the running one; false
    // (and valid false) for a published text that is not a version.
    static bool isNewer (const juce::String& running, const juce::String& published, bool& valid);

    static juce::File getMiscFolder();
    static juce::File getDownloadedVersionFile();
    static juce::File getLastCheckFile();

    static constexpr const char* defaultVersionFileUrl = "https://download.orvanta.app/version.txt";

    juce::ChangeBroadcaster changes;

private:
    juce::String running, versionUrl;
    std::atomic<bool> updateAvailable { false }, userInitiated { false };
    std::unique_ptr<juce::URL::DownloadTask> task;
};
