/*
 * Copies one sound on its own thread and hands it over under its final name. run() connects,
 * rejects document replies, reads a first chunk to choose the extension, then alternates writing
 * with readChunk() while updateLengths() probes the growing file for its length; finish() reports
 * the outcome. Two locks divide the shared state: lock guards the streams, the file location and
 * the reply's headers, listenerLock the listener for as long as a call to it lasts. Streams are
 * swapped and deleted under lock so that the destructor can cancel a blocked read through a valid
 * pointer.
 */
#include "playback/URLSoundLoader.h"

#include "playback/URLSoundLoaderStream.h"

#include "core/VeskLogger.h"
#include "library/formats/Mp3AudioFormat.h"

#include <cstring>
#include <mutex>

namespace
{
std::mutex lockFileMutex;
int lockFileUsers = 0;
} // namespace

URLSoundLoader::URLSoundLoader (const juce::URL& sourceUrl, const juce::String& target, juce::URL::DownloadTaskListener* downloadListener,
                                const juce::String& headers, double durationSeconds, double rate)
    : juce::Thread ("URLSoundLoader")
    , url (sourceUrl)
    , targetPath (target)
    , extraHeaders (headers)
    , buffer ((size_t) chunkSize, true)
    , listener (downloadListener)
    , duration (durationSeconds)
    , sampleRate (rate)
{
    jassert (listener != nullptr);
    targetLocation = juce::File (targetPath);
    // JUCE's own WAV, AIFF, FLAC and Ogg readers: on a partial file they
    // report the length the header declares, which is what the expected
    // length is taken from. MP3 is read by this program's own format, as
    // everywhere else.
    formatManager.registerFormat (new juce::WavAudioFormat(), true);
    // The manager takes ownership of each format. It picks the reader for a file by extension, so
    // the name chosen in run() decides whether getReader() can succeed.
    formatManager.registerFormat (new juce::AiffAudioFormat(), false);
#if JUCE_USE_FLAC
    formatManager.registerFormat (new juce::FlacAudioFormat(), false);
#endif
#if JUCE_USE_OGGVORBIS
    formatManager.registerFormat (new juce::OggVorbisAudioFormat(), false);
#endif
    formatManager.registerFormat (new formats::Mp3AudioFormat(), false);
}

URLSoundLoader::~URLSoundLoader()
{
    // The exit flag comes first, so that a read unblocked by cancel() finds it set and run() winds
    // down without recording a broken stream.
    signalThreadShouldExit();

    {
        // Unblocks a read that waits for the network; the stream itself is
        // only deleted once the thread has ended.
        const juce::ScopedLock sl (lock);
        if (auto* web = dynamic_cast<URLSoundLoaderStream*> (input.get()))
            web->cancel();
    }

    while (isThreadRunning())
        juce::Thread::sleep (2);

    // Saved first because reset() puts result back to incomplete. reset() also closes the reader
    // and the streams before the partial file is deleted.
    const bool complete = result == Result::complete;
    reset();

    if (! complete && partialFile != juce::File() && partialFile.existsAsFile())
    {
        partialFile.deleteFile();
        removePartialFolder();
    }
    if (holdsLockFile)
        releaseLockFile();
}

void URLSoundLoader::removePartialFolder()
{
    // Only ever the hidden folder this download made for itself.
    const auto folder = partialFile.getParentDirectory();
    if (partialFile != juce::File() && folder.getFileName().startsWith (".part-") && folder.isDirectory())
        folder.deleteRecursively();
}

void URLSoundLoader::detachListener()
{
    // notifyProgress() and notifyFinished() hold this lock while they call the listener, so this
    // waits for such a call to return. The lock is re-entrant: a listener may detach from inside
    // its own callback.
    const juce::ScopedLock sl (listenerLock);
    listener = nullptr;
}

void URLSoundLoader::notifyProgress (juce::int64 done, juce::int64 total)
{
    const juce::ScopedLock sl (listenerLock);
    if (listener != nullptr)
        listener->progress (this, done, total);
}

void URLSoundLoader::notifyFinished (bool success)
{
    const juce::ScopedLock sl (listenerLock);
    if (listener != nullptr)
        listener->finished (this, success);
}

void URLSoundLoader::start()
{
    if (! started.exchange (true))
        startThread (juce::Thread::Priority::highest);
}

