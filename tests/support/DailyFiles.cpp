/*
 * Builds daily puzzle files on disk, laid out as a web server would publish them, and inspects
 * download folders for leftover temporary files. Serve writes one file per day under the web
 * root's puz folder and returns each file's bytes by name, for tests to compare with what a run
 * fetched.
 */
#include "support/DailyFiles.h"

#include "support/PuzFile.h"
#include "support/TestFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

namespace DailyFiles {

QString Name(const Date& day)
{
    // Two-digit year, month and day, each padded with zeros; for example 2008-02-29 gives
    // cs080229.puz.
    return QStringLiteral("cs%1%2%3.puz")
        .arg(day.Year() % 100, 2, 10, QLatin1Char('0'))
        .arg(day.Month(), 2, 10, QLatin1Char('0'))
        .arg(day.Day(), 2, 10, QLatin1Char('0'));
}

QString Template(const QString& baseUrl)
{
    return baseUrl + QStringLiteral("/puz/cs<YY><MM><DD>.puz");
}

QHash<QString, QByteArray> Serve(const QString& webRoot, const Date& first, const Date& last, int size)
{
    QHash<QString, QByteArray> served;
    for (Date d = first; d <= last; d.SetDay(d.Day() + 1)) {
        // A real puzzle file of about that size, different every time, whose first line never
        // names the file.
        const int target = size > 0 ? size : 1000 + int(QRandomGenerator::global()->bounded(5000));
        // A random 64-bit number in hex makes every served file differ, even for the same day.
        const QByteArray tag = QByteArray::number(d.Year()) + '-' + QByteArray::number(d.Month()) + '-' +
                               QByteArray::number(d.Day()) + " #" +
                               QByteArray::number(QRandomGenerator::global()->generate64(), 16);
        const QByteArray body = PuzFile::OfSize(target, tag).Bytes();
        TestFolders::WriteFile(FolderItem(webRoot + QStringLiteral("/puz/") + Name(d)), body);
        served.insert(Name(d), body);
    }
    return served;
}

QStringList PartFiles(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral("*.part")}, QDir::Files | QDir::Hidden);
}

bool DayInFlight(const QString& folder)
{
    const QStringList parts = PartFiles(folder);
    // Exactly one .part file that already holds bytes; an empty one or several do not count.
    return parts.size() == 1 && QFileInfo(folder + QLatin1Char('/') + parts.first()).size() > 0;
}

} // namespace DailyFiles
