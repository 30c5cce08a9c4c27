#pragma once

#include <juce_events/juce_events.h>

// What the waveform view and its drag-out overlay need of the exporter: a
// change broadcaster with a listener list, the export of the current clip to
// a named destination, its cancel, and the file it writes. The application's
// exporter implements it; tests use a fake.
class DragExportController : public juce::ChangeBroadcaster
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void exportStarted (bool /*isCloudExport*/) {}
        virtual void exportProgressUpdated (float /*totalProgress*/, float /*downloadProgress*/) {}
        virtual void exportFailedWithError (int /*error*/, int /*code*/) {}
        virtual void exportCompleted (juce::StringArray /*exportedFiles*/) {}
        virtual void soundWillBeExported (bool /*highQualityDownload*/) {}
        virtual void exportCanceled() {}
    };

    ~DragExportController() override = default;

    // Adds without duplicates (null ignored) / removes.
    void addListener (Listener* listener)
    {
        if (listener != nullptr)
            listeners.addIfNotAlreadyThere (listener);
    }
    void removeListener (Listener* listener) { listeners.removeAllInstancesOf (listener); }
    bool hasListener (Listener* listener) const { return listeners.contains (listener); }

    virtual juce::String getExportTarget (const juce::String& sourceName) = 0;
    virtual bool isHighQualityDownload (const juce::String& destination) = 0;
    virtual void exportTo (const juce::String& sourceName, bool highQuality, int flag) = 0;
    virtual bool isExporting() const = 0;
    virtual void cancelExport() = 0;
    virtual juce::String getExportFilePath() const = 0;

protected:
    // Calls every listener (a copy of the list: a listener may remove itself).
    template <typename Fn>
    void callListeners (Fn&& call)
    {
        const auto copy = listeners;
        for (auto* l : copy)
            if (listeners.contains (l))
                call (*l);
    }

    juce::Array<Listener*> listeners;
};
