// A new user's first run in the real window, from an empty home that holds
// nothing but the service's address: the sign-in runs through the browser
// against the service stand-in (started as the run command starts it), the
// keyboard and the mouse reach the window through the X server, a folder is
// imported into a new collection named in the import question, a catalogue
// FLAC preview and a local sound play (the latter on a JACK dummy server),
// and the application is quit and started again on the same home.

#include "JourneySupport.h"

#include "cloud/HeadlessBrowser.h"
#include "cloud/ServiceStandIn.h"
#include "cloud/account/VeskAuth.h"
#include "core/CollectionInfoFields.h"
#include "platform/desktop/Launcher.h"
#include "platform/process/LaunchedProcess.h"

#include <cstdlib>

#include <mutex>

namespace orvanta::test::journey
{
namespace
{
namespace F = CollectionInfoFields;
constexpr int bound = 60000; // every wait; generous for a loaded machine
// The database driver is set up once per process: the second start runs in
// a child process, this test program filtered to the child test, given
// "home|first port|report file".
const char* const childVariable = "ORVANTA_FIRST_RUN_CHILD";
const juce::String collectionName { "Field Recordings" };
const juce::String editedText { "Thunder over the valley, edited" };

bool xdotool (const juce::StringArray& arguments)
{
    juce::StringArray command ("xdotool");
    command.addArray (arguments);
    juce::ChildProcess process;
    return process.start (command) && process.waitForProcessToFinish (20000) && process.getExitCode() == 0;
}

bool xdotoolAvailable()
{
    juce::ChildProcess process;
    return process.start (juce::StringArray { "xdotool", "version" }) && process.waitForProcessToFinish (10000) && process.getExitCode() == 0;
}

// The node of the tree with that name, or an invalid tree.
juce::ValueTree findNamed (const juce::ValueTree& node, const juce::String& name)
{
    if (node.getProperty (F::name).toString() == name)
        return node;
    for (const auto& child : node)
        if (auto found = findNamed (child, name); found.isValid())
            return found;
    return {};
}

// The id of the section (the ancestor just below the root) that holds the node.
juce::String sectionOf (juce::ValueTree node)
{
    while (node.getParent().isValid() && node.getParent().getParent().isValid())
        node = node.getParent();
    return node.getProperty (F::id).toString();
}

bool jsonHoldsName (const juce::var& json, const juce::String& name)
{
    if (auto* object = json.getDynamicObject())
    {
        if (object->getProperty ("name").toString() == name)
            return true;
        for (const auto& property : object->getProperties())
            if (jsonHoldsName (property.value, name))
                return true;
    }
    if (auto* array = json.getArray())
        for (const auto& item : *array)
            if (jsonHoldsName (item, name))
                return true;
    return false;
}

// A JACK server on its dummy driver (no hardware) under a name of this
// test's own, which every JACK client of this process talks to; stopped by
// its pid when the object goes.
class DummyJack
{
public:
    DummyJack()
    {
        const juce::File jackd ("/usr/bin/jackd");
        if (! jackd.existsAsFile())
            return;
        const auto name = "orvanta-first-run-" + juce::String ((int) ::getpid());
        ::setenv ("JACK_DEFAULT_SERVER", name.toRawUTF8(), 1);
        ::setenv ("JACK_NO_START_SERVER", "1", 1);
        LaunchedProcess::Options options;
        options.endWithParent = true;
        started = server.start ({ jackd.getFullPathName().toStdString(), "--no-realtime", "-n", name.toStdString(), "-d", "dummy", "-r", "48000", "-p", "512" },
                                options);
    }

    ~DummyJack()
    {
        if (! started || ! server.isRunning())
            return;
        server.terminate();
        if (! server.waitForExit (10000))
        {
            server.kill();
            server.waitForExit (5000);
        }
    }

