#include "search/SearchLog.h"

#include "core/ResourceUtilities.h"

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

namespace
{
// Writes the queued records in order on a thread of its own. Only plain
// library calls run there (the file's path is worked out by the caller), so
// the writer can finish its queue at exit after the rest has shut down.
class SearchLogWriter
{
public:
    static SearchLogWriter& get()
    {
        static SearchLogWriter writer;
        return writer;
    }

    ~SearchLogWriter()
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            stopping = true;
        }
        wake.notify_all();
        if (thread.joinable())
            thread.join();
    }

    // Queues a record (or, with removal, the file's removal); returns its
    // place in the queue.
    uint64_t enqueue (std::string path, std::string text, bool removal)
    {
        std::lock_guard<std::mutex> lock (mutex);
        queue.push_back ({ std::move (path), std::move (text), removal });
        if (! thread.joinable())
            thread = std::thread ([this] { run(); });
        wake.notify_all();
        return ++queued;
    }

    void waitFor (uint64_t ticket)
    {
        std::unique_lock<std::mutex> lock (mutex);
        done.wait (lock, [&] { return written >= ticket; });
    }

    uint64_t lastQueued()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return queued;
    }

private:
    struct Entry
    {
        std::string path, text;
        bool removal;
    };

    SearchLogWriter() = default;

    void run()
    {
        std::unique_lock<std::mutex> lock (mutex);
        while (true)
        {
            wake.wait (lock, [&] { return stopping || ! queue.empty(); });
            if (queue.empty())
                return;
            // Everything waiting for the same file goes in one write.
            Entry entry = std::move (queue.front());
            queue.pop_front();
            uint64_t taken = 1;
            while (! entry.removal && ! queue.empty() && ! queue.front().removal && queue.front().path == entry.path)
            {
                entry.text += queue.front().text;
                queue.pop_front();
                ++taken;
            }
            lock.unlock();
            if (entry.removal)
                std::remove (entry.path.c_str());
            else if (std::FILE* f = std::fopen (entry.path.c_str(), "ab"))
            {
                std::fwrite (entry.text.data(), 1, entry.text.size(), f);
                std::fclose (f);
            }
            lock.lock();
            written += taken;
            done.notify_all();
        }
    }

    std::mutex mutex;
    std::condition_variable wake, done;
    std::deque<Entry> queue;
    uint64_t queued = 0, written = 0;
    bool stopping = false;
    std::thread thread;
};
} // namespace

juce::File SearchLog::getFile() { return ResourceUtilities::getDiagnosticLogsFolder().getChildFile ("searches.log"); }

std::string SearchLog::recordFor (const juce::String& filterJson)
{
    // Every line feed of the filter's text as CR LF (a CR LF stays one),
    // then the separator lines.
    return filterJson.replace ("\r\n", "\n").replace ("\n", "\r\n").toStdString() + "\r\n\r\n--------------------\r\n\r\n";
}

void SearchLog::append (const juce::String& filterJson)
{
    SearchLogWriter::get().enqueue (getFile().getFullPathName().toStdString(), recordFor (filterJson), false);
}

void SearchLog::deleteFile()
{
    auto& writer = SearchLogWriter::get();
    writer.waitFor (writer.enqueue (getFile().getFullPathName().toStdString(), {}, true));
}

void SearchLog::waitUntilWritten()
{
    auto& writer = SearchLogWriter::get();
    writer.waitFor (writer.lastQueued());
}
