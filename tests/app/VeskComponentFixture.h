/*
 * Provides the setup for tests that need the real main component and a real database server
 * instead of the workspace fake. VeskComponentTest starts the application with SignInServices,
 * takes the component from it and points its database at a private server copy and port range. A
 * test then calls report() to sign in and can poll databaseReady() until the database is up.
 * loadTestTone() gives such a test a playable sound.
 */
#pragma once

#include "ShellFakes.h"
#include "app/MainComponent.h"
#include "app/MainWindow.h"
#include "app/VeskApplication.h"
#include "app/VeskComponent.h"
#include "core/Options.h"
#include "core/ResourceUtilities.h"
#include "database/server/DatabaseAccount.h"
#include "support/DisplayTest.h"
#include "support/TestSupport.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>

namespace orvanta::test
{
// The count of three belongs with the first + 3 in SetUp(); change both together.
inline int freePortRange() { return findFreePortRange (3); }

// The bundled server, copied into the test home once, so that it runs
// under a path (and process) of the test's own.
inline juce::File privateServerCopy()
{
    const auto copy = testHome().getChildFile ("servers").getChildFile ("mongod");
    if (! copy.existsAsFile())
    {
        copy.getParentDirectory().createDirectory();
        ResourceUtilities::getResourcesFolder().getChildFile ("mongod").copyFileTo (copy);
        copy.setExecutePermission (true);
    }
    return copy;
}

// Sign-in as the cloud client gives it: every listener is told, and the
// database gets the signed-in account.
class SignInServices : public ShellServices
{
public:
    void addSignInListener (SignInListener* l) override { listeners.addIfNotAlreadyThere (l); }
    void removeSignInListener (SignInListener* l) override { listeners.removeAllInstancesOf (l); }
    void startAuthentication (int) override { ++authentications; }
    int getSignInStatus() const override { return status; }
    juce::String getClientId() const override { return "client-1"; }
    bool userAgreedToAnalytics() const override { return false; }
    bool checkConnectionNow() override { return false; }
    bool handleUri (const juce::String&) override { return false; }
    bool isCollectionSyncRunning() override { return false; }
    std::unique_ptr<juce::AnalyticsDestination> createAnalyticsDestination (bool) override { return {}; }
    juce::String getOpenedAudioDeviceName() override { return {}; }
    bool openSignInPage() override { return false; }
    // Gives the database the shared account, so a later report() reaches it without attaching
    // again. A null database detaches and is merely remembered.
    void attachDatabase (VeskDatabase* database, std::function<void (const juce::String&)>) override
    {
        if (database != nullptr)
            database->setAccount (account);
        attached = database;
    }

    // The status and the account are updated before anyone is told, so a listener that asks for
    // them during the call gets the new values.
    void report (int newStatus)
    {
        status = newStatus;
        account->set ("user-1", newStatus);
        // A listener may remove itself or another while being told. The loop therefore walks a
        // copy, and the check against the live list skips one that has been removed meanwhile.
        const auto toTell = listeners;
        for (auto* l : toTell)
            if (listeners.contains (l))
                l->signInStatusChanged (newStatus);
    }

    juce::Array<SignInListener*> listeners;
    std::shared_ptr<SettableDatabaseAccount> account = std::make_shared<SettableDatabaseAccount>();
    VeskDatabase* attached = nullptr;
    int status = 0, authentications = 0;
};

// The application with the real main component, its database served by a
// private copy of the server on ports of its own.
class VeskComponentTest : public orvanta::test::DisplayTest
{
protected:
    void SetUp() override
    {
        // The base fixture can skip the test. TearDown() still runs after that, which is why it
        // tests app for null.
        if (IsSkipped())
            return;
        orvanta::test::useOwnRuntimeFolder();
        // Both options are stored before the application is created, so that its start-up finds
        // them.
        Options::setValue ("IsFirstLaunch", "0");
        Options::setValue ("DefaultRenderer", "Software Renderer");

        serverCopy = privateServerCopy();

        auto s = std::make_unique<SignInServices>();
        services = s.get();
        // No workspace factory is given, so the application builds its real component, which the
        // cast below relies on.
        app = std::make_unique<VeskApplication> (std::move (s), nullptr);
        app->initialise ({});
        component = dynamic_cast<VeskComponent*> (app->getWorkspace());
        ASSERT_NE (component, nullptr);

        // The server object exists only once initialise() has built the component. Its executable
        // and ports are set here, before a test body reports a sign-in.
        auto& server = component->getDatabase().getServerProcess();
        server.setExecutable (serverCopy);
        server.setProductProcessWord ({});
        const auto first = freePortRange();
        server.setPortRange (first, first + 3);
    }

    void TearDown() override
    {
        if (app != nullptr)
            app->shutdown();
        app = nullptr;
    }

    bool databaseReady() { return component->getDatabase().getInitState() == InitState::initStateCompleted; }

    orvanta::test::ScopedMachineLock displayLock { "x11-display-focus" };
    juce::File serverCopy;
    std::unique_ptr<VeskApplication> app;
    SignInServices* services = nullptr;
    VeskComponent* component = nullptr;
};
// Loads a one-second stereo tone and waits until its clip is ready.
inline bool loadTestTone (VeskComponent& component)
{
    const auto file = orvanta::test::testHome().getChildFile ("TestTone.wav");
    {
        // 48000 samples at 48000 Hz make one second. A step of 0.05 radians per sample gives a
        // tone of about 382 Hz, at a quarter of full scale.
        juce::AudioBuffer<float> b (2, 48000);
        for (int i = 0; i < b.getNumSamples(); ++i)
            for (int c = 0; c < 2; ++c)
                b.setSample (c, i, 0.25f * std::sin ((float) i * 0.05f));
        juce::WavAudioFormat wav;
        auto out = file.createOutputStream();
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (out.get(), 48000.0, 2, 24, {}, 0));
        if (writer == nullptr)
            return false;
        // The writer owns the stream only if it was created. Releasing it after the null check
        // means that a failure still deletes the stream and a success does not delete it twice.
        // The enclosing block then destroys the writer, which completes the file before it is
        // loaded.
        out.release();
        writer->writeFromAudioSampleBuffer (b, 0, b.getNumSamples());
    }
    Options::setBool ("AutoplayEnabled", false);
    // These values are not read from the file, so they must be kept in step with the buffer and
    // the writer's arguments above.
    VeskSound sound;
    sound.setProperty ("veskUUID", "command-tone");
    sound.setProperty ("filePath", file.getFullPathName());
    sound.setProperty ("durationSeconds", 1.0);
    sound.setProperty ("sampleRate", 48000);
    sound.setProperty ("bitDepth", 24);
    sound.setProperty ("channelNumber", "2");
    auto& loader = component.getSoundLoader();
    // A refused load returns false at once. Otherwise the clip may appear late and become ready
    // later still, so both are polled for up to ten seconds.
    return loader.loadFile (sound, true) && pumpUntil ([&] { return loader.getCurrentClip() != nullptr && loader.getCurrentClip()->isReady(); }, 10000);
}
} // namespace orvanta::test
