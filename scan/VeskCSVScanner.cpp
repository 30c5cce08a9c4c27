#include "scan/VeskCSVScanner.h"

#include "core/MakeValidUtf8.h"
#include "core/SetsMeet.h"
#include "core/SoundFieldInfo.h"
#include "core/SoundFields.h"
#include "core/VeskLogger.h"
#include "database/store/ParallelFor.h"
#include "database/store/SoundStore.h"
#include "database/store/VeskDatabase.h"
#include "library/BroadcastWaveFields.h"
#include "library/formats/ChunkFormatRegistry.h"
#include "platform/csv/CsvReader.h"
#include "scan/VeskScanner.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <memory>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace
{
const juce::String prefix ("VeskCSVScanner::importFromCSV:");

// Rows whose stored sounds are looked up with one query.
constexpr size_t rowsPerLookup = 1000;
// Batches read and prepared ahead of the row being handed to the queue: more
// than a flush's worth, so that the rows after a flush are ready when it ends.
constexpr size_t batchesAhead = 6;

// A row's record made ahead of its turn: the stored sound with the row applied.
struct Prepared
{
    VeskSound record;
    juce::String storedUuid, storedPath; // the sound's before the row's cells
    bool found = false;
    int flushesBefore = 0; // flushes of the run finished when the lookup was made
};

struct Batch
{
    std::vector<CsvReader::Row> rows;
    std::vector<Prepared> prepared; // one per row
};

// The UUIDs and paths of the records one flush wrote.
struct WrittenNames
{
    void add (const VeskSound& record)
    {
        uuids.insert (record.getProperty (SoundFields::veskUUID).toString());
        paths.insert (record.getProperty (SoundFields::filePath).toString());
        ++count;
    }
    // Also the names a found sound had before its record was made.
    void addStored (const juce::String& uuid, const juce::String& path)
    {
        if (uuid.isNotEmpty())
            uuids.insert (uuid);
        if (path.isNotEmpty())
            paths.insert (path);
    }
    // Whether a sound written by one may be written by the other.
    bool meets (const WrittenNames& other) const { return unknown || other.unknown || setsMeet (uuids, other.uuids) || setsMeet (paths, other.paths); }
    std::unordered_set<juce::String> uuids, paths;
    int count = 0;
    int flush = 0; // the run's flush that wrote them, from 0
    bool unknown = false; // it also wrote records of others
};

// The skipped-rows lines of the rows whose records wait for one flush, by
// the records' UUIDs and paths: a record the store refuses is listed as its row.
struct RowLines
{
    void add (const VeskSound& record, const juce::String& line)
    {
        byUuid[record.getProperty (SoundFields::veskUUID).toString()] = line;
        byPath[record.getProperty (SoundFields::filePath).toString()] = line;
    }
    // The row of a refused record; empty for a record of another producer.
    juce::String lineOf (const SoundStore::RefusedRecord& refused) const
    {
        if (auto u = byUuid.find (refused.veskUUID); refused.veskUUID.isNotEmpty() && u != byUuid.end())
            return u->second;
        if (auto p = byPath.find (refused.filePath); refused.filePath.isNotEmpty() && p != byPath.end())
            return p->second;
        return {};
    }
    std::unordered_map<juce::String, juce::String> byUuid, byPath;
};

// Reads the rows in batches and prepares each batch (prepare (batch, 0)) on a
// thread of its own, up to batchesAhead batches ahead of next().
class RowsAhead
{
public:
    RowsAhead (CsvReader& source, std::function<void (Batch&, size_t)> prepareBatch)
        : reader (source)
        , prepare (std::move (prepareBatch))
        , thread ([this] { run(); })
    {
    }

    ~RowsAhead()
    {
        {
            std::lock_guard<std::mutex> l (lock);
            stop = true;
        }
        changed.notify_all();
        thread.join();
    }

    // The next batch (never empty); false after the last. A failure of the
    // reading thread reaches the caller here.
    bool next (Batch& batch)
    {
        std::unique_lock<std::mutex> l (lock);
        changed.wait (l, [this] { return ! ready.empty() || finished; });
        if (ready.empty())
        {
            if (error != nullptr)
                std::rethrow_exception (std::exchange (error, nullptr));
            return false;
        }
        batch = std::move (ready.front());
        ready.pop_front();
        changed.notify_all();
        return true;
    }

private:
    void run()
    {
        try
        {
            for (;;)
            {
                {
                    std::unique_lock<std::mutex> l (lock);
                    changed.wait (l, [this] { return stop || ready.size() < batchesAhead; });
                    if (stop)
                        break;
                }
                Batch batch;
                batch.rows.resize (rowsPerLookup);
                size_t filled = 0;
                while (filled < batch.rows.size() && reader.readRow (batch.rows[filled]))
                    ++filled;
                batch.rows.resize (filled);
                if (filled == 0)
                    break;
                prepare (batch, 0);
                std::lock_guard<std::mutex> l (lock);
                ready.push_back (std::move (batch));
                changed.notify_all();
            }
        }
        catch (...)
        {
            std::lock_guard<std::mutex> l (lock);
            error = std::current_exception();
        }
        std::lock_guard<std::mutex> l (lock);
        finished = true;
        changed.notify_all();
    }

    CsvReader& reader;
    std::function<void (Batch&, size_t)> prepare;
    std::mutex lock;
    std::condition_variable changed;
    std::deque<Batch> ready;
    bool stop = false, finished = false;
    std::exception_ptr error;
    std::thread thread; // last: starts once everything above is made
};

// The lines the rows log, written to the file together (once per batch of
// rows, and before anything else logs: a flush of the queue, a file import),
// in the order the rows produced them.
struct RowLog
{
    ~RowLog() { write(); }
    void add (VeskLogger::Level level, const juce::String& message)
    {
        // A line below the level in force is never written: not even made.
        if (level <= VeskLogger::getInstance().getLevel())
            lines.push_back ({ level, (prefix + "\t" + message).toStdString() });
    }
    void write()
    {
        if (lines.empty())
            return;
        VeskLogger::getInstance().logLines (lines);
        lines.clear();
    }
    std::vector<VeskLogger::Line> lines;
};

juce::String fromUtf8 (const std::string& s) { return juce::String::fromUTF8 (s.data(), static_cast<int> (s.size())); }

juce::int64 leadingInteger (const juce::String& text) { return text.trimStart().getLargeIntValue(); }

juce::var convertCell (const SoundFieldInfo& info, const juce::String& cell)
{
    using T = SoundFieldInfo::ValueType;
    switch (info.valueType)
    {
        case T::int64:
            return leadingInteger (cell);
        case T::int32:
            return static_cast<int> (leadingInteger (cell));
        case T::real:
            return cell.getDoubleValue();
        case T::boolean:
            return ! (cell.isEmpty() || cell == "0" || cell == "false");
        case T::time:
            return info.field == SoundFields::timeModified ? juce::Time::currentTimeMillis() : VeskCSVScanner::parseCSVDate (cell);
        case T::list:
        {
            juce::Array<juce::var> items;
            for (const auto& item : VeskCSVScanner::parseCSVList (cell))
                items.add (item);
            return items;
        }
        case T::text:
            break;
    }
    return cell;
}
} // namespace

