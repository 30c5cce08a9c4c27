// Cloud sound and library records, the sign-in records, the URI listener
// table and the process-wide accessors.

#include "CloudTestSupport.h"
#include "cloud/account/SharedInstance.h"
#include "cloud/account/URIHandler.h"
#include "cloud/account/VeskAuth.h"
#include "cloud/api/QfnApiClient.h"
#include "core/SoundFields.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
juce::var json (const char* text) { return juce::JSON::parse (text); }

// A ValueTree keeps its properties in the order they were first set, so the joined names show both
// which fields were written and in what order.
juce::StringArray propertyNames (const VeskSound& sound)
{
    juce::StringArray names;
    for (int i = 0; i < sound.tree.getNumProperties(); ++i)
        names.add (sound.tree.getPropertyName (i).toString());
    return names;
}

// Sets a user with just an id for the length of a test and puts the former one back on leaving,
// also when an ASSERT returns early. The former user is saved in the initialiser list, before the
// body replaces it.
struct SignedInUser
{
    explicit SignedInUser (const juce::String& id)
        : before (VeskAuth::getInstance()->getUser())
    {
        VeskAuth::UserInfo user;
        user.id = id;
        VeskAuth::getInstance()->setUser (user);
    }
    ~SignedInUser() { VeskAuth::getInstance()->setUser (before); }
    VeskAuth::UserInfo before;
};
} // namespace

// The user id is written into each parsed sound, so a known user has to be signed in first.
TEST (CloudSound, EveryMemberLandsInItsFieldInOrderAndOnlyWhenSet)
{
    SignedInUser user ("user-ada");
    VeskSound sound;
    // The reply holds two spellings of one field, "subCategory" and "subcategory"; the first is
    // the one read, so the result must be "SC" and not "ignored".
    ASSERT_TRUE (QfnApiClient::parseJsonToVeskSound (
        json (R"({"id":"s1","description":"D","category":"C","subCategory":"SC","subcategory":"ignored","artist":"A","library":"L","libraryId":"LI",
                 "collectionId":"CI","filename":"f.wav","previewUrl":"https://h/p.wav","durationSeconds":1.5,"sampleRate":48000,"bitDepth":24,
                 "channelNumber":2,"artworkUrl":"https://h/a.png","downloadUrl":"https://h/d.wav","userFlagIndex":3,"userFlagGroup":1})"),
        sound));
    // Two names in this list have no member in the reply: filePath is set along with the preview
    // address, and userId comes from the signed-in user. A change in the order of the parser's
    // writes fails here even if the values are right.
    EXPECT_EQ (propertyNames (sound).joinIntoString (","),
               "veskUUID,description,category,subcategory,artist,library,libraryId,collectionId,filename,previewUrl,filePath,userId,durationSeconds,"
               "sampleRate,bitDepth,channelNumber,artworkUrl,downloadUrl,userFlagIndex,userFlagGroup");
    EXPECT_EQ (sound.getProperty (SoundFields::filePath).toString(), "Cloud");
    EXPECT_EQ (sound.getProperty (SoundFields::subcategory).toString(), "SC");
    EXPECT_EQ (sound.getProperty (SoundFields::userId).toString(), "user-ada");
    EXPECT_DOUBLE_EQ ((double) sound.getProperty (SoundFields::durationSeconds), 1.5);
}

TEST (CloudSound, NonPositiveNumbersAreLeftOut)
{
    SignedInUser user ("u");
    VeskSound sound;
    ASSERT_TRUE (QfnApiClient::parseJsonToVeskSound (json (R"({"id":"s","durationSeconds":0,"sampleRate":-1,"bitDepth":0})"), sound));
    // Zero and negative numbers count as unset, so 0, -1 and 0 leave no property behind. filePath
    // is missing too, because this reply has no preview address.
    EXPECT_EQ (propertyNames (sound).joinIntoString (","), "veskUUID,userId");
}

