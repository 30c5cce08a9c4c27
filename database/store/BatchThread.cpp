/*
 * Applies one operation to the selected rows on a background thread, row by row, and ends with one
 * of two broadcasts: cancelled when a stop is noticed before a row, otherwise finished. Call
 * setOperation before starting the thread, because run() reads the operation without a lock.
 */
#include "database/store/BatchThread.h"

#include "core/VeskLogger.h"
#include "database/store/VeskDatabase.h"

BatchThread::BatchThread()
    : juce::Thread ("VeskBatchThread")
{
}

BatchThread::~BatchThread() { stopThread (10000); }

void BatchThread::setOperation (Operation newOperation)
{
    operation = std::move (newOperation);
    filesFound = 0;
    filesNotFound = 0;
}

// The result says whether the row counts in the logged total, not whether the work succeeded: a
// relink counts even when the file was not found, while deletes and image embeds never count.
bool BatchThread::runStep (VeskSound& sound)
{
    auto& db = *operation.database;
    switch (operation.kind)
    {
        case relinkFiles:
            if (db.relinkSound (sound, juce::File (operation.argument)))
                ++filesFound;
            else
                ++filesNotFound;
            return true;
        case deleteDocuments:
            db.deleteSoundDocument (&sound);
            return false;
        case writeDirtyMetadata:
            db.writeSoundToDiskIfDirty (sound);
            return true;
        case embedImage:
            db.embedImageInFile (sound, juce::File (operation.argument));
            return false;
        default:
            return false;
    }
}

bool BatchThread::shouldStop() { return threadShouldExit() || (operation.delegate != nullptr && operation.delegate->shouldCancelBatch()); }

void BatchThread::run()
{
    int processed = 0;

    if (operation.database != nullptr && operation.sounds != nullptr)
        for (int r = operation.rows.size(); --r >= 0;)
        {
            const auto range = operation.rows.getReference (r);
            long total = 0;
            // Rows go from high to low, with the range end exclusive: 3 to 6 visits 5, 4, 3. If a
            // handled row leaves the list, only rows already done shift.
            for (int row = range.getEnd(); --row >= range.getStart();)
            {
                // Asked before each row: a cancel lands before the next sound, and
                // the interrupted range writes no total.
                if (shouldStop())
                {
                    cancelled.sendChangeMessage();
                    return;
                }

                VeskSound sound;
                {
                    // Held just for the copy, so the slow work in runStep does not block other
                    // users of the list.
                    const juce::ScopedLock sl (operation.sounds->lock);
                    // The list may be shorter than when the rows were chosen; such a row is
                    // skipped and adds to neither the total nor the progress.
                    if (! juce::isPositiveAndBelow (row, operation.sounds->sounds.size()))
                        continue;
                    sound = operation.sounds->sounds.getReference (row); // shares the row's tree
                }

                if (runStep (sound))
                    ++total;
                ++processed;

                if (operation.delegate != nullptr)
                    operation.delegate->batchProgress (processed);
            }
            VeskLogger::getInstance().writeRaw (juce::String::formatted ("Total: %ld", total));
        }

    // Also reached when the database, the sounds or the rows are missing, so listeners still hear
    // the end.
    finished.sendChangeMessage();
}
