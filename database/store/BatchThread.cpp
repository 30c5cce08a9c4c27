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

void BatchThread::runStep (VeskSound& sound)
{
    auto& db = *operation.database;
    switch (operation.kind)
    {
        case relinkFiles:
            if (db.relinkSound (sound, juce::File (operation.argument)))
                ++filesFound;
            else
                ++filesNotFound;
            break;
        case deleteDocuments:
            db.deleteSoundDocument (&sound);
            break;
        case writeDirtyMetadata:
            db.writeSoundToDiskIfDirty (sound);
            break;
        case embedImage:
            db.embedImageInFile (sound, juce::File (operation.argument));
            break;
        default:
            break;
    }
}

void BatchThread::run()
{
    bool stoppedEarly = false;
    int count = 0;

    if (operation.database != nullptr && operation.sounds != nullptr)
        for (int r = operation.rows.size(); --r >= 0 && ! stoppedEarly;)
        {
            const auto range = operation.rows.getReference (r);
            for (int row = range.getEnd(); --row >= range.getStart();)
            {
                if (threadShouldExit())
                {
                    stoppedEarly = true;
                    break;
                }

                VeskSound sound;
                {
                    const juce::ScopedLock sl (operation.sounds->lock);
                    if (! juce::isPositiveAndBelow (row, operation.sounds->sounds.size()))
                        continue;
                    sound = operation.sounds->sounds.getReference (row); // shares the row's tree
                }

                runStep (sound);
                ++count;

                if (operation.delegate != nullptr)
                {
                    operation.delegate->batchProgress (count);
                    if (operation.delegate->shouldCancelBatch())
                    {
                        stoppedEarly = true;
                        break;
                    }
                }
            }
            VeskLogger::getInstance().log (VeskLogger::Level::info, juce::String::formatted ("Total: %ld", (long) count).toStdString(), true);
        }

    (stoppedEarly ? cancelled : finished).sendChangeMessage();
}
