/*
 * Readies an X server that has no window manager for JUCE windows, and keeps throwaway image files
 * for tests that need a real path. The two parts share no state: the server setup uses its own
 * short connection, while each fixture writes its file on construction and deletes it on
 * destruction.
 */
#include "LookTestHelpers.h"

#include "core/ResourceUtilities.h"

#include <X11/Xlib.h>

namespace looktest
{
namespace
{
int ignoreXError (Display*, XErrorEvent*) { return 0; }
} // namespace

void prepareXServerForWindows()
{
    // Xlib keeps one error handler for the whole process, so this stays in force after the
    // function returns, also when no display could be opened.
    XSetErrorHandler (ignoreXError);

    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return;

    const char* const names[] = { "WM_PROTOCOLS",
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
                                  "UTF8_STRING" };
    // False means "not only if it exists": a missing atom is created instead of None being
    // returned.
    for (auto* name : names)
        XInternAtom (display, name, False);

    XSync (display, False);
    XCloseDisplay (display);
}

ImageFixture::ImageFixture (const juce::String& content, const juce::String& extension)
{
    // A fresh UUID keeps fixtures that live at the same time from sharing a file.
    relativePath = "test-fixtures/" + juce::Uuid().toString() + extension;
    file = ResourceUtilities::getImagesFolder().getChildFile (relativePath);
    file.getParentDirectory().createDirectory();
    file.replaceWithText (content);
}

// Removes just the file; the test-fixtures folder stays.
ImageFixture::~ImageFixture() { file.deleteFile(); }
} // namespace looktest