// A reply never names a local file: a preview address that is not https
// leaves the sound in the cloud without a preview.
TEST (CloudSound, APreviewAddressThatIsNotHttpsNeverBecomesALocalPath)
{
    SignedInUser user ("u");
    // An absolute path, a file URL, plain http and a drive path: each must be turned down, whether
    // or not it could be opened on this machine.
    for (const auto* preview : { "/etc/passwd", "file:///home/user/secret.wav", "http://h/p.wav", "C:\\sounds\\x.wav" })
    {
        auto* o = new juce::DynamicObject();
        juce::var v (o);
        o->setProperty ("id", "s");
        o->setProperty ("previewUrl", preview);
        VeskSound sound;
        ASSERT_TRUE (QfnApiClient::parseJsonToVeskSound (v, sound));
        // The sound still counts as a cloud sound; just the preview field is left out, so no later
        // reader can take the address for a file.
        EXPECT_EQ (sound.getProperty (SoundFields::filePath).toString(), "Cloud") << preview;
        EXPECT_FALSE (sound.tree.hasProperty (SoundFields::previewUrl)) << preview;
        EXPECT_TRUE (sound.isCloud());
        EXPECT_FALSE (sound.getAudioUrl().isLocalFile()) << preview;
    }
}

TEST (CloudSound, AValueThatIsNoObjectGivesAnEmptySoundAndAWarning)
{
    for (const auto* text : { "[1,2]", "12", "\"text\"" })
    {
        VeskSound sound;
        // Filled beforehand to show that a failed parse empties the record and doesn't leave old
        // fields in it.
        sound.setProperty (SoundFields::filename, "before");
        EXPECT_FALSE (QfnApiClient::parseJsonToVeskSound (juce::JSON::parse (text), sound)) << text;
        EXPECT_EQ (sound.tree.getNumProperties(), 0) << text;
    }
    EXPECT_TRUE (orvanta::cloudtest::logText().contains ("QfnApiClient::parseJsonToVeskSound:\tError parsing sound id: id"));
}

TEST (CloudSound, AnEmptyUserIdIsLoggedAndSetAllTheSame)
{
    // A default user has an empty id. The parse must still succeed and write the property, with
    // the log line as the only sign.
    VeskAuth::getInstance()->setUser ({});
    VeskSound sound;
    ASSERT_TRUE (QfnApiClient::parseJsonToVeskSound (json (R"({"id":"s"})"), sound));
    EXPECT_TRUE (sound.tree.hasProperty (SoundFields::userId));
    EXPECT_TRUE (orvanta::cloudtest::logText().contains ("QfnApiClient::parseJsonToVeskSound:\tuserId is empty!!!"));
}

TEST (Libraries, OnlyElementsWithAnIdBecomeRecords)
{
    // The first element has a name but an empty id and is skipped, so one record comes out of two
    // elements.
    const auto libraries = QfnApiClient::parseLibrariesInfo (json (R"([{"id":"","name":"none"},{"id":"lib-a","name":"A","members":{}}])"));
    ASSERT_EQ (libraries.size(), 1);
    EXPECT_EQ (libraries[0].getId(), "lib-a");
    EXPECT_EQ (libraries[0].getName(), "A");

    // A single object is not taken as a list of one: the result is empty and a line is logged.
    EXPECT_TRUE (QfnApiClient::parseLibrariesInfo (json (R"({"id":"x"})")).isEmpty());
    EXPECT_TRUE (orvanta::cloudtest::logText().contains ("QfnApiClient::parseLibrariesInfo:"));
}

