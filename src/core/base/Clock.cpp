/*
 * All readings of now derive from one optional fixed moment: once SetNowForTesting sets it,
 * CurrentDateTime, CurrentMoment and Now return it instead of the system clock until
 * ResetForTesting.
 */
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

QDateTime CurrentMoment()
{
    return g_fixedNow ? g_fixedNow->toUTC() : QDateTime::currentDateTimeUtc();
}

Date Now()
{
    return Date::FromDateTime(CurrentDateTime());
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