void URLSoundLoader::setCompletionFunction (CompletionFunction function)
{
    // Stored before start(), so that a thread launched by this call finds it in finish() however
    // short the copy is.
    completion = std::move (function);
    start();
}

juce::File URLSoundLoader::getLockFile() { return juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("URLSoundLoader.lock"); }

void URLSoundLoader::acquireLockFile()
{
    std::lock_guard<std::mutex> guard (lockFileMutex);
    ++lockFileUsers;
    getLockFile().create();
}

void URLSoundLoader::releaseLockFile()
{
    std::lock_guard<std::mutex> guard (lockFileMutex);
    // With two downloads the count goes 1, 2, 1, 0 and the file stays until the second release.
    // Count and file change under one mutex, or a release could delete the file that another
    // download has just claimed.
    if (--lockFileUsers <= 0)
    {
        lockFileUsers = 0;
        getLockFile().deleteFile();
    }
}

juce::String URLSoundLoader::extensionForContentType (const juce::String& type, const juce::String& urlExtension, bool& isErrorDocument)
{
    const auto t = type.upToFirstOccurrenceOf (";", false, false).trim().toLowerCase();
    isErrorDocument = false;

    if (t == "audio/wav" || t == "audio/wave" || t == "audio/x-wav" || t == "audio/x-pn-wav")
        return ".wav";
    if (t == "audio/flac" || t == "audio/x-flac")
        return ".flac";
    if (t == "audio/aiff")
        return ".aiff";
    if (t == "audio/mpeg")
        return ".mp3";
    if (t == "audio/ogg" || t == "audio/vorbis")
        return ".ogg";

    // Replies that are documents rather than audio: error pages of the
    // service or of a proxy in between.
    if (t == "application/xml" || t == "text/xml" || t == "text/html" || t == "application/json")
    {
        isErrorDocument = true;
        return {};
    }

    // An unrecognised type, including the "Network" that run() sets for a local file, says nothing
    // about the format, so the URL's extension stands.
    return urlExtension;
}

juce::String URLSoundLoader::readBodyPrefixForLog (juce::InputStream& stream)
{
    char bytes[errorBodyLogBytes];
    // A negative count is taken as 0; cast to size_t below, it would ask for a huge allocation.
    const int numRead = juce::jmax (0, stream.read (bytes, errorBodyLogBytes));

    // Printable ASCII as it is, everything else as an escape, so that a
    // body can neither break the log's lines nor pass for entries of its own.
    juce::String text;
    text.preallocateBytes ((size_t) numRead * 4 + 8);
    for (int i = 0; i < numRead; ++i)
    {
        // Unsigned, because where char is signed the byte e9 would turn negative and print as
        // ffffffe9.
        const auto b = (juce::uint8) bytes[i];
        if (b == '\n')
            text << "\\n";
        else if (b == '\r')
            text << "\\r";
        else if (b == '\t')
            text << "\\t";
        else if (b == '\\')
            text << "\\\\";
        else if (b >= 0x20 && b < 0x7f)
            text << (char) b;
        else
            text << "\\x" << juce::String::toHexString ((int) b).paddedLeft ('0', 2);
    }
    if (numRead == errorBodyLogBytes && ! stream.isExhausted())
        text << "...";
    return text;
}

juce::String URLSoundLoader::extensionForMagicBytes (const void* data, int numBytes)
{
    const auto* b = static_cast<const juce::uint8*> (data);
    const auto startsWith = [&] (int offset, const char* text)
    {
        const auto length = (int) strlen (text);
        return numBytes >= offset + length && memcmp (b + offset, text, (size_t) length) == 0;
    };

    if (startsWith (0, "fLaC"))
        return ".flac";
    // Bytes 4 to 7 hold a size and are skipped; the type at byte 8 tells WAVE from other RIFF
    // contents.
    if ((startsWith (0, "RIFF") || startsWith (0, "RF64") || startsWith (0, "BW64")) && startsWith (8, "WAVE"))
        return ".wav";
    if (startsWith (0, "FORM") && (startsWith (8, "AIFF") || startsWith (8, "AIFC")))
        return ".aiff";
    if (startsWith (0, "OggS"))
        return ".ogg";
    // An ID3 tag, or an MPEG audio frame header (11 sync bits, a layer).
    if (startsWith (0, "ID3") || (numBytes >= 2 && b[0] == 0xff && (b[1] & 0xe0) == 0xe0 && (b[1] & 0x06) != 0))
        return ".mp3";
    // Reached for example by ff f1, the start of an AAC stream in ADTS: the sync bits match, but
    // f1 & 06 is 0. By contrast ff fb gives fb & 06 = 02 and was taken as MP3 above.
    return {};
}