TEST (LibraryInfo, ChildLibrariesAreReadRecursively)
{
    // The top level has no id and is still read, unlike in parseLibrariesInfo, where an element
    // without one is dropped. The nesting goes two levels down, so reading direct children alone
    // would miss "c2".
    const VeskAuth::LibraryInfo library (json (R"({"name":"top","childLibraries":[{"id":"c1","childLibraries":[{"id":"c2"}]}]})"));
    EXPECT_TRUE (library.id.isEmpty());
    EXPECT_EQ (library.name, "top");
    ASSERT_EQ (library.childLibraries.size(), 1u);
    EXPECT_EQ (library.childLibraries[0].id, "c1");
    ASSERT_EQ (library.childLibraries[0].childLibraries.size(), 1u);
    EXPECT_EQ (library.childLibraries[0].childLibraries[0].id, "c2");

    // The two readers don't stand in for each other: an array given to the constructor leaves the
    // record empty, and an object given to listFromJson yields no entries.
    EXPECT_TRUE (VeskAuth::LibraryInfo (json ("[{\"id\":\"x\"}]")).id.isEmpty());
    EXPECT_TRUE (VeskAuth::LibraryInfo::listFromJson (json (R"({"id":"x"})")).empty());
    EXPECT_EQ (VeskAuth::LibraryInfo::listFromJson (json (R"([{"id":"a"},{"id":"b"}])")).size(), 2u);
}

TEST (UserInfo, TheConsentFlagIsTakenOnlyFromABoolean)
{
    // The text "false" is not a boolean, so the flag keeps its default of true; only a real false
    // turns it off.
    EXPECT_TRUE (VeskAuth::UserInfo (json (R"({"agreedToOrvantaAnalytics":"false"})")).agreedToOrvantaAnalytics);
    EXPECT_FALSE (VeskAuth::UserInfo (json (R"({"agreedToOrvantaAnalytics":false})")).agreedToOrvantaAnalytics);

    // Braces are needed here: with parentheses the line would declare a function instead of an
    // object.
    const VeskAuth::UserInfo empty { juce::var() };
    EXPECT_TRUE (empty.id.isEmpty() && empty.userName.isEmpty());
    EXPECT_TRUE (empty.agreedToOrvantaAnalytics);

    VeskAuth::UserInfo user (
        json (R"({"userName":"ada","humanName":"Ada","email":"e","displayName":"d","digest":"g","id":"i","agreedToOrvantaAnalytics":false})"));
    EXPECT_EQ (user.email, "e");
    // After clear() the flag is false, not the true of a fresh record, so a cleared user is not
    // the same as a default one.
    user.clear();
    EXPECT_TRUE (user.userName.isEmpty() && user.id.isEmpty() && user.email.isEmpty());
    EXPECT_FALSE (user.agreedToOrvantaAnalytics);
}

TEST (Routes, ThreePagesAreRead)
{
    const VeskAuth::Routes routes (json (R"({"Account_Dashboard":"a","My_Account":"b","My_Team":"c"})"));
    // Joining in a fixed order catches swapped members: the first two exchanged would give "bac".
    EXPECT_EQ (routes.Account_Dashboard + routes.My_Account + routes.My_Team, "abc");
}

TEST (VeskAuth, TheSignInReplyOfTheStandInFillsTheRecords)
{
    ORV_REQUIRE_SERVICE();
    const auto reply = orvanta::cloudtest::service().signIn ("ada");
    auto* auth = VeskAuth::getInstance();
    EXPECT_TRUE (auth->getApiKey().isNotEmpty());
    EXPECT_TRUE (auth->getClientId().isNotEmpty());
    EXPECT_EQ (auth->getUser().id, "user-ada");
    EXPECT_TRUE (auth->getRoutes().My_Account.isNotEmpty());
    // The size is asserted before the first element is used; its three children show that nested
    // libraries survive the sign-in path as well.
    const auto libraries = auth->getLibraries();
    ASSERT_EQ (libraries.size(), 2u);
    EXPECT_EQ (libraries[0].childLibraries.size(), 3u);
}

namespace
{
// Notes each call as "scheme|uri" and then runs the hook, so a call counts even when the hook
// takes the listener off the table.
struct RecordingListener : URIListener
{
    std::function<void()> during;
    std::vector<std::string> received;
    void uriReceived (std::string scheme, std::string uri) override
    {
        received.push_back (scheme + "|" + uri);
        if (during)
            during();
    }
};
} // namespace

