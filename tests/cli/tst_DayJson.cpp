/*
 * Checks DayJson::Line, which turns one day's DayReport, together with a source name, into a
 * single JSON object ending in a newline, and also checks Sha256::OfFile. The line table builds
 * reports for each DayResult kind, parses the line back and compares it with the expected object
 * after removing source and date. keysInOrderOnOneLine and puzzleObject compare raw bytes, so key
 * order, zero padding and escaping are fixed as well. The Object helper lets table rows write JSON
 * with single quotes.
 */
#include "cli/DayJson.h"
#include "core/base/Sha256.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Builds a DayResult for a day the server answered, from a kind, an HTTP status and a received
// byte count; every other field keeps its default.
DayResult Answered(DayResult::Kind kind, int status, qint64 bytes)
{
    DayResult result;
    result.kind = kind;
    result.status = status;
    result.bytes = bytes;
    return result;
}

// JSON written with single quotes, for tables that read more easily.
QJsonObject Object(const QByteArray& text)
{
    QJsonParseError error;
    // Every single quote becomes a double quote, so table text cannot hold a literal apostrophe.
    const QJsonObject object = QJsonDocument::fromJson(QByteArray(text).replace('\'', '"'), &error).object();
    // A malformed table row aborts the whole run at once and prints that row's text.
    if (error.error != QJsonParseError::NoError) {
        qFatal("bad JSON in the table: %s", text.constData());
    }
    return object;
}

} // namespace

class tst_DayJson : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void line_data();
    void line();
    void keysInOrderOnOneLine();
    void puzzleObject();
    void fileSha256();
};

void tst_DayJson::line_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("savedPath");
    QTest::addColumn<DayResult>("result");
    QTest::addColumn<QByteArray>("sha256");
    // What a JSON parser reads back, less "source" and "date".
    QTest::addColumn<QJsonObject>("expected");

    // A 64-character hex string, the length of a SHA-256 digest in hex; Line should copy it into
    // "sha256" unchanged.
    const QByteArray hash = QByteArray(64, 'a');
    QTest::newRow("saved") << "cs080227.puz"
                           << "/tmp/out/cs080227.puz" << Answered(DayResult::Kind::Ok, 200, 1234) << hash
                           << Object("{'file':'cs080227.puz','path':'/tmp/out/cs080227.puz','result':'ok','log':'OK',"
                                     "'status':200,'error':null,'bytes':1234,'sha256':'" +
                                     hash + "','puzzle':null}");
    // An empty saved path and an empty hash both come out as null, not as "".
    QTest::newRow("404") << "cs080227.puz"
                         << "" << Answered(DayResult::Kind::HttpStatus, 404, 0) << QByteArray()
                         << Object("{'file':'cs080227.puz','path':null,'result':'http-status','log':'404:Not Found',"
                                   "'status':404,'error':null,'bytes':0,'sha256':null,'puzzle':null}");
    // Status 0 has its own reason text in the log.
    QTest::newRow("no valid HTTP response")
        << "a.puz"
        << "" << Answered(DayResult::Kind::HttpStatus, 0, 0) << QByteArray()
        << Object("{'file':'a.puz','path':null,'result':'http-status','log':'0:No valid HTTP response','status':0,"
                  "'error':null,'bytes':0,'sha256':null,'puzzle':null}");
    DayResult incomplete = Answered(DayResult::Kind::Incomplete, 200, 10);
    // announcedLength supplies the "of 20" part of the log text.
    incomplete.announcedLength = 20;
    QTest::newRow("incomplete") << "a.puz"
                                << "" << incomplete << QByteArray()
                                << Object("{'file':'a.puz','path':null,'result':'incomplete',"
                                          "'log':'Incomplete (10 of 20 bytes)','status':200,'error':null,'bytes':10,"
                                          "'sha256':null,'puzzle':null}");
    QTest::newRow("file not found page")
        << "a.puz"
        << "" << Answered(DayResult::Kind::FileNotFound, 200, 80) << QByteArray()
        << Object("{'file':'a.puz','path':null,'result':'file-not-found','log':'File not found','status':200,"
                  "'error':null,'bytes':80,'sha256':null,'puzzle':null}");
    // A transfer error carries no HTTP status; its code appears under "error" and in the log.
    QTest::newRow("transfer error") << "a.puz"
                                    << "" << DayResult::Failed(104) << QByteArray()
                                    << Object("{'file':'a.puz','path':null,'result':'error','log':'Error 104',"
                                              "'status':null,'error':104,'bytes':0,'sha256':null,'puzzle':null}");
    // The skip reason goes into the log in parentheses.
    QTest::newRow("skipped") << "a.puz"
                             << "" << DayResult::Skip(QStringLiteral("exists")) << QByteArray()
                             << Object("{'file':'a.puz','path':null,'result':'skipped','log':'Skipped (exists)',"
                                       "'status':null,'error':null,'bytes':0,'sha256':null,'puzzle':null}");
    QTest::newRow("cancelled") << "a.puz"
                               << "" << DayResult::Stopped() << QByteArray()
                               << Object("{'file':'a.puz','path':null,'result':'cancelled','log':'Cancelled',"
                                         "'status':null,'error':null,'bytes':0,'sha256':null,'puzzle':null}");
    // Quotes, backslashes, control characters and letters beyond ASCII come back as they went in.
    const QString odd = QStringLiteral("a \"q\" \\ \u00e9\t\u0001\u2028.puz");
    // The row's file and path hold characters that JSON must escape, so the expected object is
    // built with insert instead of through Object's quote replacement.
    QJsonObject oddExpected =
        Object("{'result':'ok','log':'OK','status':200,'error':null,'bytes':1,'sha256':'" + hash + "','puzzle':null}");
    oddExpected.insert(QStringLiteral("file"), odd);
    oddExpected.insert(QStringLiteral("path"), QStringLiteral("/tmp/") + odd);
    QTest::newRow("names that need escaping")
        << odd << QStringLiteral("/tmp/") + odd << Answered(DayResult::Kind::Ok, 200, 1) << hash << oddExpected;
    // 5,000,000,000 does not fit in 32 bits, so "bytes" must come out exact. It is still below
    // 2^53, where a double read back by QJsonDocument stays exact.
    QTest::newRow("more than 4 GiB") << "big.iso"
                                     << "/big.iso" << Answered(DayResult::Kind::Ok, 200, 5'000'000'000) << hash
                                     << Object("{'file':'big.iso','path':'/big.iso','result':'ok','log':'OK',"
                                               "'status':200,'error':null,'bytes':5000000000,'sha256':'" +
                                               hash + "','puzzle':null}");
}