VeskCSVScanner::VeskCSVScanner()
    : juce::Thread ("VeskCSVScanThread")
{
}

VeskCSVScanner::~VeskCSVScanner()
{
    stopThread (10000);
    VeskBroadcaster::listeners.clear();
}

void VeskCSVScanner::prepareImport (VeskDatabase* store, const juce::File& file, const CollectionInfo& target)
{
    database = store;
    csvFile = file;
    targetCollection = target;
}

void VeskCSVScanner::sendStatus (const juce::String& message)
{
    for (auto* l : VeskBroadcaster::listeners)
        static_cast<VeskScanListener*> (l)->status (this, "Failed to scan CSV", message, "");
}

void VeskCSVScanner::run()
{
    skippedRows.clear();
    rowsProcessed = 0;
    for (auto* l : VeskBroadcaster::listeners)
        static_cast<VeskScanListener*> (l)->scanStarted (this);
    importFromCSV();
    if (! skippedRows.isEmpty())
        writeSkippedRowsLog();
    for (auto* l : VeskBroadcaster::listeners)
        static_cast<VeskScanListener*> (l)->finished (this, skippedRows, "");
}

bool VeskCSVScanner::importFromCSV()
{
    if (! csvFile.existsAsFile() || database == nullptr)
        return false;

    std::ifstream in (csvFile.getFullPathName().toStdString(), std::ios::binary);
    CsvReader reader (in);
    if (! in.is_open() || ! reader.readHeader())
    {
        sendStatus ("CSV file is either missing \".csv\" extension, or improperly formatted.");
        return false;
    }

    const auto schema = getSoundFieldSchema();
    const auto& header = reader.getHeader();
    int uuidColumn = -1, pathColumn = -1;
    std::vector<int> schemaRow (header.size(), -1);
    for (size_t i = 0; i < header.size(); ++i)
    {
        const auto cell = fromUtf8 (header[i]);
        for (int j = 0; j < schema.size(); ++j)
        {
            if (cell != schema.getReference (j).displayName)
                continue;
            schemaRow[i] = j;
            if (schema.getReference (j).field == SoundFields::veskUUID)
                uuidColumn = static_cast<int> (i);
            else if (schema.getReference (j).field == SoundFields::filePath)
                pathColumn = static_cast<int> (i);
        }
    }
    if (uuidColumn < 0 && pathColumn < 0)
    {
        VeskLogger::getInstance().logError (prefix, "Invalid CSV file.Must contain at least a UUID or filepath column.");
        sendStatus ("Must contain at least a UUID or filepath column.");
        return false;
    }

    VeskScanner scanner;
    juce::AudioFormatManager formatManager;
    formats::ChunkFormatRegistry::registerFormats (formatManager);
    const auto internal = getInternalFieldNames();
    // The columns that write their field: internal fields are only read, except previewUrl.
    std::vector<bool> writesField (header.size(), false);
    for (size_t i = 0; i < header.size(); ++i)
        if (schemaRow[i] >= 0)
        {
            const auto& field = schema.getReference (schemaRow[i]).field;
            writesField[i] = ! internal.contains (field.toString()) || field == SoundFields::previewUrl;
        }
    const auto collectionId = targetCollection.getId();
    bool cancel = false;
    int rowNumber = 0;
    RowLog rowLog;
    const bool logsDebug = VeskLogger::getInstance().getLevel() >= VeskLogger::Level::debug;

    // Rows are read ahead in batches, on a thread of their own, while this
    // thread hands the rows before them to the queue and flushes it: each
    // batch's stored sounds are looked up with one query, and the rows whose
    // sounds were found are made into their records on worker threads (the
    // records are independent of one another). Logging, the queue, progress
    // and cancelling stay in row order on this thread.
    //
    // A lookup made before a flush had finished is still what a lookup after
    // it finds unless one of the records the flush wrote names the row's UUID
    // or path, or the UUID or path of the sound found: a write changes only
    // sounds named by its record. Otherwise the lookups of the rest of the
    // batch are made again.
    const auto owner = collectionId.isNotEmpty() ? targetCollection.getUserId() : database->getSignedInUserId();
    const auto cellOf = [&] (const CsvReader::Row& r, int column)
    { return column >= 0 && column < static_cast<int> (r.fields.size()) ? fromUtf8 (r.fields[(size_t) column]) : juce::String(); };
    // The row's cells and what follows from them, on the row's record.
    const auto applyRow = [&] (VeskSound& record, const CsvReader::Row& row)
    {
        for (size_t k = 0; k < row.fields.size() && k < schemaRow.size(); ++k)
        {
            if (! writesField[k])
                continue;
            // An empty path cell (a row matched by its UUID alone) leaves the
            // sound its file: an empty path would cut it off from its audio,
            // and every later record without a path would then match it.
            if (static_cast<int> (k) == pathColumn && row.fields[k].empty())
                continue;
            record.setProperty (schema.getReference (schemaRow[k]).field, convertCell (schema.getReference (schemaRow[k]), fromUtf8 (row.fields[k])));
            record.changed = true;
        }
        record.updateNormalizedFields();
        prepareBroadcastWaveFields (record);
        record.updateSearchableFields();
        if (collectionId.isNotEmpty())
            record.setProperty (SoundFields::userLib, juce::Array<juce::var> { collectionId });
        record.setProperty (SoundFields::userId, owner);
    };

    std::atomic<int> flushesDone { 0 };
    std::deque<WrittenNames> written; // of the flushes a lookup still to be used may have missed
    WrittenNames queued; // the records queued since the last flush
    const auto lookUpFrom = [&] (Batch& batch, size_t first)
    {
        const int flushesBefore = flushesDone.load();
        juce::StringArray uuids, paths;
        for (size_t k = first; k < batch.rows.size(); ++k)
        {
            const bool usable = batch.rows[k].problem == CsvReader::Problem::none;
            uuids.add (usable ? cellOf (batch.rows[k], uuidColumn) : juce::String());
            paths.add (usable ? cellOf (batch.rows[k], pathColumn) : juce::String());
        }
        const auto found = database->findSoundsByUuidOrPath (uuids, paths);
        batch.prepared.resize (batch.rows.size());
        forEachInParallel ((size_t) found.size(),
                           [&] (size_t i)
                           {
            auto& p = batch.prepared[first + i];
            p = {};
            p.flushesBefore = flushesBefore;
            p.record = found[(int) i];
            p.found = p.record.tree.getNumProperties() > 0;
            if (! p.found)
                return;
            p.storedUuid = p.record.getProperty (SoundFields::veskUUID).toString();
            p.storedPath = p.record.getProperty (SoundFields::filePath).toString();
            p.record.setProperty (SoundFields::dirty, 1);
            if (uuids[(int) i].isNotEmpty())
                p.record.setProperty (SoundFields::veskUUID, uuids[(int) i]);
            else if (p.storedUuid.isEmpty())
                p.record.setProperty (SoundFields::veskUUID, juce::Uuid().toString());
            applyRow (p.record, batch.rows[first + i]);
        });
    };
    const auto stillFound = [&] (const Prepared& p, const juce::String& uuid, const juce::String& path)
    {
        for (const auto& w : written)
            if (w.flush >= p.flushesBefore
                && (w.unknown || (uuid.isNotEmpty() && w.uuids.count (uuid) != 0) || (path.isNotEmpty() && w.paths.count (path) != 0)
                    || (p.found && (w.uuids.count (p.storedUuid) != 0 || w.paths.count (p.storedPath) != 0))))
                return false;
        return true;
    };
    // The flushes in flight, oldest first: the records taken from the queue
    // at a flush are written while the next rows are made ready and queued,
    // and a flush starts while the one before it is still being written
    // unless both write one sound (then it waits for it), so that the
    // server always has the next records. Two at most; they are counted
    // done in order.
    struct Writing
    {
        std::shared_future<void> done;
        std::shared_ptr<std::vector<SoundStore::RefusedRecord>> refused; // filled by the flush
        RowLines rows;
    };
    std::deque<Writing> writing;
    RowLines queuedRows; // of the records queued since the last flush
    int flushesStarted = 0;
    // The oldest flush's end; the rows of the records it could not store are listed.
    const auto waitForOldestFlush = [&]
    {
        auto w = std::move (writing.front());
        writing.pop_front();
        w.done.get();
        for (const auto& r : *w.refused)
            if (const auto line = w.rows.lineOf (r); line.isNotEmpty())
                addSkippedRow (line + " Reason: " + r.reason);
    };
    const auto waitForFlush = [&]
    {
        while (! writing.empty())
            waitForOldestFlush();
    };
    const auto flushQueue = [&]
    {
        while (writing.size() > 1)
            waitForOldestFlush();
        rowLog.write();
        auto records = database->getSounds().takeQueuedSounds();
        if (records.isEmpty())
        {
            queuedRows = {};
            waitForFlush();
            database->flushQueuedSounds();
            return;
        }
        // Records queued by others name sounds we cannot know.
        queued.unknown = records.size() != queued.count;
        // The names of the newest flush are the last ones kept (they go from the front, oldest first).
        if (! writing.empty() && ! written.empty() && queued.meets (written.back()))
            waitForFlush();
        queued.flush = flushesStarted++;
        written.push_back (std::move (queued));
        queued = {};
        auto before = writing.empty() ? std::shared_future<void>() : writing.back().done;
        auto refused = std::make_shared<std::vector<SoundStore::RefusedRecord>>();
        auto done =
            std::async (std::launch::async,
                        [this, &flushesDone, before, refused, taken = std::move (records)]() mutable
                        {
            database->getSounds().flushTakenSounds (std::move (taken), refused.get());
            if (before.valid())
                before.wait();
            ++flushesDone;
            }).share();
        writing.push_back ({ std::move (done), std::move (refused), std::move (queuedRows) });
        queuedRows = {};
    };

    RowsAhead ahead (reader, lookUpFrom);
    for (;;)
    {
        Batch batch;
        if (! ahead.next (batch))
            break;
        while (! written.empty() && written.front().flush < batch.prepared.front().flushesBefore)
            written.pop_front();

        for (size_t b = 0; b < batch.rows.size(); ++b)
        {
            const auto& row = batch.rows[b];
            ++rowNumber;
            if (cancel || threadShouldExit())
            {
                flushQueue();
                waitForFlush();
                return false;
            }
            if (rowsProcessed % 5000 == 0)
                flushQueue();

            const auto uuid = cellOf (row, uuidColumn);
            const auto path = cellOf (row, pathColumn);
            const auto rowLine = "Row: " + juce::String (rowNumber) + " UUID: " + uuid + " Filepath: " + path;

            // A malformed row is reported and passed over; reading goes on.
            if (row.problem != CsvReader::Problem::none)
            {
                rowLog.add (VeskLogger::Level::error, "csv row " + juce::String (rowNumber) + ": " + CsvReader::describe (row.problem));
                addSkippedRow (rowLine + " Reason: " + CsvReader::describe (row.problem));
                continue;
            }
            if (uuidColumn >= 0 && logsDebug)
                rowLog.add (VeskLogger::Level::debug, "uuid: " + uuid);
            if (pathColumn >= 0 && logsDebug)
                rowLog.add (VeskLogger::Level::debug, "filepath: " + path);

            if (! stillFound (batch.prepared[b], uuid, path))
            {
                waitForFlush();
                lookUpFrom (batch, b);
            }
            auto& ready = batch.prepared[b];
            // The prepared record is not used again: the row's record takes its tree.
            VeskSound record;
            record = ready.record;
            if (ready.found)
            {
                rowLog.add (VeskLogger::Level::warning, "Found record with path: " + ready.storedPath);
            }
            else
            {
                if (collectionId.isEmpty())
                {
                    rowLog.add (VeskLogger::Level::error, "No collection is specified, so will not attempt to import from matching file on disk.");
                    addSkippedRow (rowLine + " Reason: no match in database");
                    continue;
                }
                if (path.isEmpty())
                {
                    rowLog.add (VeskLogger::Level::warning, "No previous record matches current csv row, and no filepath provided.");
                    addSkippedRow (rowLine + " Reason: no matching uuid, no filepath given");
                    continue;
                }
                rowLog.add (VeskLogger::Level::warning, "No previous record matches current csv row, attempting to import from file.");
                const juce::File file (path);
                if (path != "Cloud" && juce::File::isAbsolutePath (path) && file.exists())
                {
                    rowLog.write(); // the scanner logs what it reads from the file
                    const auto made = scanner.createSound (formatManager, file, VeskScanner::findMultimonoSiblings (file), {}, juce::Time::currentTimeMillis(),
                                                           targetCollection);
                    if (made.tree.getNumProperties() > 0)
                    {
                        record = made;
                        rowLog.add (VeskLogger::Level::debug, "Inherent audio properties successfully imported from file.");
                    }
                }
                if (record.tree.getNumProperties() == 0)
                {
                    // Nothing on disk to build the sound from: the row cannot be stored.
                    addSkippedRow (rowLine + " Reason: no match in database and the file could not be imported");
                    continue;
                }
                applyRow (record, row);
            }

            if (database->getSounds().getQueuedSoundCount() >= SoundStore::upsertQueueLimit)
                rowLog.write(); // this record makes the store flush its queue
            queued.add (record);
            if (ready.found)
                queued.addStored (ready.storedUuid, ready.storedPath);
            queuedRows.add (record, rowLine);
            database->queueSoundForFlush (record);
            ++rowsProcessed;
            const auto name = record.getProperty (SoundFields::filename).toString();
            for (auto* l : VeskBroadcaster::listeners)
            {
                auto* listener = static_cast<VeskScanListener*> (l);
                listener->progress (this, name, rowsProcessed);
                cancel = listener->shouldCancel (this);
            }
        }
        rowLog.write();
    }
    flushQueue();
    waitForFlush();
    return true;
}