    LaunchedProcess server;
    bool started = false;
};

// The application's output moved to the JACK server's device; true once it is open.
bool useJackOutput (juce::AudioDeviceManager& devices, DummyJack& jack)
{
    juce::AudioIODeviceType* type = nullptr;
    for (auto* t : devices.getAvailableDeviceTypes())
        if (t->getTypeName() == "JACK")
            type = t;
    if (type == nullptr)
    {
        ADD_FAILURE() << "this build has no JACK device type";
        return false;
    }
    // The server is up once the device type lists its ports as a device.
    if (! pumpUntil (
            [&]
            {
        if (! jack.server.isRunning())
            return true;
        type->scanForDevices();
        return ! type->getDeviceNames (false).isEmpty();
            },
            bound)
        || ! jack.server.isRunning())
    {
        ADD_FAILURE() << "the JACK server never came up";
        return false;
    }
    devices.setCurrentAudioDeviceType (type->getTypeName(), true);
    auto setup = devices.getAudioDeviceSetup();
    setup.outputDeviceName = type->getDeviceNames (false)[type->getDefaultDeviceIndex (false)];
    setup.inputDeviceName = {};
    setup.useDefaultInputChannels = false;
    setup.inputChannels.clear();
    setup.useDefaultOutputChannels = true;
    const auto error = devices.setAudioDeviceSetup (setup, true);
    if (error.isNotEmpty() || devices.getCurrentAudioDevice() == nullptr)
    {
        ADD_FAILURE() << "the JACK device did not open: " << error;
        return false;
    }
    return true;
}

// The application as a user starts it: the production sign-in services,
// the real main window, the database server copy on ports of its own and
// an audio device that plays into nothing.
class FirstRunApplication
{
public:
    // The web pages the application asks the desktop to open.
    struct OpenedPages
    {
        std::mutex lock;
        juce::StringArray urls;
        juce::String last()
        {
            const std::lock_guard<std::mutex> l (lock);
            return urls.isEmpty() ? juce::String() : urls[urls.size() - 1];
        }
    };

    explicit FirstRunApplication (std::shared_ptr<OpenedPages> pagesToUse)
        : pages (std::move (pagesToUse))
    {
        desktop::Launcher::getInstance().setRunner (
            [p = pages] (const juce::StringArray& arguments)
            {
            const std::lock_guard<std::mutex> l (p->lock);
            p->urls.add (arguments[arguments.size() - 1]);
            return true;
        });
    }

    ~FirstRunApplication()
    {
        if (app != nullptr)
            app->shutdown();
        desktop::Launcher::getInstance().setRunner (nullptr);
    }

    // Starts the application; true once its window is up.
    bool launch (int firstPort)
    {
        useOwnRuntimeFolder();
        component = startApplication (app, nullptr, firstPort, meter); // the production sign-in services
        if (component == nullptr)
            return false;
        return pumpUntil ([this] { return app->getMainWindow() != nullptr && app->getMainWindow()->isVisible(); }, bound);
    }

    bool ready()
    {
        return pumpUntil ([this] { return component->getDatabase().getInitState() == InitState::initStateCompleted; }, bound)
               && pumpUntil ([this] { return component->isMainWindowInitialised(); }, bound);
    }

    // The sign-in page the application opened, signed in on by "ada" in
    // the browser, and the callback address handed over as a second launch
    // of the application hands it over.
    bool signInThroughBrowser()
    {
        if (! pumpUntil ([this] { return pages->last().isNotEmpty(); }, 5000))
        {
            auto& button = component->getLoadingComponent().getSignInButton();
            if (! clickUntil (button, [this] { return pages->last().isNotEmpty(); }))
                return failed ("no sign-in page was opened");
        }
        cloudtest::HeadlessBrowser browser;
        if (! browser.isReady())
            return failed (browser.getError());
        browser.navigate (pages->last());
        if (! browser.waitFor ("document.readyState === 'complete' && !!document.querySelector('select')"))
            return failed ("the sign-in page has no choice of user");
        browser.evaluate ("(() => { const s = document.querySelector('select'); s.value = [...s.options].find(o => o.text.toLowerCase().includes('ada') "
                          "|| o.value.includes('ada')).value; s.form.requestSubmit(); return true; })()");
        if (! browser.waitFor ("!!document.getElementById('callback')"))
            return failed ("the sign-in did not end at the callback");
        auto uri = browser.evaluate ("document.getElementById('callback').href").toString();
        uri = "orvanta" + uri.fromFirstOccurrenceOf ("://", true, false);
        app->anotherInstanceStarted (uri);
        return pumpUntil ([] { return VeskAuth::getInstance() != nullptr && (VeskAuth::getInstance()->getStatus() & (4 | 8)) != 0; }, bound)
               || failed ("the application did not end signed in");
    }

