#include "BatchStorer.h"

#include <system_error>

namespace mongod
{
namespace
{
// What a document that was not written says (never a store's message: a
// written document's is empty, and a refused one's is the store's).
constexpr const char* kNotWritten = "the document was not written";
} // namespace

BatchStorer::BatchStorer (Storage& s, int64_t c, std::vector<Document> docs)
    : storage (s)
    , collection (c)
    , documents (std::move (docs))
    , errors (documents.size(), std::string (kNotWritten))
{
    if (documents.size() < kThreadFrom)
        return;
    try
    {
        worker = std::thread ([this] { run(); });
    }
    catch (const std::system_error&)
    {
        // No thread to be had (a process limit): the documents are written
        // on the command's thread as it asks for them.
    }
}

BatchStorer::~BatchStorer()
{
    if (! worker.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock (mutex);
        stopWriting = true;
        abandoned = true;
    }
    changed.notify_all();
    worker.join();
}

std::string BatchStorer::write (size_t i)
{
    try
    {
        storage.putDocument (collection, documents[i].seq, documents[i].bytes->data(), documents[i].bytes->size());
        return {};
    }
    catch (const std::exception& e)
    {
        std::string what = e.what();
        return what.empty() ? std::string ("write document") : what;
    }
}

void BatchStorer::run()
{
    for (size_t i = 0; i < documents.size(); ++i)
    {
        {
            std::lock_guard<std::mutex> lock (mutex);
            if (stopWriting)
                break;
        }
        std::string error = write (i);
        {
            std::lock_guard<std::mutex> lock (mutex);
            errors[i] = std::move (error);
            written = i + 1;
        }
        changed.notify_all();
    }
    std::unique_lock<std::mutex> lock (mutex);
    writingEnded = true;
    changed.notify_all();
    changed.wait (lock, [this] { return ending != nullptr || abandoned; });
    if (abandoned)
        return;
    lock.unlock();
    std::string error = deleteUnplaced (*ending);
    if (error.empty())
        (*endCommit)();
    lock.lock();
    endError = std::move (error);
    ended = true;
    changed.notify_all();
}

std::string BatchStorer::stored (size_t i)
{
    if (! worker.joinable())
    {
        // Written here, in the order asked for; a document is asked for once.
        errors[i] = write (i);
        return errors[i];
    }
    std::unique_lock<std::mutex> lock (mutex);
    changed.wait (lock, [this, i] { return written > i || writingEnded; });
    // The writes end early only when finish() or the destructor stops
    // them, and nothing asks after that.
    return errors[i];
}

std::string BatchStorer::deleteUnplaced (const std::vector<char>& placed)
{
    try
    {
        for (size_t i = 0; i < documents.size(); ++i)
            if (errors[i].empty() && (i >= placed.size() || ! placed[i]))
                storage.deleteDocument (collection, documents[i].seq);
        return {};
    }
    catch (const std::exception& e)
    {
        std::string what = e.what();
        return what.empty() ? std::string ("delete document") : what;
    }
}

std::string BatchStorer::finish (const std::vector<char>& placed, const std::function<void()>& commit, const std::function<void()>& meanwhile)
{
    if (! worker.joinable())
    {
        std::string error = deleteUnplaced (placed);
        if (error.empty())
            commit();
        meanwhile();
        return error;
    }
    {
        std::unique_lock<std::mutex> lock (mutex);
        stopWriting = true;
        changed.wait (lock, [this] { return writingEnded; });
        ending = &placed;
        endCommit = &commit;
    }
    changed.notify_all();
    meanwhile();
    std::string error;
    {
        std::unique_lock<std::mutex> lock (mutex);
        changed.wait (lock, [this] { return ended; });
        error = endError;
    }
    worker.join();
    return error;
}
} // namespace mongod
