#include "scan/VeskCSVScanner.h"

#include "core/SoundFieldInfo.h"
#include "core/SoundFields.h"
#include "core/VeskLogger.h"
#include "database/store/ParallelFor.h"
#include "database/store/VeskDatabase.h"
#include "library/BroadcastWaveFields.h"
#include "library/formats/ChunkFormatRegistry.h"
#include "platform/csv/CsvReader.h"
#include "scan/VeskScanner.h"

#include <fstream>

namespace
{
const juce::String prefix ("VeskCSVScanner::importFromCSV:");

// Rows whose stored sounds are looked up with one query.
constexpr size_t rowsPerLookup = 1000;

// A row's record made ahead of its turn: the stored sound with the row applied.
struct Prepared
{
    VeskSound record;
    juce::String storedPath; // the sound's path before the row's cells
    bool found = false;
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
    const auto collectionId = targetCollection.getId();
    bool cancel = false;
    int rowNumber = 0;
    RowLog rowLog;
    const bool logsDebug = VeskLogger::getInstance().getLevel() >= VeskLogger::Level::debug;

    // Rows are read ahead in batches and their stored sounds looked up with one
    // query per batch. A flush that writes queued sounds in the middle of a
    // batch makes the lookups of the rest stale: they are made again.
    //
    // The rows whose sounds were found are made into their records on worker
    // threads (the records are independent of one another); logging, the
    // queue, progress and cancelling stay in row order on this thread.
    std::vector<CsvReader::Row> batch;
    std::vector<Prepared> prepared;
    size_t lookedUpFrom = 0;
    bool lookupsValid = false;
    const auto owner = collectionId.isNotEmpty() ? targetCollection.getUserId() : database->getSignedInUserId();
    const auto cellOf = [&] (const CsvReader::Row& r, int column)
    { return column >= 0 && column < static_cast<int> (r.fields.size()) ? fromUtf8 (r.fields[(size_t) column]) : juce::String(); };
    // The row's cells and what follows from them, on the row's record.
    const auto applyRow = [&] (VeskSound& record, const CsvReader::Row& row)
    {
        for (size_t k = 0; k < row.fields.size() && k < schemaRow.size(); ++k)
        {
            if (schemaRow[k] < 0)
                continue;
            const auto& info = schema.getReference (schemaRow[k]);
            if (internal.contains (info.field.toString()) && info.field != SoundFields::previewUrl)
                continue;
            record.setProperty (info.field, convertCell (info, fromUtf8 (row.fields[k])));
            record.changed = true;
        }
        record.updateNormalizedFields();
        prepareBroadcastWaveFields (record);
        record.updateSearchableFields();
        if (collectionId.isNotEmpty())
            record.setProperty (SoundFields::userLib, juce::Array<juce::var> { collectionId });
        record.setProperty (SoundFields::userId, owner);
    };
    const auto lookUpFrom = [&] (size_t first)
    {
        juce::StringArray uuids, paths;
        for (size_t k = first; k < batch.size(); ++k)
        {
            const bool usable = batch[k].problem == CsvReader::Problem::none;
            uuids.add (usable ? cellOf (batch[k], uuidColumn) : juce::String());
            paths.add (usable ? cellOf (batch[k], pathColumn) : juce::String());
        }
        const auto found = database->findSoundsByUuidOrPath (uuids, paths);
        prepared.assign ((size_t) found.size(), {});
        forEachInParallel (prepared.size(),
                           [&] (size_t i)
                           {
            auto& p = prepared[i];
            p.record = found[(int) i];
            p.found = p.record.tree.getNumProperties() > 0;
            if (! p.found)
                return;
            p.storedPath = p.record.getProperty (SoundFields::filePath).toString();
            p.record.setProperty (SoundFields::dirty, 1);
            if (uuids[(int) i].isNotEmpty())
                p.record.setProperty (SoundFields::veskUUID, uuids[(int) i]);
            else if (p.record.getProperty (SoundFields::veskUUID).toString().isEmpty())
                p.record.setProperty (SoundFields::veskUUID, juce::Uuid().toString());
            applyRow (p.record, batch[first + i]);
        });
        lookedUpFrom = first;
        lookupsValid = true;
    };

    for (;;)
    {
        batch.resize (rowsPerLookup);
        size_t filled = 0;
        while (filled < batch.size() && reader.readRow (batch[filled]))
            ++filled;
        batch.resize (filled);
        if (batch.empty())
            break;
        lookupsValid = false;

        for (size_t b = 0; b < batch.size(); ++b)
        {
            const auto& row = batch[b];
            ++rowNumber;
            if (cancel || threadShouldExit())
            {
                rowLog.write();
                database->flushQueuedSounds();
                return false;
            }
            if (rowsProcessed % 5000 == 0)
            {
                const bool writes = database->getSounds().getQueuedSoundCount() > 0;
                rowLog.write();
                database->flushQueuedSounds();
                if (writes)
                    lookupsValid = false;
            }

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

            if (! lookupsValid)
                lookUpFrom (b);
            auto& ready = prepared[b - lookedUpFrom];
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
    database->flushQueuedSounds();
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
    auto t = text;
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
    return juce::Time (y, mo - 1, d, h, mi, s, 0, false).toMilliseconds();
}
