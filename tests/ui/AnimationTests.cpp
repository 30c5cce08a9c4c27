/*
 * Checks the easing curves, animations of a single value and sequences of animations. Most tests
 * do without real time: ManualAnimation replaces the clock and calls the timer callback itself,
 * and StepAnimation ends when finish() is called. Values arrive through setter and the end of a
 * run through onComplete, so the tests record both and compare. Two tests use the real timer and
 * therefore have to run the message loop with pumpUntil().
 */
#include "support/TestSupport.h"

#include "ui/look/PropertyAnimation.h"
#include "ui/look/SequentialAnimation.h"

#include <gtest/gtest.h>

namespace
{
// An animation on a clock the test moves by hand.
struct ManualAnimation : PropertyAnimation
{
    using PropertyAnimation::PropertyAnimation;
    juce::uint32 now = 1000;
    juce::uint32 getMillisecondCounter() const override { return now; }
    // The clock moves before the callback, which then sees the new time. Tests that use tick() do
    // not run the message loop, so no real timer event comes in between.
    void tick (juce::uint32 ms)
    {
        now += ms;
        timerCallback();
    }
};

// A sequence member that completes when the test says so.
struct StepAnimation : Animation
{
    explicit StepAnimation (std::vector<int>& logToUse, int idToUse)
        : log (logToUse)
        , id (idToUse)
    {
    }
    void start() override
    {
        running = true;
        log.push_back (id);
    }
    void stop() override { running = false; }
    bool isRunning() const override { return running; }
    void finish()
    {
        // Cleared before the callback, because onComplete() may lead a looped sequence to start a
        // member again, and that start must not be undone.
        running = false;
        onComplete();
    }
    // Refers to the test's own vector, shared by the members so that it records the order of their
    // starts.
    std::vector<int>& log;
    int id;
    bool running = false;
};
} // namespace

