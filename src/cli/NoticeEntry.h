#pragma once

// The one function the notification module (tessaly-notice, see src/cli/CMakeLists.txt) gives the
// runner, which looks it up by this name once the module is loaded. Plain C types cross between the
// two, so the runner asks nothing of the module but this one symbol.
namespace NoticeEntry {

// Shows one notification with `summary` over `body` (UTF-8), whose action opens the window's calendar
// of `source` (DesktopNotice::WindowProgram()), and waits for it as DesktopNotice::Wait does. 1 when
// the notification was shown, 0 when nothing could be (no session bus, no notification service).
using Function = int (*)(const char* summary, const char* body, const char* source);

inline constexpr char kName[] = "TessalyShowDesktopNotice";

} // namespace NoticeEntry
