#include "core/download/PuzzleDetails.h"

#include "support/PuzFile.h"

#include <QTemporaryDir>
#include <QTest>

class tst_PuzzleDetails : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void reads_data();
    void reads();
    void notAPuzzle_data();
    void notAPuzzle();
    void fromFile();
    void summary_data();
    void summary();
};

void tst_PuzzleDetails::reads_data()
{
    QTest::addColumn<QByteArray>("version");
    QTest::addColumn<QByteArray>("title");
    QTest::addColumn<QByteArray>("author");
    QTest::addColumn<QString>("expectTitle");
    QTest::addColumn<QString>("expectAuthor");
    QTest::newRow("1.3 ASCII") << QByteArray("1.3") << QByteArray("Monday Themeless") << QByteArray("A. Setter")
                               << "Monday Themeless"
                               << "A. Setter";
    // Before 2.0 the strings are Latin-1: 0xE9 is é, 0xA9 ©.
    QTest::newRow("1.3 Latin-1") << QByteArray("1.3") << QByteArray("Caf\xe9 Crossword") << QByteArray("J. M\xfcller")
                                 << QStringLiteral("Caf\u00e9 Crossword") << QStringLiteral("J. M\u00fcller");
    QTest::newRow("2.0 UTF-8") << QByteArray("2.0") << QByteArray("Caf\xc3\xa9 \xe2\x80\x94 Sunday")
                               << QByteArray("Zo\xc3\xab") << QStringLiteral("Caf\u00e9 \u2014 Sunday")
                               << QStringLiteral("Zo\u00eb");
    // The same bytes read as 1.3 are Latin-1 and give other characters.
    QTest::newRow("1.3 with UTF-8 bytes")
        << QByteArray("1.3") << QByteArray("Zo\xc3\xab") << QByteArray("x") << QStringLiteral("Zo\u00c3\u00ab") << "x";
    // Empty byte arrays for title and author must still parse and read back as empty strings.
    QTest::newRow("empty strings") << QByteArray("1.3") << QByteArray() << QByteArray() << ""
                                   << "";
}

void tst_PuzzleDetails::reads()
{
    QFETCH(QByteArray, version);
    QFETCH(QByteArray, title);
    QFETCH(QByteArray, author);
    QFETCH(QString, expectTitle);
    QFETCH(QString, expectAuthor);
    // A 5 by 3 grid needs a 15-character solution, one character per cell.
    PuzFile puz;
    puz.width = 5;
    puz.height = 3;
    puz.solution = "CAT.ADOG.BEEL.S";
    puz.version = version;
    puz.title = title;
    puz.author = author;
    puz.copyright = version == "2.0" ? QByteArray("\xc2\xa9 2024") : QByteArray("\xa9 2024");
    const std::optional<PuzzleDetails> details = ReadPuzzleDetails(puz.Bytes());
    QVERIFY(details);
    QCOMPARE(details->title, expectTitle);
    QCOMPARE(details->author, expectAuthor);
    QCOMPARE(details->copyright, QStringLiteral("\u00a9 2024"));
    QCOMPARE(details->width, 5);
    QCOMPARE(details->height, 3);
}

void tst_PuzzleDetails::notAPuzzle_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // A whole default puzzle, from which the truncated and corrupted rows are cut.
    const QByteArray whole = PuzFile().Bytes();
    QTest::newRow("empty") << QByteArray();
    // Padded to 200 bytes so that length alone cannot be what rejects it.
    QTest::newRow("PDF") << QByteArray("%PDF-1.4\n").leftJustified(200, ' ');
    // Prefixes of an otherwise good puzzle must be rejected rather than read past their end.
    QTest::newRow("header only") << whole.left(0x34);
    QTest::newRow("cut in the title") << whole.left(0x34 + 18 + 3);
    // The marker is replaced in a copy, leaving whole untouched, so only that changed marker makes
    // the bytes unacceptable.
    QTest::newRow("magic broken") << QByteArray(whole).replace("ACROSS&DOWN", "ACROSS+DOWN");
}

void tst_PuzzleDetails::notAPuzzle()
{
    QFETCH(QByteArray, bytes);
    QVERIFY(!ReadPuzzleDetails(bytes));
}

void tst_PuzzleDetails::fromFile()
{
    // The temporary folder and everything written into it is removed when dir goes out of scope.
    QTemporaryDir dir;
    // A 64 KiB puzzle, so reading from a file is checked on more than a tiny input.
    PuzFile puz = PuzFile::OfSize(64 * 1024, "big");
    const QString path = dir.filePath(QStringLiteral("a.puz"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(puz.Bytes());
    file.close();
    const std::optional<PuzzleDetails> details = PuzzleDetailsOfFile(path);
    QVERIFY(details);
    // The expected title is the helper's title bytes read as Latin-1.
    QCOMPARE(details->title, QString::fromLatin1(puz.title));
    QCOMPARE(details->width, puz.width);
    // A missing file, and below a file of non-puzzle bytes, must both give an empty optional.
    QVERIFY(!PuzzleDetailsOfFile(dir.filePath(QStringLiteral("missing.puz"))));
    const QString pdf = dir.filePath(QStringLiteral("a.pdf"));
    QFile other(pdf);
    QVERIFY(other.open(QIODevice::WriteOnly));
    other.write(QByteArray("%PDF-1.4\n").leftJustified(4096, 'x'));
    other.close();
    QVERIFY(!PuzzleDetailsOfFile(pdf));
}

void tst_PuzzleDetails::summary_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("author");
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("summary");
    QTest::newRow("all") << "Monday Themeless"
                         << "A. Setter" << 15 << QStringLiteral("Monday Themeless, by A. Setter, 15\u00d715");
    // An author that already begins with By is not given a second by.
    QTest::newRow("author says by") << "T"
                                    << "By A. Setter" << 15 << QStringLiteral("T, By A. Setter, 15\u00d715");
    // With no author the by part is dropped, leaving only the title and the size.
    QTest::newRow("no author") << "T"
                               << "" << 21 << QStringLiteral("T, 21\u00d721");
    // With no title, no author and size 0 the summary is empty, not a bare 0×0.
    QTest::newRow("nothing") << ""
                             << "" << 0 << "";
}

void tst_PuzzleDetails::summary()
{
    QFETCH(QString, title);
    QFETCH(QString, author);
    QFETCH(int, size);
    QFETCH(QString, summary);
    // size fills both dimension slots, so the expected summary ends in size×size, for example
    // 15×15.
    QCOMPARE(PuzzleSummary(PuzzleDetails{title, author, QString(), size, size}), summary);
}

QTEST_GUILESS_MAIN(tst_PuzzleDetails)
#include "tst_PuzzleDetails.moc"
