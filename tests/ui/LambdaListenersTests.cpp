/*
 * Checks a change listener that wraps a lambda and ties its registration to its own lifetime.
 * Creating it registers with the broadcaster, and deleting it ends the calls.
 */
#include "support/TestSupport.h"

#include "ui/look/LambdaListeners.h"

#include <gtest/gtest.h>

TEST (LambdaListeners, CallbackRunsWithTheBroadcasterOnEveryChange)
{
    juce::ChangeBroadcaster broadcaster;
    std::vector<juce::ChangeBroadcaster*> seen;
    // Declared after the broadcaster and the vector, so it is destroyed first, while both still
    // exist.
    auto listener = LambdaListeners::createChangeListener (&broadcaster, [&] (juce::ChangeBroadcaster* b) { seen.push_back (b); });

    broadcaster.sendSynchronousChangeMessage();
    broadcaster.sendChangeMessage();
    // The synchronous message has already arrived; the other one is delivered by the message loop,
    // which has to be pumped.
    orvanta::test::pumpUntil ([&] { return seen.size() >= 2; }, 2000);
    ASSERT_EQ (seen.size(), 2u); // registered once: one call per message
    EXPECT_EQ (seen[0], &broadcaster);
    EXPECT_EQ (seen[1], &broadcaster);
}

TEST (LambdaListeners, DeletingTheListenerUnregistersIt)
{
    juce::ChangeBroadcaster broadcaster;
    int calls = 0;
    auto listener = LambdaListeners::createChangeListener (&broadcaster, [&] (juce::ChangeBroadcaster*) { ++calls; });
    listener.reset();
    broadcaster.sendSynchronousChangeMessage();
    EXPECT_EQ (calls, 0);
}

TEST (LambdaListeners, NullBroadcasterGivesAListenerThatIsNeverCalled)
{
    int calls = 0;
    auto listener = LambdaListeners::createChangeListener (nullptr, [&] (juce::ChangeBroadcaster*) { ++calls; });
    // A null broadcaster still yields a real object, which must also be deletable without one.
    ASSERT_NE (listener, nullptr);
    listener.reset();
    EXPECT_EQ (calls, 0);
}
