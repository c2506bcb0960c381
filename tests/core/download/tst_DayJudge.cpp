/*
 * Checks JudgeDay, which turns a response into a DayResult, through the log text it yields and
 * through whether Saved() holds. Each row gives the status, whether a file was reported, the
 * body's first line, the bytes received and the announced length, with -1 meaning none. Every row
 * is judged against the name cs070409.puz. Of these rows, only status 200 with a file, no
 * shortfall and no page naming the file is saved.
 */
#include "core/base/TextUtils.h"
#include "core/download/DayJudge.h"

#include <QTest>

class tst_DayJudge : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void judge_data();
    void judge();
};

void tst_DayJudge::judge_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("file");
    QTest::addColumn<QByteArray>("firstLine");
    QTest::addColumn<qint64>("received");
    QTest::addColumn<qint64>("announced");
    QTest::addColumn<QString>("log");
    QTest::addColumn<bool>("install");

    // An announced length of -1 means none was given, so any received count is taken as complete.
    QTest::newRow("ok") << 200 << true << QByteArray("PUZ data") << qint64(500) << qint64(-1) << "OK\n" << true;
    QTest::newRow("ok with matching length") << 200 << true << QByteArray("x") << qint64(500) << qint64(500) << "OK\n"
                                             << true;
    // Receiving more bytes than announced is still OK; only fewer counts as incomplete.
    QTest::newRow("longer than announced") << 200 << true << QByteArray("x") << qint64(501) << qint64(500) << "OK\n"
                                           << true;
    // JudgeDay accepts an empty 200 body with a file; emptiness is not judged here.
    QTest::newRow("empty body") << 200 << true << QByteArray() << qint64(0) << qint64(-1) << "OK\n" << true;
    // A first line containing the requested name is taken as a page saying the file is missing,
    // and it is logged as File not found.
    QTest::newRow("page naming the file") << 200 << true << QByteArray("<h1>cs070409.puz not found</h1>") << qint64(40)
                                          << qint64(40) << "File not found\n"
                                          << false;
    // The name is matched case-sensitively, so the same name in capitals is kept as data.
    QTest::newRow("name in another case")
        << 200 << true << QByteArray("CS070409.PUZ") << qint64(12) << qint64(-1) << "OK\n"
        << true;
    QTest::newRow("no file") << 200 << false << QByteArray() << qint64(0) << qint64(-1) << "File is NIL\n" << false;
    // Receiving 10 of an announced 100 bytes is refused, and the log names both counts.
    QTest::newRow("truncated") << 200 << true << QByteArray("PUZ") << qint64(10) << qint64(100)
                               << "Incomplete (10 of 100 bytes)\n"
                               << false;
    QTest::newRow("not found") << 404 << true << QByteArray("x") << qint64(5) << qint64(-1) << "404:Not Found\n"
                               << false;
    QTest::newRow("server error") << 500 << true << QByteArray() << qint64(0) << qint64(-1) << "500:Server Error\n"
                                  << false;
    QTest::newRow("redirect") << 302 << true << QByteArray() << qint64(0) << qint64(-1) << "302:Moved Temporarily\n"
                              << false;
    // For a status with no reason phrase, only the number and a colon are logged, as for 999
    // below.
    QTest::newRow("unregistered status") << 299 << true << QByteArray() << qint64(0) << qint64(-1) << "299:\n" << false;
    QTest::newRow("too many requests") << 429 << true << QByteArray() << qint64(0) << qint64(-1)
                                       << "429:Too Many Requests\n"
                                       << false;
    // Status 0 means no valid status line and is logged as such even without a file, taking
    // precedence over File is NIL.
    QTest::newRow("no status line") << 0 << true << QByteArray() << qint64(0) << qint64(-1)
                                    << "0:No valid HTTP response\n"
                                    << false;
    QTest::newRow("no status line, no file")
        << 0 << false << QByteArray() << qint64(0) << qint64(-1) << "0:No valid HTTP response\n"
        << false;
    QTest::newRow("status above the table") << 999 << true << QByteArray() << qint64(0) << qint64(-1) << "999:\n"
                                            << false;
    // An error status is reported in place of the missing file.
    QTest::newRow("error status without file")
        << 404 << false << QByteArray() << qint64(0) << qint64(-1) << "404:Not Found\n"
        << false;
}

void tst_DayJudge::judge()
{
    QFETCH(int, status);
    QFETCH(bool, file);
    QFETCH(QByteArray, firstLine);
    QFETCH(qint64, received);
    QFETCH(qint64, announced);
    QFETCH(QString, log);
    QFETCH(bool, install);
    DayResult answered;
    answered.status = status;
    answered.fileReported = file;
    answered.firstLine = firstLine;
    answered.bytes = received;
    answered.announcedLength = announced;
    const DayResult result = JudgeDay(answered, QStringLiteral("cs070409.puz"));
    // Every expected log ends in "\n", so the comparison requires LogText without a line end plus
    // EndOfLine to give exactly that.
    QCOMPARE(LogText(result) + EndOfLine(), log);
    QCOMPARE(result.Saved(), install);
}

QTEST_GUILESS_MAIN(tst_DayJudge)
#include "tst_DayJudge.moc"
