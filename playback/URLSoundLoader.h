#pragma once

#include "core/VeskBroadcaster.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>

// Copies one sound from a URL (an HTTPS preview or a file: URL) into a file
// on a thread of its own, choosing the extension from the file's first
// bytes, the reply's Content-Type or the URL (chooseExtension), and works out the sound's length in samples as soon as the
// partial file opens as audio, so that playback can start early.
//
// The data is written to a partial file of a unique name beside the target
// and renamed onto the target only when the copy is complete, so that
// overlapping downloads of one sound never write into or delete each
// other's files. While any download of the process writes, the shared lock
// file exists.
//
// Owned through std::shared_ptr (the completion function is posted with a
// weak reference). Destruction blocks until the thread has ended.
class URLSoundLoader : public juce::Thread, public VeskBroadcaster, public juce::URL::DownloadTask, public std::enable_shared_from_this<URLSoundLoader>
{
public:
    using CompletionFunction = std::function<void (URLSoundLoader*, bool)>;

    URLSoundLoader (const juce::URL& url, const juce::String& targetPath, juce::URL::DownloadTaskListener* listener, const juce::String& extraHeaders,
                    double durationSeconds, double sampleRate);
    ~URLSoundLoader() override;

    // Starts the download thread (once).
    void start();

    // Sets the function called on the message thread at the end, then
    // starts the thread.
    void setCompletionFunction (CompletionFunction function);

    // After this no progress or end call reaches the listener; a call in
    // progress finishes first.
    void detachListener();

    juce::int64 getExpectedSamples() const { return expectedSamples; }
    bool hasNoReaderYet() const { return noReaderYet; }
    // How the copy ended, or that it has not.
    enum class Result
    {
        incomplete = -1, // fewer bytes than the total length so far, or told to exit
        complete = 0, // every byte is in the target
        noInput = 1, // no input stream could be opened, or the reply was a document instead of audio
        failed = 2 // a write failure, a broken stream, an HTTP error status or more bytes than expected
    };

    Result getResult() const { return result; }

    // The number a sound loader's listeners are sent for a result.
    static int toCode (Result r) { return static_cast<int> (r); }

    // A reader on the file being written (kept by this loader), or null.
    juce::AudioFormatReader* getReader();

    // The file the copy is written to: the partial file while running, the
    // target once the copy is complete.
    juce::File getCurrentFile() const;

    juce::URL getURL() const { return url; }
    juce::String getContentType() const;
    juce::StringPairArray getResponseHeaders() const;

    static juce::File getLockFile();

    // The extension for a reply's Content-Type, "" for a reply that is an
    // error document, the URL's own extension for anything else.
    static juce::String extensionForContentType (const juce::String& contentType, const juce::String& urlExtension, bool& isErrorDocument);

    // The extension the first bytes of a file show it to be (".flac",
    // ".wav", ".aiff", ".ogg", ".mp3"), "" when they show none of them.
    static juce::String extensionForMagicBytes (const void* data, int numBytes);

    // The content type recorded for a web reply without a Content-Type.
    static constexpr const char* unknownType = "unknown";

    // At most errorBodyLogBytes of what the stream holds, for the log: line
    // breaks, control characters, backslashes and bytes outside ASCII
    // escaped, "..." when there was more. Reads no further.
    static juce::String readBodyPrefixForLog (juce::InputStream& stream);

    static constexpr int errorBodyLogBytes = 256;
    static constexpr int chunkSize = 32768;
    static constexpr int writeBufferSize = 16384;

private:
    void run() override;
    void reset();
    void finish();
    void updateLengths (juce::int64& derivedLength, const juce::String& urlExtension);
    // The next bytes of the input into the buffer: their number, 0 at the
    // end, on exit or when the input broke (broken is set then).
    int readChunk (bool& broken);
    // The copy's extension: what its first bytes show; else the one the
    // Content-Type names; else, for a reply without a type, the URL's when a
    // registered format reads it, ".wav" when not; else the URL's.
    juce::String chooseExtension (const juce::String& type, const juce::String& urlExtension, const void* firstBytes, int numBytes);
    bool inputHasBroken() const;
    void removePartialFolder();

    static void acquireLockFile();
    static void releaseLockFile();

    std::atomic<Result> result { Result::incomplete };
    std::atomic<bool> noReaderYet { true };
    juce::URL url;
    juce::String targetPath;
    std::unique_ptr<juce::InputStream> input;
    std::unique_ptr<juce::FileOutputStream> output;
    std::unique_ptr<juce::AudioFormatReader> reader;
    juce::String extraHeaders;
    juce::HeapBlock<char> buffer;
    juce::StringPairArray responseHeaders { false };
    juce::String contentType;
    void notifyProgress (juce::int64 done, juce::int64 total);
    void notifyFinished (bool success);

    juce::URL::DownloadTaskListener* listener;
    juce::CriticalSection listenerLock;
    CompletionFunction completion;
    double duration;
    double sampleRate;
    std::atomic<juce::int64> expectedSamples { 0 };
    juce::CriticalSection lock;
    juce::AudioFormatManager formatManager;
    juce::File partialFile;
    bool holdsLockFile = false;
    std::atomic<bool> started { false };

    JUCE_DECLARE_NON_COPYABLE (URLSoundLoader)
};
