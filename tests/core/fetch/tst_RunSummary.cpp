// What a run came to, counted from its days, and the line and the notification that say it.
#include "core/fetch/RunSummary.h"

#include <QTest>

using Kind = DayResult::Kind;
Q_DECLARE_METATYPE(QList<DayResult::Kind>)

class tst_RunSummary : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void counts_data();
    void counts();
    void shortFolder_data();
    void shortFolder();
};

void tst_RunSummary::counts_data()
{
    QTest::addColumn<QList<Kind>>("days");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("notification");

    // The home passed to Text is /home/ann, so this folder is shown as ~/Tessaly/Daily.
    const QString daily = QStringLiteral("/home/ann/Tessaly/Daily");
    QList<Kind> month;
    for (int i = 0; i < 26; ++i) {
        month << Kind::Ok;
    }
    // 26 OK days, 4 skipped days and 1 HTTP failure make a 31-day month.
    month << Kind::Skipped << Kind::Skipped << Kind::Skipped << Kind::Skipped << Kind::HttpStatus;
    // The line gives all four counts; the notification names only the new puzzles and the failed
    // days, adding a pointer to the calendar when any day failed.
    QTest::newRow("a month with a failed day")
        << month << daily << "31 days: 26 OK, 4 skipped, 1 failed, 0 rejected, into ~/Tessaly/Daily"
        << "Daily: 26 new puzzles, 1 day failed \u2014 open the calendar";
    // No days, or only skipped days, give an empty notification, while the line still reports the
    // zero counts.
    QTest::newRow("nothing to do") << QList<Kind>{} << daily
                                   << "0 days: 0 OK, 0 skipped, 0 failed, 0 rejected, into ~/Tessaly/Daily"
                                   << "";
    // Counts of one take the singular forms "1 day" and "1 new puzzle".
    QTest::newRow("one day, saved") << QList<Kind>{Kind::Ok} << daily
                                    << "1 day: 1 OK, 0 skipped, 0 failed, 0 rejected, into ~/Tessaly/Daily"
                                    << "Daily: 1 new puzzle";
    QTest::newRow("only skipped days tell nobody")
        << QList<Kind>{Kind::Skipped, Kind::Skipped} << daily
        << "2 days: 0 OK, 2 skipped, 0 failed, 0 rejected, into ~/Tessaly/Daily"
        << "";
    // A rejected day is no new file: it is counted with the failures a person should look at.
    QTest::newRow("rejected and failed kinds")
        << QList<Kind>{Kind::Rejected,   Kind::FileNotFound,  Kind::FileIsNil,
                       Kind::Incomplete, Kind::TransferError, Kind::Cancelled}
        << daily << "6 days: 0 OK, 0 skipped, 5 failed, 1 rejected, into ~/Tessaly/Daily"
        << "Daily: 6 days failed \u2014 open the calendar";
    // A folder outside home is shown in full, with its trailing slash removed.
    QTest::newRow("a folder outside home") << QList<Kind>{Kind::Ok, Kind::Ok} << "/srv/puzzles/"
                                           << "2 days: 2 OK, 0 skipped, 0 failed, 0 rejected, into /srv/puzzles"
                                           << "Daily: 2 new puzzles";
    // An empty folder drops the ", into …" tail from the line.
    QTest::newRow("no folder") << QList<Kind>{Kind::Ok} << ""
                               << "1 day: 1 OK, 0 skipped, 0 failed, 0 rejected"
                               << "Daily: 1 new puzzle";
}

void tst_RunSummary::counts()
{
    QFETCH(QList<Kind>, days);
    QFETCH(QString, folder);
    QFETCH(QString, line);
    QFETCH(QString, notification);
    RunSummary summary;
    for (Kind kind : days) {
        // Each kind goes into a default DayResult with only its kind set, so the counts depend on
        // the kind alone.
        DayResult result;
        result.kind = kind;
        summary.Add(result);
    }
    QCOMPARE(summary.Days(), int(days.size()));
    // Text takes the home folder as an argument, which keeps the expected lines independent of the
    // machine.
    QCOMPARE(summary.Text(folder, QStringLiteral("/home/ann")), line);
    QCOMPARE(summary.NotificationText(QStringLiteral("Daily")), notification);
}

void tst_RunSummary::shortFolder_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("home");
    QTest::addColumn<QString>("shown");

    QTest::newRow("under home") << "/home/ann/Tessaly/Daily"
                                << "/home/ann"
                                << "~/Tessaly/Daily";
    // A home given with a trailing slash still matches, and a path equal to home shows as a bare
    // ~.
    QTest::newRow("home itself") << "/home/ann"
                                 << "/home/ann/"
                                 << "~";
    // Matching is by whole path components, so /home/anna does not count as lying under /home/ann.
    QTest::newRow("a name that only starts like home") << "/home/anna/Daily"
                                                       << "/home/ann"
                                                       << "/home/anna/Daily";
    // The path is cleaned before the comparison, so "x/.." and the trailing slash vanish.
    QTest::newRow("cleaned first") << "/home/ann/x/../Daily/"
                                   << "/home/ann"
                                   << "~/Daily";
    // A home at the root, or an empty home, leaves the path unshortened.
    QTest::newRow("home is the root") << "/srv/Daily"
                                      << "/"
                                      << "/srv/Daily";
    QTest::newRow("no home") << "/srv/Daily"
                             << ""
                             << "/srv/Daily";
}

void tst_RunSummary::shortFolder()
{
    QFETCH(QString, path);
    QFETCH(QString, home);
    QFETCH(QString, shown);
    QCOMPARE(ShortFolder(path, home), shown);
}

QTEST_GUILESS_MAIN(tst_RunSummary)
#include "tst_RunSummary.moc"