void VeskCSVScanner::writeSkippedRowsLog()
{
    const auto log = VeskScanner::getSkippedFilesLog();
    const auto now = juce::Time::getCurrentTime();
    const auto stamp = now.formatted ("%d %b %Y ").trimCharactersAtStart ("0") + juce::String (now.getHours()) + now.formatted (":%M:%S");
    const juce::String pieces[] = {
        "////////// " + stamp + " //////////\n", "======= CSV ROWS that failed to import =======\n", skippedRows.joinIntoString ("\n"), "\n", "\n",
    };
    log.getParentDirectory().createDirectory();
    for (const auto& piece : pieces)
    {
        juce::FileOutputStream out (log);
        if (out.openedOk())
            out.writeText (piece, false, false, nullptr);
    }
}

juce::StringArray VeskCSVScanner::parseCSVList (const juce::String& text)
{
    // A cell holds the file's bytes as they are; walked character by
    // character, bytes of no valid UTF-8 would be read past their end.
    auto t = text;
    makeValidUtf8 (t, false);
    while (t.startsWithChar ('['))
        t = t.substring (1);
    while (t.endsWithChar (']'))
        t = t.dropLastCharacters (1);
    juce::StringArray items;
    if (t.isEmpty())
        return items;
    juce::String current;
    bool quoted = false;
    for (auto c : t)
    {
        if (c == '"')
            quoted = ! quoted;
        if (c == ',' && ! quoted)
        {
            items.add (current);
            current.clear();
        }
        else
            current << juce::String::charToString (c);
    }
    items.add (current);
    for (auto& item : items)
        item = item.trimCharactersAtStart ("\"").trimCharactersAtEnd ("\"");
    return items;
}

juce::int64 VeskCSVScanner::parseCSVDate (const juce::String& text)
{
    if (text.isEmpty())
        return juce::Time::currentTimeMillis();
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    std::sscanf (text.toRawUTF8(), "%d-%d-%dT%d:%d:%d", &y, &mo, &d, &h, &mi, &s);
    if (y == 0)
        return 0;
    // Fields far beyond the calendar overflow the date arithmetic: no date.
    const auto within = [] (int value, int lowest, int highest) { return value >= lowest && value <= highest; };
    if (! within (y, -9999, 9999) || ! within (mo, -9999, 9999) || ! within (d, -99999, 99999) || ! within (h, -99999, 99999) || ! within (mi, -999999, 999999)
        || ! within (s, -9999999, 9999999))
        return 0;
    return juce::Time (y, mo - 1, d, h, mi, s, 0, false).toMilliseconds();
}