TEST (URIBroadcaster, SchemesCompareIgnoringCaseAndListenersMayLeaveDuringACall)
{
    URIBroadcaster table;
    RecordingListener a, b;
    // The listener a is entered under two spellings of one scheme, which must not lead to two
    // deliveries.
    table.addListener ("Orvanta", &a);
    table.addListener ("orvanta", &a); // the same scheme in another spelling
    table.addListener ("Orvanta", &b);
    EXPECT_TRUE (table.hasScheme ("ORVANTA"));
    // A scheme has to match in full; a leading part of it is not enough.
    EXPECT_FALSE (table.hasScheme ("Orvant"));

    // a removes itself while the table is being walked. b must still be reached in that same
    // broadcast.
    a.during = [&] { table.removeListener ("Orvanta", &a); };
    table.broadcast ("oRVANTA", "Orvanta://auth/x");
    EXPECT_EQ (a.received.size(), 1u);
    ASSERT_EQ (b.received.size(), 1u);
    // The listener is given the spelling it was registered with, "Orvanta", not the "oRVANTA" of
    // the broadcast; the address is passed on unchanged.
    EXPECT_EQ (b.received[0], "Orvanta|Orvanta://auth/x");

    table.broadcast ("orvanta", "second");
    // The count stays at 1, so the one removal also undid the registration made in the other
    // spelling.
    EXPECT_EQ (a.received.size(), 1u);
    EXPECT_EQ (b.received.size(), 2u);

    // Removal in another spelling still takes the listener off.
    table.removeListener ("ORVANTA", &b);
    table.broadcast ("orvanta", "third");
    EXPECT_EQ (b.received.size(), 2u);
}

TEST (URIHandler, IsOneInstance)
{
    auto* handler = URIHandler::getInstance();
    // Checked first, since two null pointers would pass the comparison below.
    ASSERT_NE (handler, nullptr);
    EXPECT_EQ (URIHandler::getInstance(), handler);
}

namespace
{
// Counts its constructions and asks for the shared instance from inside its own constructor, the
// moment at which a second object or a deadlock could arise.
struct Probe : juce::DeletedAtShutdown
{
    Probe()
    {
        ++constructions;
        seenDuringConstruction = SharedInstance<Probe>::get();
        // The pause keeps construction open long enough for the other threads to ask while the
        // object is unfinished.
        juce::Thread::sleep (20);
    }
    ~Probe() override { SharedInstance<Probe>::instanceDeleted (this); }
    static inline int constructions = 0;
    // Starts as an address that is neither null nor a real object, so a null found later must have
    // been stored by the constructor. It is compared, never dereferenced.
    static inline Probe* seenDuringConstruction = reinterpret_cast<Probe*> (1);
};
} // namespace

TEST (SharedInstance, OneObjectForAllThreadsAndNullAfterDeletion)
{
    // Each thread writes its own slot and the vector doesn't grow, so no lock is needed; the slots
    // are read only after the joins.
    std::vector<Probe*> seen (8, nullptr);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back ([&seen, i] { seen[i] = SharedInstance<Probe>::get(); });
    for (auto& t : threads)
        t.join();

    EXPECT_EQ (Probe::constructions, 1);
    // A request made during construction gets null and does not start a second object or wait for
    // itself.
    EXPECT_EQ (Probe::seenDuringConstruction, nullptr);
    for (auto* p : seen)
        EXPECT_EQ (p, seen[0]);

    // The destructor reports the deletion, and from then on get() answers null and builds no
    // replacement, so callers have to expect null late in the program's life.
    delete seen[0];
    EXPECT_EQ (SharedInstance<Probe>::get(), nullptr);
    EXPECT_EQ (Probe::constructions, 1);
}
