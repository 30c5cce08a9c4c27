/*
 * Animates the bar by looping two sweeps, 0 to 1 and then 1 to 0, whose setter turns the position
 * into segmentX and segmentWidth and asks for a repaint. paint hands those numbers to the
 * look-and-feel, and draws nothing if that look lacks the loading-bar methods.
 */
#include "ui/look/LoadingBar.h"

#include "ui/look/LoadingBarLookAndFeelMethods.h"
#include "ui/look/PropertyAnimation.h"

LoadingBar::LoadingBar()
    : animation (std::make_unique<SequentialAnimation>())
{
    animation->loop = true;

    for (const auto& [from, to] : { std::pair<double, double> { 0.0, 1.0 }, { 1.0, 0.0 } })
    {
        auto sweep = std::make_shared<PropertyAnimation> (from, to, 1000, Animation::linear);
        sweep->setter = [this] (const juce::var& v) { setAnimationPosition ((double) v); };
        animation->add (sweep);
    }
}

LoadingBar::~LoadingBar()
{
    // The setters hold this, so no sweep may run once the bar is going.
    animation->stop();
    animation.reset();
}

void LoadingBar::start() { animation->start(); }

void LoadingBar::stop() { animation->stop(); }

bool LoadingBar::isRunning() const { return animation->isRunning(); }

// With a width of 400, b is 100 and c is 150. At x = 0.5 the segment is 100 wide and, with the
// easing at 1, starts at 150, so it sits centred; at x = 1 it has width 0 at 400.
void LoadingBar::setAnimationPosition (double x)
{
    const auto W = getWidth();
    const auto b = (int) (0.25 * W);
    const auto c = area.getWidth() / 2 - b / 2;

    if (x <= 0.5)
    {
        const auto t = 2.0 * x;
        segmentWidth = (int) (b * t);
        segmentX = (int) (Animation::ease (0.0, 1.0, t, Animation::quadraticIn) * c);
    }
    else
    {
        const auto t = juce::jmin (1.0, 2.0 * (x - 0.5));
        segmentWidth = (int) ((1.0 - t) * b);
        segmentX = (int) (Animation::ease (0.0, 1.0, t, Animation::quadraticOut) * c + c + b - segmentWidth);
    }

    repaint (0, 0, W, getHeight());
}

void LoadingBar::paint (juce::Graphics& g)
{
    auto* methods = dynamic_cast<LoadingBarLookAndFeelMethods*> (&getLookAndFeel());
    if (methods == nullptr)
        return;

    methods->drawLoadingBarBackground (g, *this, 0, 0, getWidth(), getHeight());
    methods->drawLoadingBarProgress (g, *this, area.getX() + segmentX, area.getY(), segmentWidth, area.getHeight());
}

void LoadingBar::resized() { area = { 0, 0, getWidth(), getHeight() }; }
