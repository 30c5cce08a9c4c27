#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace windowmsg
{
// Finding another application's windows on the X display, handing one of
// them a block of data and reading its answer, and asking the window
// manager to bring a window to the front. Every call opens its own
// connection to the display named by $DISPLAY (so it may be called from
// any thread and never shares the connection of the user interface) and
// closes it before it returns. Without a display every call fails softly:
// no windows, no reply, nothing raised.
//
// The data message: the sender creates a window of its own that is never
// mapped, stores the data in the property dataAtomName (type dataAtomName,
// format 8) of that window and sends the target a client message of type
// dataAtomName, format 32, with
//   l[0] the sender's window, l[1] the data word, l[2] the data's length in
//   bytes, l[3] the property's atom, l[4] a serial number.
// The receiver reads (and deletes) the property and answers with a client
// message of type replyAtomName to the sender's window with
//   l[0] the reply (a non-zero reply accepts the data), l[1] the serial.
inline constexpr const char* dataAtomName = "ORVANTA_WINDOW_DATA";
inline constexpr const char* replyAtomName = "ORVANTA_WINDOW_DATA_REPLY";

// An X window id; 0 is no window.
using WindowId = unsigned long;

struct WindowInfo
{
    WindowId id = 0;
    std::string instanceName; // first part of WM_CLASS
    std::string className; // second part of WM_CLASS
    std::string title; // _NET_WM_NAME, else WM_NAME
};

// Whether $DISPLAY names a display that can be opened.
bool isDisplayAvailable();

// The windows below parent (0: the root window), depth-first, each parent
// before its children, siblings bottom to top. Only windows that carry a
// WM_CLASS or a title are listed; the search still descends through the
// others (window-manager frames).
std::vector<WindowInfo> listWindows (WindowId parent = 0);

// The first listed window whose WM_CLASS (either part) equals windowClass
// and whose title equals title, both compared exactly; an empty text
// matches every window. 0 when there is none.
WindowId findWindow (const std::string& windowClass, const std::string& title);

// The first listed window whose WM_CLASS (either part) contains
// classPart or whose title contains titlePart, ignoring ASCII case; an
// empty part matches nothing. 0 when there is none.
WindowId findWindowContaining (const std::string& classPart, const std::string& titlePart);

// The title of a window ("" when it has none or does not exist).
std::string getWindowTitle (WindowId window);

enum class SendStatus
{
    replied, // the receiver answered; see reply
    noDisplay,
    noWindow, // the target does not exist
    timedOut // no answer within the time given
};

struct SendResult
{
    SendStatus status = SendStatus::noDisplay;
    long reply = 0;
};

// Sends the data to the target as described above and waits up to
// timeoutMs for its answer.
SendResult sendData (WindowId target, std::uint32_t dataWord, const void* data, std::size_t size, int timeoutMs);

// Asks the window manager to activate the window (_NET_ACTIVE_WINDOW, as
// an application request) and raises it. False when there is no display or
// no such window.
bool bringToFront (WindowId window);
} // namespace windowmsg
