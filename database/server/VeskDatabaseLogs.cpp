/*
 * Keeps the mongod log from growing without bound. checkLogSize asks the server to rotate its log
 * once the file passes the limit, and removeOldMongoLogs then deletes the oldest rotated files.
 */
#include "database/store/VeskDatabase.h"

#include "core/ResourceUtilities.h"
#include "core/VeskLogger.h"
#include "database/driver/DocumentBuilder.h"

void VeskDatabase::checkLogSize()
{
    if (! mainClient.has_value())
        return;

    const auto logFile = ResourceUtilities::getDiagnosticLogsFolder().getChildFile ("mongo.log");
    // A missing log counts as size 0. A file exactly at the limit is left alone.
    const juce::int64 size = logFile.existsAsFile() ? logFile.getSize() : 0;
    if (size <= maximumMongoLogSize)
        return;

    try
    {
        (*mainClient)->runCommand ("admin", driver::DocumentBuilder().append ("logRotate", 1).build());
        // Reached only if the rotate command didn't throw, so older logs stay when rotation fails.
        removeOldMongoLogs (1);
    }
    catch (const driver::DriverException&)
    {
        VeskLogger::getInstance().logError ("VeskDatabase::checkLogSize:", "Failed to send logrotate commend to mongod");
    }
}

bool VeskDatabase::removeOldMongoLogs (int keep)
{
    // The pattern needs a dot after mongo.log, which keeps the live log off the list. Rotated
    // names end in a timestamp, so sorting by name puts the oldest first.
    auto rotated = ResourceUtilities::getDiagnosticLogsFolder().findChildFiles (juce::File::findFiles, false, "mongo.log.*");

    if (rotated.size() >= 2)
        std::sort (rotated.begin(), rotated.end(),
                   [] (const juce::File& a, const juce::File& b) { return a.getFullPathName().compareIgnoreCase (b.getFullPathName()) < 0; });

    // With 10 files and keep 7, n is 3 and indexes 0 to 2 go. With 5 files the difference is -2,
    // which becomes 0, and the result is false.
    const int n = juce::jmax (0, rotated.size() - keep);
    for (int i = 0; i < n; ++i)
        rotated.getReference (i).deleteFile();

    return n > 0;
}
