#pragma once

#include "ui/look/Animation.h"

#include <memory>
#include <vector>

// Runs a list of animations one after the other, optionally in a loop.
class SequentialAnimation : public Animation
{
public:
    SequentialAnimation();
    ~SequentialAnimation() override;

    void add (std::shared_ptr<Animation> animation);

    void start() override;
    void stop() override;
    bool isRunning() const override;

private:
    void startCurrent();
    void step();

    std::vector<std::shared_ptr<Animation>> animations;
    int currentIndex = 0;
    bool running = false;
};