    // The window on top, then a click on the component until the condition holds.
    bool clickUntil (const juce::Component& target, std::function<bool()> done)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) bound;
        while (juce::Time::getMillisecondCounter() < end)
        {
            if (auto* window = app->getMainWindow())
                window->toFront (true);
            pumpPostedMessages();
            if (target.isShowing())
            {
                const auto at = juce::Desktop::getInstance().getDisplays().logicalToPhysical (target.getScreenBounds().getCentre());
                if (xdotool ({ "mousemove", juce::String (at.x), juce::String (at.y), "click", "1" }) && pumpUntil (done, 3000))
                    return true;
            }
            else if (pumpUntil (done, 500))
                return true;
        }
        return false;
    }

    // Types the text into the editor through the keyboard.
    bool typeInto (juce::TextEditor& editor, const juce::String& text)
    {
        // Another window of the display may take the focus meanwhile: each
        // attempt clicks into the editor first.
        for (int attempt = 0; attempt < 6; ++attempt)
        {
            if (! clickUntil (editor, [&] { return editor.hasKeyboardFocus (true); }))
                return failed ("the editor never took the focus");
            xdotool ({ "key", "--clearmodifiers", "ctrl+a" });
            xdotool ({ "type", "--delay", "40", text });
            if (pumpUntil ([&] { return editor.getText() == text; }, 5000))
                return true;
        }
        return failed ("the editor reads '" + editor.getText() + "'");
    }

    // The folder dragged over the window and dropped on the import panel;
    // the new collection's name typed into the question and "Import" clicked.
    bool importIntoNewCollection (const juce::File& folder, const juce::String& name)
    {
        auto* found = dropOnImportPanel (*component, folder, true);
        if (found == nullptr)
            return false;
        auto& question = *found;
        if (! typeInto (question.getNameEditor(), name))
            return false;
        if (! question.getNewToggle().getToggleState())
            return failed ("\"A new collection\" is not chosen");
        return clickUntil (question.getImportButton(),
                           [this] { return component->getScanProgressDialog() != nullptr || ! component->getImportPanel().isVisible(); })
               || failed ("the click on Import started nothing");
    }

    juce::StringArray resultFileNames() { return journey::resultFileNames (*component); }

    juce::ValueTree panelRoot()
    {
        auto* root = component->getCollectionsPanel().getTree().getRootCollectionItem();
        return root != nullptr ? root->getNode() : juce::ValueTree();
    }

    bool quit()
    {
        app->systemRequestedQuit();
        const bool ended = pumpUntil ([] { return juce::MessageManager::getInstance()->hasStopMessageBeenSent(); }, bound);
        app->shutdown();
        app = nullptr;
        component = nullptr;
        return ended;
    }

    // Selects the result row and waits until its sound is loaded; then the
    // play command unless autoplay has started it.
    bool selectAndPlay (int row)
    {
        component->getResultsPanel().getTable().selectRow (row);
        auto& loader = component->getSoundLoader();
        if (! pumpUntil ([&] { return loader.getCurrentClip() != nullptr && loader.getCurrentClip()->isReady(); }, bound))
            return failed ("the sound of row " + juce::String (row) + " never loaded");
        if (! component->getTransport().isPlaying())
            component->performCommand (CommandIds::play);
        return true;
    }

    void stopPlaying()
    {
        if (component->getTransport().isPlaying())
            component->performCommand (CommandIds::play);
    }

    // The first result row whose sound satisfies the condition, or -1.
    int findRow (std::function<bool (const VeskSound&)> matches)
    {
        const auto results = component->getSearchManager().getResultsCopy();
        for (int i = 0; i < results.size(); ++i)
            if (matches (results.getReference (i)) && i < component->getResultsPanel().getTable().getNumRows())
                return i;
        return -1;
    }

    VeskApplication& application() { return *app; }
    VeskComponent& main() { return *component; }
    OutputMeter meter;

private:
    static bool failed (const juce::String& why)
    {
        ADD_FAILURE() << why;
        return false;
    }

    std::shared_ptr<OpenedPages> pages;
    std::unique_ptr<VeskApplication> app;
    VeskComponent* component = nullptr;
};

