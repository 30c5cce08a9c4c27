/*
 * Checks that export settings read the same whether a destination is given as an enum value or as
 * its name. The tests walk Destinations::allExportDestinations and the tables array below, so one
 * set of checks covers the whole grid of tables and destinations. A shared helper compares the two
 * forms of the accessors, and the last test runs it before and after writing to the store.
 */
#include "core/Options.h"
#include "core/VeskConstants.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
// Kept in step with Options::ExportTable by hand: a table left out here is silently skipped, and
// the 8 in the expected key count depends on this list.
constexpr Options::ExportTable tables[] = { Options::ExportTable::wholeFile,          Options::ExportTable::autoFindPath,
                                            Options::ExportTable::sendToBinOnly,      Options::ExportTable::exportHighQuality,
                                            Options::ExportTable::transferSampleRate, Options::ExportTable::transferBitDepth,
                                            Options::ExportTable::exportPath,         Options::ExportTable::handleSize };

// Every accessor by destination and by its name must read the same.
void expectNameAndDestinationReadAlike (ExportDestination d)
{
    const auto& name = Destinations::getName (d);
    SCOPED_TRACE (name);
    EXPECT_EQ (Options::isWholeFileEnabled (name), Options::isWholeFileEnabled (d));
    EXPECT_EQ (Options::getAutoFindPath (name), Options::getAutoFindPath (d));
    EXPECT_EQ (Options::getSendToBinOnly (name), Options::getSendToBinOnly (d));
    EXPECT_EQ (Options::getExportHighQuality (name), Options::getExportHighQuality (d));
    EXPECT_EQ (Options::getTransferSampleRate (name), Options::getTransferSampleRate (d));
    EXPECT_EQ (Options::getTransferBitDepth (name), Options::getTransferBitDepth (d));
    EXPECT_EQ (Options::getExportPath (name), Options::getExportPath (d));
    EXPECT_DOUBLE_EQ (Options::getHandleSize (name), Options::getHandleSize (d));
    // The results are optionals, so a table without a key for this destination has to come back
    // empty through both forms.
    for (auto table : tables)
        EXPECT_EQ (Options::getExportOptionKey (table, name), Options::getExportOptionKey (table, d));
}
} // namespace

TEST (ExportDestination, NamesRoundTripExactlyAndInTableOrder)
{
    juce::StringArray names;
    for (auto d : Destinations::allExportDestinations)
    {
        names.add (Destinations::getName (d));
        EXPECT_EQ (Destinations::exportDestinationFromName (Destinations::getName (d)), d);
        // Names match by exact case. This check needs a lower-case letter in each name, because
        // otherwise toUpperCase() returns the same text and the lookup succeeds.
        EXPECT_FALSE (Destinations::exportDestinationFromName (Destinations::getName (d).toUpperCase()).has_value());
    }
    EXPECT_EQ (names, Options::getExportDestinationNames());
    EXPECT_FALSE (Destinations::exportDestinationFromName (Destinations::waveform).has_value()) << "a drag source, not a send destination";
    EXPECT_FALSE (Destinations::exportDestinationFromName ({}).has_value());
}

TEST (ExportDestination, EveryKeyIsAKnownOptionAndBelongsToOneTableAndDestination)
{
    // Shared by all tables and destinations, so a key used in two places shows up as a failed
    // insert.
    std::set<juce::String> seen;
    for (auto table : tables)
        for (auto d : Destinations::allExportDestinations)
            if (const auto key = Options::getExportOptionKey (table, d))
            {
                EXPECT_TRUE (OptionKeys::allKeys().contains (*key)) << key->toString();
                EXPECT_TRUE (seen.insert (key->toString()).second) << key->toString();
            }
    // 8 tables times 5 destinations make 40 pairs, and the 2 without a handle key leave 38.
    EXPECT_EQ (seen.size(), 8u * 5u - 2u); // no handles for Drag & Drop and Folder on Disk
}

TEST (ExportDestination, NameAndDestinationFormsReadTheSameStoredValues)
{
    for (auto d : Destinations::allExportDestinations)
        expectNameAndDestinationReadAlike (d);

    for (auto d : Destinations::allExportDestinations)
    {
        // These tables have a key for each destination, so the optional is dereferenced unchecked;
        // handleSize has gaps and is tested first.
        for (auto table : { Options::ExportTable::wholeFile, Options::ExportTable::exportHighQuality, Options::ExportTable::sendToBinOnly })
            Options::setValue (*Options::getExportOptionKey (table, d), "0");
        Options::setValue (*Options::getExportOptionKey (Options::ExportTable::transferSampleRate, d), "96000");
        Options::setValue (*Options::getExportOptionKey (Options::ExportTable::exportPath, d), "/srv/out");
        if (const auto key = Options::getExportOptionKey (Options::ExportTable::handleSize, d))
            Options::setDouble (*key, 2.5);
    }
    for (auto d : Destinations::allExportDestinations)
        expectNameAndDestinationReadAlike (d);

    // Two forms that both ignored the store would still agree, so written values are also compared
    // with literals.
    EXPECT_EQ (Options::getTransferSampleRate (ExportDestination::reaper), "96000");
    EXPECT_EQ (Options::getExportPath (ExportDestination::folderOnDisk), juce::File ("/srv/out"));
}
