#include "core/base/Clock.h"

#include <optional>

namespace {
std::optional<QDateTime> g_fixedNow;
}

namespace Clock {

Date Now()
{
    const QDateTime now = g_fixedNow ? *g_fixedNow : QDateTime::currentDateTime();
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