juce::String URLSoundLoader::chooseExtension (const juce::String& type, const juce::String& urlExtension, const void* firstBytes, int numBytes)
{
    // What the file is beats what it is said to be: a reply whose type or
    // URL names another format would otherwise be saved under a name no
    // reader opens.
    const auto fromBytes = extensionForMagicBytes (firstBytes, numBytes);
    if (fromBytes.isNotEmpty())
        return fromBytes;

    if (type == unknownType)
        return formatManager.findFormatForFileExtension (urlExtension) != nullptr ? urlExtension : juce::String (".wav");

    // The flag is ignored here: run() turns error documents away before it asks for an extension.
    bool errorDocument = false;
    return extensionForContentType (type, urlExtension, errorDocument);
}

int URLSoundLoader::readChunk (bool& broken)
{
    int emptyReads = 0;
    while (! threadShouldExit())
    {
        int toRead = chunkSize;
        // Never asks past the announced length. Once downloaded reaches it, toRead is 0 and the
        // copy ends without a read that could block.
        if (contentLength > 0)
            toRead = (int) juce::jmin<juce::int64> (chunkSize, contentLength - downloaded);
        if (toRead <= 0)
            return 0;

        const int numRead = input->read (buffer.get(), toRead);
        if (numRead < 0 || threadShouldExit())
            return 0;
        // Tested before numRead, so bytes that arrive together with an error are dropped rather
        // than written.
        if (inputHasBroken())
        {
            broken = true;
            return 0;
        }
        if (numRead > 0)
            return numRead;
        if (input->isExhausted())
            return 0;
        // A stream that keeps returning nothing without ending has stalled:
        // give up on it rather than spin.
        if (++emptyReads > 3000)
        {
            // 3000 waits of 10 ms make at least 30 seconds without a byte. The count starts at 0
            // in each call, so a slow stream that delivers now and then is kept.
            broken = true;
            return 0;
        }
        juce::Thread::sleep (10);
    }
    return 0;
}

juce::String URLSoundLoader::getContentType() const
{
    const juce::ScopedLock sl (lock);
    return contentType;
}

juce::StringPairArray URLSoundLoader::getResponseHeaders() const
{
    const juce::ScopedLock sl (lock);
    return responseHeaders;
}

juce::File URLSoundLoader::getCurrentFile() const
{
    const juce::ScopedLock sl (lock);
    return targetLocation;
}

void URLSoundLoader::reset()
{
    const juce::ScopedLock sl (lock);
    buffer.calloc ((size_t) chunkSize);
    contentLength = -1;
    noReaderYet = true;
    reader.reset();
    output.reset();
    input.reset();
    downloaded = 0;
    expectedSamples = 0;
    result = Result::incomplete;
}

juce::AudioFormatReader* URLSoundLoader::getReader()
{
    // The loader owns the reader and returns the same object until reset(), updateLengths() or
    // finish() drops it; a caller must neither delete the pointer nor keep it beyond that. A
    // failed attempt leaves it null, so the next call tries again, perhaps with more of the file
    // written.
    if (reader != nullptr)
        return reader.get();

    if (partialFile != juce::File() && partialFile.existsAsFile())
    {
        reader.reset (formatManager.createReaderFor (partialFile));
        return reader.get();
    }

    VeskLogger::getInstance().logError ("URLSoundLoader::getReader", "Failed to get reader for output stream...");
    return nullptr;
}

bool URLSoundLoader::inputHasBroken() const
{
    if (auto* web = dynamic_cast<URLSoundLoaderStream*> (input.get()))
        return web->isError();
    if (auto* file = dynamic_cast<juce::FileInputStream*> (input.get()))
        return file->getStatus().failed();
    return false;
}

