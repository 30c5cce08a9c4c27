/*
 * Chains its children through their completion callbacks: starting one installs a callback that
 * advances the index and starts the next. After the last child the sequence either wraps to the
 * first or stops and reports its own completion. Adding a child hands over its onComplete, which
 * is overwritten whenever its turn comes.
 */
#include "ui/look/SequentialAnimation.h"

SequentialAnimation::SequentialAnimation() = default;

SequentialAnimation::~SequentialAnimation()
{
    if (currentIndex >= 0 && currentIndex < (int) animations.size())
        animations[(size_t) currentIndex]->stop();

    // Children may be shared and outlive the sequence: they must not call
    // back into it.
    for (auto& a : animations)
        a->onComplete = [] {};
}

void SequentialAnimation::add (std::shared_ptr<Animation> animation)
{
    if (animation != nullptr)
        animations.push_back (std::move (animation));
}

void SequentialAnimation::start()
{
    if (animations.empty())
        return;

    // There is no resuming: a start after a stop begins again at the first child.
    currentIndex = 0;
    running = true;
    startCurrent();
}

void SequentialAnimation::startCurrent()
{
    auto& child = animations[(size_t) currentIndex];
    child->onComplete = [this] { step(); };
    child->start();
}

void SequentialAnimation::step()
{
    ++currentIndex;

    if (currentIndex >= (int) animations.size())
    {
        // Rewinding comes first, so the stop below reaches the first child, not the one that has
        // just finished.
        currentIndex = 0;

        if (! loop)
        {
            // Stopping before reporting means isRunning() is already false inside the callback.
            stop();
            onComplete();
            return;
        }
    }

    startCurrent();
}

void SequentialAnimation::stop()
{
    if (currentIndex >= 0 && currentIndex < (int) animations.size())
        animations[(size_t) currentIndex]->stop();
    running = false;
}

bool SequentialAnimation::isRunning() const { return running; }
