// CSV export through the stand-in server's export tool.

#include "database/driver/Client.h"
#include "database/driver/Collection.h"
#include "database/driver/Database.h"
#include "database/driver/DocumentBuilder.h"
#include "database/driver/MongodTestServer.h"
#include "database/server/MongoExporter.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using orvanta::test::MongodTestServer;

namespace
{
// Each test starts its own server and stores two sounds in "exp.sounds", so an unfiltered export
// has three lines: the header and two rows. The tests build a request with request() and pass the
// tool found in SetUp to exportToFile.
class MongoExporterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        orvanta::test::driverForTests();
        // The export tool is looked for beside the server executable. If it is missing, the skip
        // leaves SetUp before a server is started.
        tool = MongodTestServer::findExecutable().getSiblingFile ("mongoexport");
        if (! tool.existsAsFile())
            GTEST_SKIP() << "no export tool beside the server";
        if (! server.start())
            GTEST_SKIP() << server.getSkipReason();
        driver::Client client (server.getUri());
        auto sounds = client.database ("exp").collection ("sounds");
        for (auto* name : { "door_slam.wav", "wind.wav" })
            sounds.insertOne (
                driver::DocumentBuilder().append ("veskUUID", std::string ("id-") + name).append ("filename", name).append ("category", "FX").build());
        folder = orvanta::test::testHome().getChildFile ("export");
        folder.createDirectory();
        target = folder.getChildFile ("out.csv");
    }

    // Titles are given as the user sees them, and buildFieldList turns them into identifiers,
    // "File Name" into "filename". A test that wants all fields changes shownColumnsOnly
    // afterwards.
    MongoExporter::Request request (const juce::String& query)
    {
        MongoExporter::Request r;
        r.target = target;
        r.databaseName = "exp";
        r.port = server.getPort();
        r.shownColumnTitles = { "File Name", "Category" };
        r.queryJson = query;
        return r;
    }

    MongodTestServer server;
    juce::File tool, folder, target;
};
} // namespace

TEST_F (MongoExporterTest, ShownColumnsGiveAHeaderOfDisplayNames)
{
    auto r = request ("{}");
    // "veskUUID" leads the list although no shown column asks for it.
    EXPECT_EQ (MongoExporter::buildFieldList (r), "veskUUID,filename,category");

    juce::Array<double> steps;
    ASSERT_TRUE (MongoExporter::exportToFile (
        r, [&] (double p) { steps.add (p); }, tool));
    juce::StringArray lines;
    lines.addLines (target.loadFileAsString().trimEnd());
    ASSERT_EQ (lines.size(), 3);
    EXPECT_EQ (lines[0], "UUID,File Name,Category");
    // The rows are searched as one text because the request sets no order for them.
    EXPECT_TRUE (lines.joinIntoString ("\n").contains ("door_slam.wav"));
    EXPECT_FALSE (MongoExporter::getTemporaryFile (target).exists());
    // The three values are exact in binary, so comparing the doubles for equality holds.
    EXPECT_EQ (steps, juce::Array<double> ({ 0.0, 0.5, 1.0 }));
}

TEST_F (MongoExporterTest, TheSearchFilterReachesTheToolUnchanged)
{
    // The query builder's case-insensitive one-word search.
    ASSERT_TRUE (MongoExporter::exportToFile (request (R"q({ "filename" : { "$regex" : "(?i)(door)", "$options" : ""
}
})q"),
                                              {}, tool));
    juce::StringArray lines;
    lines.addLines (target.loadFileAsString().trimEnd());
    // The header and the one matching row; "wind.wav" is filtered out.
    ASSERT_EQ (lines.size(), 2);
    EXPECT_TRUE (lines[1].contains ("door_slam.wav"));
}

TEST_F (MongoExporterTest, AllFieldsLeaveOutInternalOnesAndStartWithTheUuid)
{
    auto r = request ("{}");
    r.shownColumnsOnly = false;
    juce::StringArray fields;
    fields.addTokens (MongoExporter::buildFieldList (r), ",", {});
    EXPECT_EQ (fields[0], "veskUUID");
    // The search starts at index 1, past the leading entry, so -1 means that the identifier is not
    // listed twice.
    EXPECT_EQ (fields.indexOf ("veskUUID", false, 1), -1);
    EXPECT_FALSE (fields.contains ("_id"));
}

TEST_F (MongoExporterTest, AFailingToolLeavesNoOutputAndAStaleFileIsNeverTaken)
{
    // A temporary file of an earlier run is there; the tool fails on a bad query.
    MongoExporter::getTemporaryFile (target).replaceWithText ("veskUUID\nstale\n");
    // The query is not valid JSON, so the tool fails. The stale temporary file must not be taken
    // for its output, which would create the target.
    EXPECT_FALSE (MongoExporter::exportToFile (request ("{ not json"), {}, tool));
    EXPECT_FALSE (target.exists());
    EXPECT_FALSE (MongoExporter::getTemporaryFile (target).exists());

    // Exporting twice to one target leaves one header and one set of rows.
    ASSERT_TRUE (MongoExporter::exportToFile (request ("{}"), {}, tool));
    ASSERT_TRUE (MongoExporter::exportToFile (request ("{}"), {}, tool));
    juce::StringArray lines;
    lines.addLines (target.loadFileAsString().trimEnd());
    EXPECT_EQ (lines.size(), 3);
}

TEST_F (MongoExporterTest, AHeaderFieldWithoutDisplayNameKeepsItsIdentifier)
{
    auto temporary = MongoExporter::getTemporaryFile (target);
    // The text is written with "\n" because JUCE would use "\r\n" by default, and the result is
    // compared character by character below. "filename" has a display name and "somethingElse" has
    // none.
    temporary.replaceWithText ("filename,somethingElse\na.wav,1\n", false, false, "\n");
    ASSERT_TRUE (MongoExporter::writeFinalFile (target, temporary));
    EXPECT_EQ (target.loadFileAsString(), "File Name,somethingElse\na.wav,1\n");
    EXPECT_FALSE (temporary.exists());
}
