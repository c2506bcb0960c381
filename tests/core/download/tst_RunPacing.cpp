/*
 * Table-driven Qt tests of the Pacing functions, which decide how long to wait before retrying a
 * download, whether to follow a redirect and how to print a wait. Each test slot has a _data twin
 * that adds one row per case. The test slot fetches those columns and compares the function's
 * optional result, turned into a sentinel with value_or, against the expected column. AfterStatus
 * gets a fixed "now" so that Retry-After dates give stable waits.
 */
#include "core/base/ErrorCodes.h"
#include "core/download/RunPacing.h"

#include <QTest>
#include <QTimeZone>

// QtTest runs each private slot in turn, calling the slot's _data twin first and then the slot
// once per row that twin adds.
class tst_RunPacing : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void afterStatus_data();
    void afterStatus();
    void afterError_data();
    void afterError();
    void redirectTarget_data();
    void redirectTarget();
    void waitText_data();
    void waitText();
};

void tst_RunPacing::afterStatus_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("retryAfter");
    QTest::addColumn<int>("retry");
    QTest::addColumn<qint64>("wait"); // -1: the answer is final
    // Without Retry-After the wait grows with the retry count: 5 s, then 30 s, then 120 s for the
    // third retry and, as the seventh-retry row shows, for later ones too.
    QTest::newRow("429, first retry") << 429 << QByteArray() << 0 << qint64(5000);
    QTest::newRow("503, second retry") << 503 << QByteArray() << 1 << qint64(30000);
    QTest::newRow("503, third retry") << 503 << QByteArray() << 2 << qint64(120000);
    QTest::newRow("503, later retries") << 503 << QByteArray() << 7 << qint64(120000);
    // A numeric Retry-After replaces that ladder, so 3 seconds becomes 3000 ms; 600 seconds is
    // still accepted, but 601 makes the answer final.
    QTest::newRow("Retry-After in seconds") << 429 << QByteArray("3") << 0 << qint64(3000);
    QTest::newRow("Retry-After of ten minutes") << 503 << QByteArray("600") << 2 << qint64(600000);
    QTest::newRow("Retry-After over ten minutes") << 503 << QByteArray("601") << 0 << qint64(-1);
    // Dated Retry-After values are measured from the fixed now of 12:00 UTC: 12:01 gives 60000 ms,
    // and a date already past gives 0 rather than a negative wait.
    QTest::newRow("Retry-After as a date") << 429 << QByteArray("Wed, 01 Jan 2025 12:01:00 GMT") << 0 << qint64(60000);
    QTest::newRow("Retry-After date passed") << 429 << QByteArray("Wed, 01 Jan 2025 11:00:00 GMT") << 0 << qint64(0);
    QTest::newRow("unreadable Retry-After") << 429 << QByteArray("soon") << 0 << qint64(-1);
    // 404 and 500 stay final even when a Retry-After is given, unlike the 429 and 503 rows.
    QTest::newRow("404 is final") << 404 << QByteArray() << 0 << qint64(-1);
    QTest::newRow("500 is final") << 500 << QByteArray("5") << 0 << qint64(-1);
}

void tst_RunPacing::afterStatus()
{
    QFETCH(int, status);
    QFETCH(QByteArray, retryAfter);
    QFETCH(int, retry);
    QFETCH(qint64, wait);
    // All the date rows are written against this fixed moment, 1 January 2025 at 12:00 UTC; a live
    // clock would make their waits drift.
    const QDateTime now(QDate(2025, 1, 1), QTime(12, 0), QTimeZone::utc());
    // value_or(-1) maps the empty optional, meaning no retry, onto the -1 sentinel the table uses.
    QCOMPARE(Pacing::AfterStatus(status, retryAfter, retry, now).value_or(-1), wait);
}

