// The notification module's entry: DesktopNotice, sent and waited for as the runner asks.
#include "cli/NoticeEntry.h"

#include "cli/DesktopNotice.h"

#include <QString>
#include <QtGlobal>

extern "C" Q_DECL_EXPORT int TessalyShowDesktopNotice(const char* summary, const char* body, const char* source)
{
    DesktopNotice notice;
    if (!notice.Send(QString::fromUtf8(summary), QString::fromUtf8(body), QString::fromUtf8(source),
                     DesktopNotice::WindowProgram())) {
        return 0;
    }
    notice.Wait();
    return 1;
}

// The runner calls it through this type.
[[maybe_unused]] static constexpr NoticeEntry::Function kEntry = &TessalyShowDesktopNotice;
