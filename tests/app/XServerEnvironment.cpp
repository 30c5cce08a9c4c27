// Windows of these tests live on a virtual X server without a window
// manager. JUCE asks for some atoms only if they exist already and, outside
// a stand-alone application, installs no X error handler; so the atoms are
// made first and X errors are ignored, as the application's own handler does.

#include <gtest/gtest.h>

#include <X11/Xlib.h>

namespace
{
int ignoreXError (Display*, XErrorEvent*) { return 0; }

class XServerEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        XSetErrorHandler (ignoreXError);
        auto* display = XOpenDisplay (nullptr);
        if (display == nullptr)
            return;

        for (auto* name : { "WM_PROTOCOLS",
                            "WM_TAKE_FOCUS",
                            "WM_DELETE_WINDOW",
                            "_NET_WM_PING",
                            "WM_CHANGE_STATE",
                            "WM_STATE",
                            "_NET_WM_WINDOW_TYPE",
                            "_NET_WM_WINDOW_TYPE_NORMAL",
                            "_NET_WM_WINDOW_TYPE_DIALOG",
                            "_NET_WM_STATE",
                            "_NET_WM_STATE_HIDDEN",
                            "_NET_WM_STATE_SKIP_TASKBAR",
                            "_NET_WM_STATE_ABOVE",
                            "_MOTIF_WM_HINTS",
                            "_NET_WM_ALLOWED_ACTIONS",
                            "_NET_FRAME_EXTENTS",
                            "_NET_WM_NAME",
                            "UTF8_STRING",
                            "_NET_WM_ICON",
                            "_NET_WM_PID",
                            "_NET_WM_STATE_FULLSCREEN" })
            XInternAtom (display, name, False);

        XSync (display, False);
        XCloseDisplay (display);
    }
};

const auto* const environment = ::testing::AddGlobalTestEnvironment (new XServerEnvironment());
} // namespace