void tst_RunPacing::afterError_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("retry");
    QTest::addColumn<qint64>("wait");
    // Lost connections, timeouts and a silent server wait 2 s, 8 s and 30 s on the first three
    // retries; refused connections, unknown hosts, file errors and certificate errors get no
    // retry.
    QTest::newRow("lost connection") << int(SocketError::LostConnection) << 0 << qint64(2000);
    QTest::newRow("timed out, second") << int(SocketError::TimedOut) << 1 << qint64(8000);
    QTest::newRow("silent server, third") << int(HttpError::InactivityTimeout) << 2 << qint64(30000);
    QTest::newRow("refused") << int(SocketError::ConnectionRefused) << 0 << qint64(-1);
    QTest::newRow("unknown host") << int(SocketError::HostNotFound) << 0 << qint64(-1);
    QTest::newRow("file") << int(HttpError::DownloadFile) << 0 << qint64(-1);
    QTest::newRow("certificate") << int(TlsError::CertificateExpired) << 0 << qint64(-1);
}

void tst_RunPacing::afterError()
{
    QFETCH(int, code);
    QFETCH(int, retry);
    // QTEST compares against the current row's "wait" column directly, without a QFETCH.
    QTEST(Pacing::AfterError(code, retry).value_or(-1), "wait");
}

void tst_RunPacing::redirectTarget_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("location");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("target"); // empty: not followed
    // Relative rows resolve against this URL: "../new/…" climbs out of /puz/ to give /new/…, and a
    // path starting with / replaces the whole path while keeping its query.
    const QString here = QStringLiteral("http://a.example/puz/cs240101.puz");
    // 301, 302, 303, 307 and 308 are followed; 300, 304 and a missing Location are not.
    QTest::newRow("absolute") << 301 << QByteArray("http://b.example/x.puz") << here << "http://b.example/x.puz";
    QTest::newRow("relative path") << 302 << QByteArray("../new/cs240101.puz") << here
                                   << "http://a.example/new/cs240101.puz";
    QTest::newRow("absolute path") << 303 << QByteArray("/other?day=1") << here << "http://a.example/other?day=1";
    QTest::newRow("307 keeps going") << 307 << QByteArray("/t") << here << "http://a.example/t";
    QTest::newRow("308 to https") << 308 << QByteArray("https://a.example/t") << here << "https://a.example/t";
    // A move from https down to http is refused, while a move from https to another https host is
    // followed.
    QTest::newRow("https to http refused") << 301 << QByteArray("http://a.example/t") << "https://a.example/puz/x.puz"
                                           << "";
    QTest::newRow("https to https") << 301 << QByteArray("https://b.example/t") << "https://a.example/puz/x.puz"
                                    << "https://b.example/t";
    QTest::newRow("no Location") << 302 << QByteArray() << here << "";
    QTest::newRow("300 not followed") << 300 << QByteArray("/t") << here << "";
    QTest::newRow("304 not followed") << 304 << QByteArray("/t") << here << "";
    // A Location with a scheme other than http or https, here ftp, is not followed.
    QTest::newRow("another scheme") << 302 << QByteArray("ftp://a.example/t") << here << "";
    // Resolving a relative Location keeps the current port, here 8080.
    QTest::newRow("port kept") << 302 << QByteArray("/t") << "http://127.0.0.1:8080/a"
                               << "http://127.0.0.1:8080/t";
}

void tst_RunPacing::redirectTarget()
{
    QFETCH(int, status);
    QFETCH(QByteArray, location);
    QFETCH(QString, current);
    // An unfollowed redirect comes back as an empty optional and so as an empty string, matching
    // the table's empty target.
    QTEST(Pacing::RedirectTarget(status, location, current).value_or(QString()), "target");
}

void tst_RunPacing::waitText_data()
{
    QTest::addColumn<qint64>("milliseconds");
    QTest::addColumn<QString>("text");
    // Waits under a minute print in seconds with only the decimals needed (1.5 s, 0.25 s); whole
    // minutes print as min, with any leftover seconds after them, so 150000 ms is 2 min 30 s.
    QTest::newRow("whole seconds") << qint64(2000) << "2 s";
    QTest::newRow("half") << qint64(1500) << "1.5 s";
    QTest::newRow("quarter") << qint64(250) << "0.25 s";
    QTest::newRow("minutes") << qint64(120000) << "2 min";
    QTest::newRow("minutes and seconds") << qint64(150000) << "2 min 30 s";
}

void tst_RunPacing::waitText()
{
    QFETCH(qint64, milliseconds);
    QTEST(Pacing::WaitText(milliseconds), "text");
}

// Builds a main that runs every slot under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(tst_RunPacing)
#include "tst_RunPacing.moc"
