#pragma once

#include <functional>

// A value animation that can be started and stopped: the interface shared by
// single-value animations and sequences of animations.
class Animation
{
public:
    enum Easing
    {
        linear = 0,
        quadraticIn = 1,
        quadraticOut = 2,
        quadraticInOut = 3
    };

    virtual ~Animation();
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;

    // The value between s (t = 0) and e (t = 1) for an easing; an unknown
    // easing gives s.
    static double ease (double s, double e, double t, int easing);

    std::function<void()> onComplete = [] {};
    bool loop = false;
};
