/*
 * Tallies day results into four counters and renders them as the run's closing line or as a
 * notification text. ShortFolder writes the home folder as "~".
 */
#include "core/fetch/RunSummary.h"

#include <QDir>

namespace {

QString Counted(int count, const char* one, const char* many)
{
    // The singular is used for exactly 1: "1 day", but "0 days" and "2 days".
    return QStringLiteral("%1 %2").arg(count).arg(QString::fromUtf8(count == 1 ? one : many));
}

} // namespace

void RunSummary::Add(const DayResult& result)
{
    switch (result.kind) {
    case DayResult::Kind::Ok:
        ++ok;
        break;
    case DayResult::Kind::Skipped:
        ++skipped;
        break;
    case DayResult::Kind::Rejected:
        ++rejected;
        break;
    // Every kind other than Ok, Skipped and Rejected counts as failed.
    default:
        ++failed;
        break;
    }
}

QString RunSummary::Text(const QString& folder, const QString& home) const
{
    QString text = QStringLiteral("%1: %2 OK, %3 skipped, %4 failed, %5 rejected")
                       .arg(Counted(Days(), "day", "days"))
                       .arg(ok)
                       .arg(skipped)
                       .arg(failed)
                       .arg(rejected);
    if (!folder.isEmpty()) {
        text += QStringLiteral(", into ") + ShortFolder(folder, home);
    }
    return text;
}

QString RunSummary::NotificationText(const QString& source) const
{
    QStringList parts;
    if (ok > 0) {
        parts << Counted(ok, "new puzzle", "new puzzles");
    }
    if (NotOk() > 0) {
        // NotOk adds failed and rejected, so 2 failed and 1 rejected give "3 days failed — open
        // the calendar".
        parts << Counted(NotOk(), "day failed", "days failed") + QStringLiteral(" \u2014 open the calendar");
    }
    return parts.isEmpty() ? QString() : source + QStringLiteral(": ") + parts.join(QStringLiteral(", "));
}

QString ShortFolder(const QString& path, const QString& home)
{
    const QString clean = QDir::cleanPath(path);
    const QString base = QDir::cleanPath(home);
    // With no home, or home at the root, every absolute path would match, so the path is only
    // cleaned.
    if (base.isEmpty() || base == QLatin1String("/")) {
        return clean;
    }
    if (clean == base) {
        return QStringLiteral("~");
    }
    // The added "/" keeps /home/me2 from matching home /home/me, while /home/me/Daily becomes
    // ~/Daily.
    if (clean.startsWith(base + QLatin1Char('/'))) {
        return QStringLiteral("~") + clean.mid(base.size());
    }
    return clean;
}
