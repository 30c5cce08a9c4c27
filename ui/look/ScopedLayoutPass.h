#pragma once

// One synchronous relayout of a part of a window.
//
// On X11 every bounds change of a showing component asks the X server
// whether its window is minimised (juce::Component::isShowing reads the
// window's WM_STATE property), one round trip for each child moved or
// resized. While a ScopedLayoutPass lives on the message thread, that
// question is put to the server once per window and answered from the first
// reply afterwards; no event is handled during the pass, so the answer could
// not have been acted on any sooner. Passes nest: the outermost one ends the
// remembered answers. Off the message thread, or without a display, it does
// nothing.
class ScopedLayoutPass
{
public:
    ScopedLayoutPass();
    ~ScopedLayoutPass();

    // Whether a pass is under way on the message thread.
    static bool isActive() noexcept;

private:
    bool counted = false;

    ScopedLayoutPass (const ScopedLayoutPass&) = delete;
    ScopedLayoutPass& operator= (const ScopedLayoutPass&) = delete;
};
