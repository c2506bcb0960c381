// The hash of a file read along while it grows: it must be the whole saved file's, also when the
// body started again or the file is not what was read.
#include "core/base/Sha256.h"
#include "core/download/GrowingFileHash.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class tst_GrowingFileHash : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void hashOfTheSavedFile_data();
    void hashOfTheSavedFile();
};

namespace {

QString Sha(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

void Append(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::Append));
    QCOMPARE(file.write(bytes), bytes.size());
}

} // namespace

void tst_GrowingFileHash::hashOfTheSavedFile_data()
{
    // What happens to the temporary file: pieces written with a read between them; "restart"
    // empties it and starts the body again; "lie" reports another length than was read.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QByteArray>("saved");
    QTest::newRow("read along in pieces")
        << QStringList{"abc", "read", "def", "read", "ghi"} << QByteArray("abcdefghi");
    QTest::newRow("nothing read before the end") << QStringList{"abcdef"} << QByteArray("abcdef");
    QTest::newRow("empty body") << QStringList{} << QByteArray();
    QTest::newRow("body started again after bytes were read")
        << QStringList{"old bytes", "read", "restart", "new", "read", "body"} << QByteArray("newbody");
    QTest::newRow("length not what was read") << QStringList{"abc", "read", "lie"} << QByteArray("abc");
}

void tst_GrowingFileHash::hashOfTheSavedFile()
{
    QFETCH(QStringList, steps);
    QFETCH(QByteArray, saved);
    QTemporaryDir dir;
    const QString part = dir.filePath(QStringLiteral(".day.part"));
    const QString target = dir.filePath(QStringLiteral("day.puz"));
    GrowingFileHash hash;
    hash.Start(part);
    QVERIFY(hash.Following());
    // The file does not exist yet: nothing to read, and no failure for it.
    QVERIFY(!hash.ReadSome(1 << 20));
    QFile::resize(part, 0);
    QFile(part).open(QIODevice::WriteOnly);
    qint64 reported = -1;
    for (const QString& step : std::as_const(steps)) {
        if (step == QLatin1String("read")) {
            hash.ReadSome(1 << 20);
        } else if (step == QLatin1String("restart")) {
            QFile::resize(part, 0);
            hash.Start(part);
        } else if (step == QLatin1String("lie")) {
            reported = saved.size() + 1;
        } else {
            Append(part, step.toLatin1());
        }
    }
    QVERIFY(QFile::rename(part, target));
    const QString hex = hash.Finish(target, reported >= 0 ? reported : saved.size());
    QCOMPARE(hex, Sha(saved));
    QCOMPARE(hex, Sha256::OfFile(target));
    QVERIFY(!hash.Following());
}

QTEST_GUILESS_MAIN(tst_GrowingFileHash)
#include "tst_GrowingFileHash.moc"
