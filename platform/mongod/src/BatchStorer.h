#pragma once

#include "Storage.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace mongod
{
// Writes the documents of one insert command to the store on a thread of
// its own, while the command's thread prepares their index work and places
// them in memory: the rows' writes run beside the index work instead of
// between one document's placing and the next. The command's thread holds
// the storage (and its open transaction) the whole time and does not use it
// until finish() has returned; the connection is only ever used by one
// thread at a time.
//
// Every document is written under the sequence it will have in memory. The
// command asks for a document's outcome before it places it (stored()),
// and at the end the rows of the documents it did not place (refused by a
// unique index, or after the first error of an ordered insert) are deleted
// again in the same transaction, before its commit: the transaction holds
// exactly what memory holds.
//
// A batch of fewer than kThreadFrom documents, or one for which no thread
// can be started, is written on the command's thread, each document when
// stored() asks for it.
class BatchStorer
{
public:
    struct Document
    {
        int64_t seq;
        const std::string* bytes; // alive and unchanged until finish() returns
    };

    static constexpr size_t kThreadFrom = 32;

    BatchStorer (Storage& storage, int64_t collection, std::vector<Document> documents);
    // Stops the writes and waits for the thread; nothing is deleted or
    // committed (finish() does that).
    ~BatchStorer();

    // Waits until document i is written: empty when it was, else what the
    // store said.
    std::string stored (size_t i);

    // Ends the writes: documents not written yet are not written any more,
    // the rows written of those placed[i] does not hold are deleted, and
    // then commit() runs; `meanwhile` runs on the calling thread at the same
    // time when the writes have a thread of their own. Returns what the
    // store said when a row could not be deleted (commit() has not run
    // then), else an empty text.
    std::string finish (const std::vector<char>& placed, const std::function<void()>& commit, const std::function<void()>& meanwhile);

    // The sequence document i is written under.
    int64_t seqOf (size_t i) const noexcept { return documents[i].seq; }

private:
    void run();
    std::string write (size_t i);
    std::string deleteUnplaced (const std::vector<char>& placed);

    Storage& storage;
    const int64_t collection;
    const std::vector<Document> documents;
    std::vector<std::string> errors; // of each document: empty once written

    std::mutex mutex;
    std::condition_variable changed;
    size_t written = 0; // documents written (or refused) so far, in order
    bool stopWriting = false, writingEnded = false;
    // The end: what to delete, the commit, and what came of it.
    const std::vector<char>* ending = nullptr;
    const std::function<void()>* endCommit = nullptr;
    bool abandoned = false, ended = false;
    std::string endError;

    std::thread worker;
};
} // namespace mongod