// The service's own record of the user's collections, asked for with the
// credentials the application stored.
juce::var collectionsOnService (const cloudtest::ServiceStandIn& service)
{
    const auto stored = juce::JSON::parse (VeskAuth::getAuthFile());
    auto* body = new juce::DynamicObject();
    juce::var v (body);
    body->setProperty ("ApiKey", stored.getProperty ("apiKey", {}));
    body->setProperty ("ClientId", stored.getProperty ("clientId", {}));
    return service.post ("/v3/collection/user", v).json;
}
} // namespace

TEST (FirstRunJourney, ANewUsersFirstRunHasCollectionsTheImportInViewAndAllOfItAfterARestart)
{
    if (! ResourceUtilities::getResourcesFolder().getChildFile ("mongod").existsAsFile())
        GTEST_SKIP() << "no database server";
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "no display";
    if (! xdotoolAvailable())
        GTEST_SKIP() << "xdotool is not installed";
    if (::access (cloudtest::HeadlessBrowser::chromium, X_OK) != 0 || ! juce::File (cloudtest::HeadlessBrowser::authorityCertificate()).existsAsFile())
        GTEST_SKIP() << "chromium or the local authority is missing (scripts/setup)";
    cloudtest::ServiceStandIn service;
    ASSERT_TRUE (service.isRunning()) << service.getError();

    ScopedMachineLock displayLock { "x11-display-focus" };
    const auto home = makeTempFolder ("first run home");
    useHome (home);
    Options::setValue (OptionKeys::InternalApiHostUrl, service.baseUrl()); // all that is seeded
#if defined(__SANITIZE_ADDRESS__)
    // The system's OpenGL driver, which a first run's window starts on, keeps
    // allocations that the leak checker reports as leaks: the sanitizer
    // build runs the journey on the software renderer.
    Options::setValue ("DefaultRenderer", "Software Renderer");
#endif

    const auto library = home.getChildFile ("Field Sounds");
    const auto files = writeLibrary (library);
    ASSERT_EQ (files.size(), (int) librarySounds().size());
    const auto& edited = editedText;
    const int firstPort = freePortRange();
    auto pages = std::make_shared<FirstRunApplication::OpenedPages>();

    {
        FirstRunApplication user (pages);
        ASSERT_TRUE (user.launch (firstPort));
        ASSERT_TRUE (user.signInThroughBrowser());
        ASSERT_TRUE (user.ready()) << "start-up never ended";
        auto& main = user.main();

        // The signed-in user's root and sections are there from the start.
        ASSERT_TRUE (pumpUntil ([&] { return findNamed (user.panelRoot(), "My Collections").isValid(); }, bound)) << "no My Collections section";

        ASSERT_TRUE (user.importIntoNewCollection (library, collectionName));
        auto& manager = main.getSearchManager();
        // Its end narrows the results to it.
        const auto narrowed = [&]
        {
            for (const auto& filter : manager.getQuery().filters)
                if (filter.kind == SearchFilter::transaction && ! filter.values.isEmpty())
                    return true;
            return false;
        };
        ASSERT_TRUE (pumpUntil (narrowed, bound)) << "the import never ended";

        // The new collection is under My Collections and reaches the service
        // (a sync pass has run since the import, and the panel has reloaded).
        ASSERT_TRUE (pumpUntil ([&] { return findNamed (user.panelRoot(), collectionName).isValid(); }, bound)) << "the collection is not in the panel";
        EXPECT_EQ (sectionOf (findNamed (user.panelRoot(), collectionName)), CollectionIds::myc);
        EXPECT_TRUE (pumpUntil ([&] { return jsonHoldsName (collectionsOnService (service), collectionName); }, bound))
            << "the service never heard of the collection: " << juce::JSON::toString (collectionsOnService (service), true);

        // The results are exactly the imported sounds, all of them loaded.
        juce::StringArray expected;
        for (const auto& file : files)
            expected.add (file.getFileName());
        expected.sort (true);
        const auto shown = [&]
        {
            auto names = user.resultFileNames();
            names.sort (true);
            return names.joinIntoString ("|");
        };
        EXPECT_TRUE (pumpUntil ([&] { return manager.areAllEnabledSourcesExhausted() && shown() == expected.joinIntoString ("|"); }, bound))
            << "the results: " << shown();
        EXPECT_EQ (main.getResultsPanel().getTable().getNumRows(), files.size());

        // Collections > Create New makes a collection.
        const auto before = findNamed (user.panelRoot(), "Collection").isValid();
        ASSERT_FALSE (before);
        user.application().getCommandManager().invokeDirectly (CommandIds::createCollection, false);
        EXPECT_TRUE (pumpUntil ([&] { return findNamed (user.panelRoot(), "Collection").isValid(); }, 10000)) << "Create New made nothing";
        if (dynamic_cast<juce::TextEditor*> (juce::Component::getCurrentlyFocusedComponent()) != nullptr)
            xdotool ({ "key", "Return" }); // the new title's editor, as it opened

        // A local sound plays, and an edit of it is saved.
        main.performCommand (CommandIds::search);
        ASSERT_TRUE (user.typeInto (main.getSearchField().getEditor(), "thunder"));
        ASSERT_TRUE (xdotool ({ "key", "Return" }));
        // The catalogue has its thunder too: the row of the local file.
        int row = -1;
        ASSERT_TRUE (pumpUntil (
            [&]
            {
            row = user.resultFileNames().indexOf (files[0].getFileName());
            return row >= 0 && main.getResultsPanel().getTable().getNumRows() > row;
            },
            bound))
            << "the search found " << user.resultFileNames().joinIntoString (", ");
        user.meter.peak = 0.0f;
        ASSERT_TRUE (user.selectAndPlay (row));
        EXPECT_TRUE (pumpUntil ([&] { return main.getTransport().isPlaying() && user.meter.peak.load() > 0.01f; }, bound)) << "the device heard nothing";
        user.stopPlaying();

        auto& info = main.getMetaDataPanel();
        ASSERT_TRUE (pumpUntil ([&] { return info.isShowingSounds(); }, bound));
        auto* entry = info.findEntryForColumn (SoundStore::columnIdOf (SoundFields::description));
        ASSERT_TRUE (entry != nullptr && entry->isEditable());
        entry->onEditRequested (entry);
        auto& editor = info.getEditor();
        ASSERT_TRUE (editor.isVisible());
        editor.setText (edited, true);
        editor.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        ASSERT_TRUE (pumpUntil ([&] { return ! editor.isVisible(); }, bound));
        ASSERT_TRUE (pumpUntil (
            [&]
            { return main.getDatabase().findSoundByUuidOrPath ({}, files[0].getFullPathName()).getProperty (SoundFields::description).toString() == edited; },
            bound));

        // A catalogue sound whose preview is FLAC loads and plays (the search
        // box emptied by its clear button lists the catalogue).
        ASSERT_TRUE (user.clickUntil (main.getSearchClearButton(), [&] { return main.getSearchField().getText().isEmpty(); }));
        int flacRow = -1;
        ASSERT_TRUE (pumpUntil (
            [&]
            {
            flacRow = user.findRow (
                [] (const VeskSound& sound)
                {
                return sound.getProperty (SoundFields::sourceId).toString() != SourceIds::localDatabaseSource
                       && sound.getProperty (SoundFields::previewUrl).toString().endsWith (".flac");
            });
            return flacRow >= 0;
            },
            bound))
            << "no catalogue sound with a FLAC preview among " << manager.getNumResults() << " results";
        user.meter.peak = 0.0f;
        ASSERT_TRUE (user.selectAndPlay (flacRow));
        EXPECT_TRUE (main.getSoundLoader().getCachedFilePath().endsWithIgnoreCase (".flac")) << main.getSoundLoader().getCachedFilePath();
        EXPECT_TRUE (pumpUntil ([&] { return main.getTransport().isPlaying() && user.meter.peak.load() > 0.01f; }, bound)) << "the preview was not heard";
        user.stopPlaying();

        // A local sound plays on a JACK device: the transport's position moves.
        DummyJack jack;
        if (! jack.started)
        {
            ADD_FAILURE() << "no JACK server (Debian package jackd2)";
        }
        else if (useJackOutput (user.application().getDeviceManager(), jack))
        {
            const auto localRow =
                user.findRow ([&] (const VeskSound& sound) { return sound.getProperty (SoundFields::filePath).toString() == files[1].getFullPathName(); });
            ASSERT_GE (localRow, 0) << "the local sound is not among the results";
            ASSERT_TRUE (user.selectAndPlay (localRow));
            EXPECT_TRUE (pumpUntil ([&] { return main.getTransport().isPlaying() && main.getTransportPosition() > 0.1; }, bound))
                << "the transport stands at " << main.getTransportPosition();
            user.stopPlaying();
        }

        EXPECT_TRUE (user.quit());
    }

    // The second start, on the database the first made: signed in from the
    // stored sign-in, everything kept.
    const auto report = home.getChildFile ("second start.txt");
    const auto spec = home.getFullPathName() + "|" + juce::String (firstPort) + "|" + report.getFullPathName();
    ::setenv (childVariable, spec.toRawUTF8(), 1);
    LaunchedProcess child;
    LaunchedProcess::Options options;
    options.endWithParent = true;
    ASSERT_TRUE (child.start ({ juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName().toStdString(),
                                "--gtest_filter=FirstRunJourneyChild.StartsAgainAndReportsWhatItFinds" },
                              options));
    ::unsetenv (childVariable);
    const bool ended = pumpUntil ([&] { return ! child.isRunning(); }, 4 * bound);
    if (! ended)
    {
        child.kill();
        child.waitForExit (10000);
    }
    ASSERT_TRUE (ended) << "the second start never ended: " << report.loadFileAsString();
    EXPECT_EQ (child.getExitCode(), 0) << report.loadFileAsString();
    juce::StringPairArray found;
    for (const auto& line : juce::StringArray::fromLines (report.loadFileAsString()))
        found.set (line.upToFirstOccurrenceOf (" ", false, false), line.fromFirstOccurrenceOf (" ", false, false));
    EXPECT_EQ (found["section"], CollectionIds::myc) << "the collection is gone or moved";
    EXPECT_EQ (found["createNew"], "there") << "the collection made by Create New is gone";
    EXPECT_EQ (found["inCollection"], juce::String (files.size())) << "sounds left the collection";
    EXPECT_EQ (found["description"], edited) << "the edit is gone";
    EXPECT_EQ (found["quit"], "yes");
}

