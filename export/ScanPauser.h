#pragma once

// What the export controller asks of the folder watcher: a send pauses
// its scanning and every end of a send resumes it. The main component
// adapts its folder watcher to this.
class ScanPauser
{
public:
    virtual ~ScanPauser() = default;

    // Whether the watcher's thread runs (only then is it paused).
    virtual bool isScanning() const = 0;
    virtual void pauseScanning() = 0;
    virtual void resumeScanning() = 0;
};