void URLSoundLoader::updateLengths (juce::int64& derivedLength, const juce::String& urlExtension)
{
    // Asked again for each chunk while unknown, in case the stream learns its length after the
    // first bytes.
    if (contentLength < 1)
        contentLength = input->getTotalLength();

    const auto knownLength = contentLength > 0 ? contentLength : derivedLength;

    if (knownLength < 1 || expectedSamples < 1)
    {
        // A reader keeps the length it saw when it was opened, so while either length is missing
        // it is reopened on the file as it now stands. Once both are known, the existing reader is
        // left alone.
        reader.reset();
        auto* r = getReader();

        if (r != nullptr && r->bitsPerSample > 0 && r->lengthInSamples > 0 && r->numChannels > 0)
        {
            // A length worked out from the WAV header counts the sample data
            // only; it serves the progress display and never ends the copy.
            if (urlExtension == ".wav" && contentLength < 1)
                derivedLength = r->lengthInSamples * (juce::int64) r->numChannels * (juce::int64) (r->bitsPerSample / 8);

            if (expectedSamples < 1)
            {
                // A duration given by the caller wins over the reader's own count, which on a
                // partial file may cover just the part written so far: 2.5 seconds at 44100 Hz
                // give 110250 samples.
                if (duration > 0.0 && r->sampleRate > 0.0)
                    expectedSamples = (juce::int64) (r->sampleRate * duration);
                else if (r->lengthInSamples > 0 && duration <= 0.0)
                    expectedSamples = r->lengthInSamples;
            }
        }
        else if (expectedSamples < 1 && knownLength > 0 && duration > 0.0 && sampleRate > 0.0)
        {
            expectedSamples = (juce::int64) (duration * sampleRate);
        }
    }
    else if (reader == nullptr)
    {
        getReader();
    }

    noReaderYet = (reader == nullptr);
}