TEST (FirstRunJourneyChild, StartsAgainAndReportsWhatItFinds)
{
    const char* spec = std::getenv (childVariable);
    if (spec == nullptr)
        GTEST_SKIP() << "run by the first-run journey";
    const auto parts = juce::StringArray::fromTokens (spec, "|", "");
    ASSERT_EQ (parts.size(), 3);
    const juce::File home (parts[0]);
    useHome (home);
    const juce::File report (parts[2]);
    const auto line = [&] (const juce::String& text) { report.appendText (text + "\n"); };

    auto pages = std::make_shared<FirstRunApplication::OpenedPages>();
    FirstRunApplication user (pages);
    ASSERT_TRUE (user.launch (parts[1].getIntValue()));
    ASSERT_TRUE (user.ready()) << "the second start never ended";
    EXPECT_TRUE (pages->last().isEmpty()) << "the stored sign-in was not used";
    auto& main = user.main();
    pumpUntil ([&] { return findNamed (user.panelRoot(), collectionName).isValid(); }, bound);
    const auto node = findNamed (user.panelRoot(), collectionName);
    line ("section " + sectionOf (node));
    line (juce::String ("createNew ") + (findNamed (user.panelRoot(), "Collection").isValid() ? "there" : "gone"));

    // The import made a collection of the folder below it: its sounds are
    // in the collection or one below.
    juce::StringArray ids;
    std::function<void (const juce::ValueTree&)> collect = [&] (const juce::ValueTree& n)
    {
        ids.add (n.getProperty (F::id).toString());
        for (const auto& child : n)
            collect (child);
    };
    if (node.isValid())
        collect (node);
    int inCollection = 0;
    const auto library = home.getChildFile ("Field Sounds");
    for (const auto& file : library.findChildFiles (juce::File::findFiles, false))
    {
        const auto collections = main.getDatabase().findSoundByUuidOrPath ({}, file.getFullPathName()).getProperty (SoundFields::userLib);
        bool inIt = false;
        for (const auto& id : ids)
            inIt = inIt || (collections.isArray() ? collections.getArray()->contains (id) : collections.toString() == id);
        inCollection += inIt ? 1 : 0;
    }
    line ("inCollection " + juce::String (inCollection));
    const auto wav = library.getChildFile (librarySounds()[0].name + librarySounds()[0].extension);
    line ("description " + main.getDatabase().findSoundByUuidOrPath ({}, wav.getFullPathName()).getProperty (SoundFields::description).toString());
    line (juce::String ("quit ") + (user.quit() ? "yes" : "no"));
}
} // namespace orvanta::test::journey