TEST (Easing, CurvesOfTheFourKinds)
{
    struct Case
    {
        int easing;
        double t, expected;
    };
    // Kind 0 is linear. The values of kind 1 fit t², those of kind 2 fit 1 - (1 - t)², and kind 3
    // joins the two at the middle: 2 × 0.25² = 0.125 and 1 - 2 × 0.25² = 0.875. The unknown kinds
    // 7 and -1 yield 0 here, even at t = 1.
    const Case cases[] = {
        { 0, 0.25, 0.25 }, { 0, 1.0, 1.0 },    { 1, 0.5, 0.25 }, { 1, 1.0, 1.0 }, { 2, 0.5, 0.75 }, { 2, 1.0, 1.0 },  { 3, 0.25, 0.125 },
        { 3, 0.5, 0.5 },   { 3, 0.75, 0.875 }, { 3, 1.0, 1.0 },  { 3, 0.0, 0.0 }, { 7, 0.5, 0.0 },  { -1, 1.0, 0.0 },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (Animation::ease (0.0, 1.0, c.t, c.easing), c.expected, 1e-12) << c.easing << " " << c.t;

    // The curve scales the distance from start to end: 10 + 20 × 0.125 = 12.5. The last case runs
    // downwards, from 5 to 1.
    EXPECT_NEAR (Animation::ease (10.0, 30.0, 0.25, 3), 10.0 + 20.0 * 0.125, 1e-12);
    EXPECT_NEAR (Animation::ease (10.0, 30.0, 0.75, 3), 10.0 + 20.0 * 0.875, 1e-12);
    EXPECT_NEAR (Animation::ease (5.0, 1.0, 0.5, 0), 3.0, 1e-12);
}

TEST (PropertyAnimation, LinearRunEndsExactlyAtOneAndCompletesOnce)
{
    ManualAnimation a (0.0, 1.0, 1000, 0);
    std::vector<double> values;
    int completed = 0;
    a.setter = [&] (const juce::var& v) { values.push_back ((double) v); };
    a.onComplete = [&] { ++completed; };

    a.start();
    EXPECT_TRUE (a.isRunning());
    // 1000 ms in steps of 20 make 50 ticks of 0.02 each, and start() sends no value of its own.
    // The limit of 60 leaves room to notice an animation that fails to stop.
    for (int i = 0; i < 60 && a.isRunning(); ++i)
        a.tick (20);

    ASSERT_EQ (values.size(), 50u);
    EXPECT_NEAR (values[0], 0.02, 1e-12);
    EXPECT_NEAR (values[1], 0.04, 1e-12);
    EXPECT_EQ (values.back(), 1.0);
    EXPECT_EQ (completed, 1);
    EXPECT_FALSE (a.isRunning());

    // A late tick past the end still sends exactly 1.
    ManualAnimation late (0.0, 1.0, 1000, 0);
    double last = -1.0;
    late.setter = [&] (const juce::var& v) { last = v; };
    late.start();
    late.tick (1500);
    EXPECT_EQ (last, 1.0);
}

TEST (PropertyAnimation, LoopingNeverCompletesAndRestarts)
{
    ManualAnimation a (0.0, 10.0, 100, 0);
    a.loop = true;
    std::vector<double> values;
    int completed = 0;
    a.setter = [&] (const juce::var& v) { values.push_back ((double) v); };
    a.onComplete = [&] { ++completed; };
    a.start();
    // A round of 100 ms takes five ticks, so index 4 holds the end value and index 5 is 20 ms into
    // the second round. Twelve ticks cover two rounds and part of a third.
    for (int i = 0; i < 12; ++i)
        a.tick (20);

    EXPECT_EQ (completed, 0);
    EXPECT_TRUE (a.isRunning());
    EXPECT_EQ (values[4], 10.0); // end value reached
    EXPECT_NEAR (values[5], 2.0, 1e-12); // then from the start again
    a.stop();
}

TEST (PropertyAnimation, StopSendsNothingMore)
{
    ManualAnimation a (0.0, 1.0, 1000, 0);
    int sent = 0, completed = 0;
    a.setter = [&] (const juce::var&) { ++sent; };
    a.onComplete = [&] { ++completed; };
    a.start();
    a.tick (20);
    // Stopping is not completing: onComplete stays silent, and the one value sent comes from the
    // tick before.
    a.stop();
    EXPECT_FALSE (a.isRunning());
    EXPECT_EQ (sent, 1);
    EXPECT_EQ (completed, 0);
}

TEST (PropertyAnimation, ArrayValuesEaseElementWise)
{
    // The end array is one element shorter on purpose. The result keeps the length of the start
    // array.
    juce::Array<juce::var> from { 0.0, 10.0, 5.0 }, to { 1.0, 20.0 };
    ManualAnimation a (juce::var (from), juce::var (to), 100, 0);
    juce::var last;
    a.setter = [&] (const juce::var& v) { last = v; };
    a.start();
    a.tick (50);
    ASSERT_TRUE (last.isArray());
    ASSERT_EQ (last.size(), 3);
    EXPECT_NEAR ((double) last[0], 0.5, 1e-12);
    EXPECT_NEAR ((double) last[1], 15.0, 1e-12);
    EXPECT_NEAR ((double) last[2], 5.0, 1e-12); // no end element: stays at its start
}

TEST (PropertyAnimation, RunsOnTheMessageThreadTimer)
{
    PropertyAnimation a (0.0, 1.0, 100, 1);
    double last = -1.0;
    int completed = 0;
    a.setter = [&] (const juce::var& v) { last = v; };
    a.onComplete = [&] { ++completed; };
    a.start();
    // The timer fires on the message loop, so the loop has to run. The 5 s are an upper limit for
    // a run of 100 ms.
    EXPECT_TRUE (orvanta::test::pumpUntil ([&] { return completed > 0; }, 5000));
    EXPECT_EQ (last, 1.0);
    EXPECT_EQ (completed, 1);
}

TEST (SequentialAnimation, RunsChildrenInOrderOnceOrLooped)
{
    for (bool looped : { false, true })
    {
        std::vector<int> log;
        // The test keeps its own pointers to the members so that it can finish them by hand while
        // the sequence runs them.
        auto a = std::make_shared<StepAnimation> (log, 1);
        auto b = std::make_shared<StepAnimation> (log, 2);
        SequentialAnimation seq;
        seq.loop = looped;
        int completed = 0;
        seq.onComplete = [&] { ++completed; };
        seq.add (a);
        seq.add (b);

        seq.start();
        EXPECT_TRUE (seq.isRunning());
        for (int i = 0; i < 3 && seq.isRunning(); ++i)
        {
            a->finish();
            if (! seq.isRunning())
                break;
            b->finish();
        }

        if (looped)
        {
            // Three rounds give six starts. The seventh is member 1, started again as soon as
            // member 2 finished for the third time, and it is the one that stop() has to reach.
            EXPECT_EQ (log, (std::vector<int> { 1, 2, 1, 2, 1, 2, 1 }));
            EXPECT_EQ (completed, 0);
            EXPECT_TRUE (seq.isRunning());
            seq.stop();
            EXPECT_FALSE (a->isRunning());
        }
        else
        {
            EXPECT_EQ (log, (std::vector<int> { 1, 2 }));
            EXPECT_EQ (completed, 1);
        }
        EXPECT_FALSE (seq.isRunning());
    }

    // A sequence without members has nothing to wait for, so it is not running after start().
    SequentialAnimation empty;
    empty.start();
    EXPECT_FALSE (empty.isRunning());
}

TEST (SequentialAnimation, LoopedTimerSequenceNeverCompletes)
{
    auto there = std::make_shared<PropertyAnimation> (0.0, 1.0, 40, 0);
    auto back = std::make_shared<PropertyAnimation> (1.0, 0.0, 40, 0);
    int ends = 0;
    double last = -1.0;
    for (auto* a : { there.get(), back.get() })
        a->setter = [&] (const juce::var& v)
        {
            last = v;
            // Compares exactly, since a run ends precisely on its end value. Five such ends are
            // more than one round of two members gives, so the sequence must have started over.
            if ((double) v == 0.0 || (double) v == 1.0)
                ++ends;
        };

    SequentialAnimation seq;
    seq.loop = true;
    int completed = 0;
    seq.onComplete = [&] { ++completed; };
    seq.add (there);
    seq.add (back);
    seq.start();
    EXPECT_TRUE (orvanta::test::pumpUntil ([&] { return ends >= 5; }, 5000));
    EXPECT_EQ (completed, 0);
    EXPECT_TRUE (seq.isRunning());
    seq.stop();
    EXPECT_FALSE (there->isRunning() || back->isRunning());
}
