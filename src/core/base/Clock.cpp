#include "core/base/Clock.h"

#include <optional>

namespace {
std::optional<QDateTime> g_fixedNow;
}

namespace Clock {

QDateTime CurrentDateTime()
{
    return g_fixedNow ? *g_fixedNow : QDateTime::currentDateTime();
}

Date Now()
{
    const QDateTime now = CurrentDateTime();
    const QDate d = now.date();
    const QTime t = now.time();
    return Date(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second());
}

void SetNowForTesting(const QDateTime& fixed)
{
    g_fixedNow = fixed;
}

void ResetForTesting()
{
    g_fixedNow.reset();
}

} // namespace Clock