void tst_DayJson::line()
{
    QFETCH(QString, fileName);
    QFETCH(QString, savedPath);
    QFETCH(DayResult, result);
    QFETCH(QByteArray, sha256);
    QFETCH(QJsonObject, expected);
    // Date, file name, saved path, result and hash are filled in; the last three members stay at
    // their defaults.
    const DayReport report{Date(2008, 2, 27), fileName, savedPath, result, QString::fromLatin1(sha256), {}, {}, {}};
    const QByteArray line = DayJson::Line(QStringLiteral("Daily"), report);
    QVERIFY(line.endsWith('\n'));
    // Exactly one newline, at the end, so each day takes one line of a JSON-lines stream.
    QCOMPARE(line.count('\n'), 1);

    QJsonParseError error;
    QJsonObject read = QJsonDocument::fromJson(line, &error).object();
    QCOMPARE(error.error, QJsonParseError::NoError);
    // take both checks the value and removes the key, so the final comparison covers only the
    // other keys.
    QCOMPARE(read.take(QStringLiteral("source")).toString(), QStringLiteral("Daily"));
    QCOMPARE(read.take(QStringLiteral("date")).toString(), QStringLiteral("2008-02-27"));
    QCOMPARE(read, expected);
}

void tst_DayJson::keysInOrderOnOneLine()
{
    // A person reading the lines finds the day first; a day early in the year keeps its zeros.
    const DayReport report{
        Date(987, 1, 5), QStringLiteral("x.puz"), QString(), DayResult::Failed(3), QString(), {}, {}, {}};
    // The raw bytes fix the key order, escape the quote in the source as \", and pad year 987 to
    // four digits. The expected text uses the same single-to-double quote replacement as Object.
    QCOMPARE(DayJson::Line(QStringLiteral("Da\"ily"), report),
             QByteArray("{'source':'Da\\'ily','date':'0987-01-05','file':'x.puz','path':null,'result':'error',"
                        "'log':'Error 3','status':null,'error':3,'bytes':0,'sha256':null,'puzzle':null}\n")
                 .replace('\'', '"'));
}

void tst_DayJson::puzzleObject()
{
    // The puzzle's keys in a fixed order; its text as it is, beyond ASCII too.
    DayReport report{Date(2024, 3, 4),
                     QStringLiteral("a.puz"),
                     QStringLiteral("/p/a.puz"),
                     Answered(DayResult::Kind::Ok, 200, 5),
                     QString(),
                     {},
                     {},
                     {}};
    report.puzzle = PuzzleDetails{QStringLiteral("Caf\u00e9 \"Monday\""), QStringLiteral("A. Setter"),
                                  QStringLiteral("\u00a9 2024"), 15, 21};
    const QByteArray line = DayJson::Line(QStringLiteral("S"), report);
    QVERIFY2(line.endsWith(",\"puzzle\":{\"title\":\"Caf\xc3\xa9 \\\"Monday\\\"\",\"author\":\"A. Setter\","
                           "\"copyright\":\"\xc2\xa9 2024\",\"width\":15,\"height\":21}}\n"),
             line.constData());
}

void tst_DayJson::fileSha256()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("f"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("abc");
    file.close();
    // The expected hex digest of the three bytes "abc", in lower case.
    QCOMPARE(Sha256::OfFile(path), QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
    // A file that does not exist yields an empty string.
    QCOMPARE(Sha256::OfFile(dir.filePath(QStringLiteral("missing"))), QString());
    // A folder where the file should be reads as nothing, not as the hash of no bytes.
    QCOMPARE(Sha256::OfFile(dir.path()), QString());
}

QTEST_GUILESS_MAIN(tst_DayJson)
#include "tst_DayJson.moc"