void URLSoundLoader::run()
{
    reset();
    if (threadShouldExit())
        return;

    // A web URL is read with a stream of this program's own, which keeps
    // every reply header as sent; a file: URL is read as a file.
    const bool isWeb = ! url.isLocalFile();
    URLSoundLoaderStream* web = nullptr;
    bool opened = false;
    if (isWeb)
    {
        auto stream = std::make_unique<URLSoundLoaderStream> (url, extraHeaders, 5);
        web = stream.get();
        {
            const juce::ScopedLock sl (lock);
            input = std::move (stream);
        }
        // Called without holding lock: connecting can block, and the destructor needs the lock to
        // call cancel() on this stream.
        opened = web->connect();
    }
    else
    {
        auto stream = url.createInputStream (juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inAddress));
        opened = stream != nullptr;
        const juce::ScopedLock sl (lock);
        input = std::move (stream);
    }

    if (! opened)
    {
        result = Result::noInput;
        finish();
        return;
    }

    notifyProgress (0, -1);
    contentLength = input->getTotalLength();
    if (threadShouldExit())
    {
        finish();
        return;
    }

    // Parameters are left out, so that sound.mp3?id=7 still yields .mp3. The dot is looked for
    // after the last slash, or a host name could supply the extension.
    const auto urlText = url.toString (false);
    const auto lastPart = urlText.fromLastOccurrenceOf ("/", false, false);
    const auto urlExtension = lastPart.containsChar ('.') ? lastPart.fromLastOccurrenceOf (".", true, false) : juce::String();

    const int status = web != nullptr ? web->getStatusCode() : 0;
    const auto headers = web != nullptr ? web->getResponseHeaders() : juce::StringPairArray (false);
    juce::String type = "Network";
    if (web != nullptr)
    {
        httpCode = status;
        // The header as sent, its name in any letter case.
        type = unknownType;
        for (auto& key : headers.getAllKeys())
            if (key.equalsIgnoreCase ("Content-Type"))
                type = headers[key];
    }

    {
        const juce::ScopedLock sl (lock);
        responseHeaders = headers;
        contentType = type;
    }

    bool errorDocument = false;
    extensionForContentType (type, urlExtension, errorDocument);
    if (errorDocument)
    {
        VeskLogger::getInstance().logWarning ("URLSoundLoader", " invalid content type! response: " + readBodyPrefixForLog (*input));
        result = Result::noInput;
        finish();
        return;
    }

    // The body of an error reply is never read: it may be of any size.
    const bool errorStatus = web != nullptr && (status < 200 || status > 299);

    // The first chunk is read before the file is named, so that the
    // file's own first bytes can decide its extension.
    bool broken = false;
    int numRead = errorStatus ? 0 : readChunk (broken);
    const auto extension = chooseExtension (type, urlExtension, buffer.get(), numRead);

    const auto target = juce::File (targetPath).withFileExtension (extension);
    target.getParentDirectory().createDirectory();
    // The partial file keeps the target's name (what users see while it
    // plays) inside a hidden folder of its own.
    partialFile = target.getSiblingFile (".part-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()).paddedLeft ('0', 16))
                      .getChildFile (target.getFileName());
    partialFile.getParentDirectory().createDirectory();
    {
        const juce::ScopedLock sl (lock);
        targetLocation = partialFile;
    }

    acquireLockFile();
    holdsLockFile = true;

    {
        auto out = std::make_unique<juce::FileOutputStream> (partialFile, writeBufferSize);
        if (out->openedOk())
        {
            // A JUCE FileOutputStream opens an existing file at its end; these two calls make the
            // copy start from an empty file.
            out->setPosition (0);
            out->truncate();
        }
        const juce::ScopedLock sl (lock);
        output = std::move (out);
    }

    juce::int64 derivedLength = -1;

    // There is no early return from here on: the folder and the lock file exist by now and are
    // cleaned up at the end of run().
    if (errorStatus || ! output->openedOk())
    {
        result = Result::failed;
    }
    else
    {
        while (numRead > 0 && ! threadShouldExit())
        {
            if (! output->write (buffer.get(), (size_t) numRead))
            {
                result = Result::failed;
                break;
            }
            // Has to come before updateLengths(), which opens the file by its path and sees just
            // what has left the write buffer.
            output->flush();

            updateLengths (derivedLength, urlExtension);

            downloaded += numRead;
            // derivedLength leaves out the header: 441000 stereo frames of 16 bits give 441000 * 2
            // * 2 = 1764000 bytes, and the file is longer. jmax raises the total to what has
            // arrived, so progress does not pass 100 %.
            const auto shownTotal = contentLength > 0 ? contentLength : derivedLength > 0 ? juce::jmax (derivedLength, downloaded) : (juce::int64) -1;
            notifyProgress (downloaded, shownTotal);

            if ((contentLength > 0 && downloaded >= contentLength) || input->isExhausted())
                break;
            numRead = readChunk (broken);
        }
    }

    // A failure recorded in the loop is kept, and an exit leaves the result incomplete. With
    // 100000 bytes announced and a sound stream, exactly that many is complete, 98000 is
    // incomplete and more is failed.
    if (! threadShouldExit() && result == Result::incomplete)
    {
        if (broken || inputHasBroken())
            result = Result::failed;
        else if (contentLength >= 1)
            result = downloaded == contentLength ? Result::complete : (downloaded < contentLength ? Result::incomplete : Result::failed);
        else
            result = Result::complete; // the stream ended normally: everything it had is here
    }

    {
        const juce::ScopedLock sl (lock);
        // Buffered bytes can still fail to reach the disk, so a complete result is withdrawn if
        // the stream reports an error after this flush. The file is then closed before it is
        // moved.
        output->flush();
        if (result == Result::complete && output->getStatus().failed())
            result = Result::failed;
        output.reset();
    }

    if (result == Result::complete)
    {
        if (partialFile.moveFileTo (target))
        {
            // Changed after the move, so that getCurrentFile() names the partial file until the
            // target is in place.
            const juce::ScopedLock sl (lock);
            targetLocation = target;
        }
        else
        {
            result = Result::failed;
        }
    }

    if (result != Result::complete)
        partialFile.deleteFile();
    // Needed in both cases: a move leaves the folder empty, and after a failure its file has just
    // been deleted.
    removePartialFolder();

    releaseLockFile();
    holdsLockFile = false;

    finish();
}

void URLSoundLoader::finish()
{
    const bool success = result == Result::complete;
    // Set before anyone is told, so that a listener or completion function sees the final state.
    finished = true;
    error = ! success;

    // The listener is called on the download thread and is passed over on exit, while the
    // completion function below is posted either way.
    if (! threadShouldExit())
        notifyFinished (success);

    if (completion != nullptr)
    {
        // The posted call may run after the loader is gone, so it holds a weak reference and its
        // own copy of the function. A successful lock() keeps the loader alive while fn runs.
        std::weak_ptr<URLSoundLoader> weak = weak_from_this();
        auto fn = completion;
        juce::MessageManager::callAsync (
            [weak, fn, success]
            {
            if (auto self = weak.lock())
                fn (self.get(), success);
        });
    }

    // Under lock because the destructor may be calling cancel() on input at this moment. A reader
    // handed out by getReader() is deleted here too.
    const juce::ScopedLock sl (lock);
    reader.reset();
    output.reset();
    input.reset();
}
