/*
 * Tests how a downloaded body is judged against the kind it should be. KindFor picks that kind
 * from an option or the file name's extension. Problem takes a whole body and returns either an
 * empty string or the reason to reject it. BodyCheck receives the same body in pieces through Feed
 * and must agree with Problem wherever the pieces are cut. InspectBody reads a saved file, bodies
 * of 70 MiB included, and turns a DayResult that was Ok into Rejected with the reason when a
 * problem is found.
 */
#include "core/download/ContentCheck.h"
#include "core/download/DayInspection.h"
#include "support/PuzFile.h"
#include "support/TestFolders.h"

#include <QFile>
#include <QTest>

#include <sys/stat.h>

class tst_ContentCheck : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void kindFor_data();
    void kindFor();
    void problem_data();
    void problem();
    void problemInEverySplit_data();
    void problemInEverySplit();
    void filesOfAnySize_data();
    void filesOfAnySize();
    void previousDayThatIsNoFile();
};

void tst_ContentCheck::kindFor_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("kind");
    // An empty option leaves the kind to the extension, which, as the next row shows, is matched
    // regardless of case.
    QTest::newRow("puz") << ""
                         << "cs240101.puz"
                         << "puz";
    QTest::newRow("extension in capitals") << ""
                                           << "CS240101.PUZ"
                                           << "puz";
    QTest::newRow("pdf") << ""
                         << "daily.pdf"
                         << "pdf";
    QTest::newRow("png") << ""
                         << "a.png"
                         << "png";
    // Several extensions share one kind: jpg and jpeg give jpeg, jpz and xml give xml, and ipuz
    // and json give json.
    QTest::newRow("jpg") << ""
                         << "a.jpg"
                         << "jpeg";
    QTest::newRow("jpeg") << ""
                          << "a.jpeg"
                          << "jpeg";
    QTest::newRow("gif") << ""
                         << "a.gif"
                         << "gif";
    QTest::newRow("jpz") << ""
                         << "a.jpz"
                         << "xml";
    QTest::newRow("xml") << ""
                         << "a.xml"
                         << "xml";
    QTest::newRow("ipuz") << ""
                          << "a.ipuz"
                          << "json";
    QTest::newRow("json") << ""
                          << "a.json"
                          << "json";
    // An unknown or missing extension gives "any", and the problem rows show that any accepts
    // every non-empty body, HTML included.
    QTest::newRow("other extension") << ""
                                     << "a.txt"
                                     << "any";
    QTest::newRow("no extension") << ""
                                  << "daily"
                                  << "any";
    // Only the name before the query counts, so an extension that appears only inside the query is
    // ignored.
    QTest::newRow("query after the name") << ""
                                          << "get.puz?date=2024-01-01"
                                          << "puz";
    QTest::newRow("extension only in the query") << ""
                                                 << "get?file=a.puz"
                                                 << "any";
    // A non-empty option overrides the extension both ways: it can drop a known kind to any or
    // supply a kind where the name has none.
    QTest::newRow("option wins") << "any"
                                 << "a.puz"
                                 << "any";
    QTest::newRow("option for no extension") << "pdf"
                                             << "daily"
                                             << "pdf";
}

void tst_ContentCheck::kindFor()
{
    QFETCH(QString, option);
    QFETCH(QString, fileName);
    QTEST(ContentCheck::KindFor(option, fileName), "kind");
}

void tst_ContentCheck::problem_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("problem");

    // PuzFile builds a well-formed puz, and the rows alter its fields before calling Bytes() to
    // make each variant.
    const QByteArray puz = PuzFile().Bytes();
    QTest::newRow("puz") << puz << "puz"
                         << "";
    PuzFile withNotes;
    withNotes.notes = "Notes about the puzzle";
    QTest::newRow("puz with notes") << withNotes.Bytes() << "puz"
                                    << "";
    // An older-version file whose checksums leave the notes out must also pass.
    withNotes.notesCounted = false;
    withNotes.version = "1.2";
    QTest::newRow("older puz, notes not counted") << withNotes.Bytes() << "puz"
                                                  << "";
    PuzFile large = PuzFile::OfSize(6000, "2024-01-01");
    QTest::newRow("larger puz") << large.Bytes() << "puz"
                                << "";
    PuzFile noStrings;
    noStrings.title.clear();
    noStrings.author.clear();
    noStrings.copyright.clear();
    QTest::newRow("puz without title, author, copyright") << noStrings.Bytes() << "puz"
                                                          << "";
    const QByteArray mismatch = "puz checksums do not match";
    // Flipping bit 0x20 of a single byte at each listed offset, from the first byte up to three
    // before the end, must always be reported as a checksum mismatch.
    for (const int at : {0, 0x0E, 0x10, 0x17, 0x34, 0x34 + 9, int(puz.size()) - 3}) {
        QByteArray changed = puz;
        changed[at] = char(changed[at] ^ 0x20);
        QTest::addRow("puz with byte %d changed", at) << changed << "puz" << QString::fromLatin1(mismatch);
    }
    QByteArray badMagic = puz;
    // Changing this one byte gives "not a puz file", not a checksum mismatch, so this check runs
    // before the checksums.
    badMagic[0x05] = 'X';
    QTest::newRow("puz magic changed") << badMagic << "puz"
                                       << "not a puz file";
    // A file cut inside its header is "not a puz file". A file whose header is whole but whose
    // later sections are cut gives "puz header does not fit the file".
    QTest::newRow("puz cut in its header") << puz.left(40) << "puz"
                                           << "not a puz file";
    QTest::newRow("puz cut in its grids") << puz.left(0x34 + 10) << "puz"
                                          << "puz header does not fit the file";
    QTest::newRow("puz cut in its clues") << puz.left(puz.size() - 12) << "puz"
                                          << "puz header does not fit the file";
    // Header values whose sizes no longer fit the body are refused with the same reason as a file
    // that was cut short.
    QByteArray zeroWidth = puz;
    zeroWidth[0x2C] = 0;
    QTest::newRow("puz of no squares") << zeroWidth << "puz"
                                       << "puz header does not fit the file";
    QByteArray manyClues = puz;
    manyClues[0x2F] = 0x7f;
    QTest::newRow("puz claiming more clues than it has") << manyClues << "puz"
                                                         << "puz header does not fit the file";

    const QByteArray page = "<!DOCTYPE html>\n<html><head><title>Not found</title></head><body>Sorry</body></html>";
    // An empty body is refused for puz and for any alike, with the same reason.
    QTest::newRow("empty puz") << QByteArray() << "puz"
                               << "empty file";
    QTest::newRow("empty any") << QByteArray() << "any"
                               << "empty file";
    QTest::newRow("html for puz") << page << "puz"
                                  << "an HTML page, not a puz file";
    // HTML is recognised after a leading mark, blanks and line breaks, and in capitals. The reason
    // names the kind that was expected instead.
    QTest::newRow("html with blanks and a mark first")
        << QByteArray("\xef\xbb\xbf  \r\n<HTML><body>Log in</body></HTML>") << "pdf"
        << "an HTML page, not a pdf file";
    // A leading comment is passed over before the html element is sought.
    QTest::newRow("html after a comment") << QByteArray("<!-- cache -->\n<html>x</html>") << "png"
                                          << "an HTML page, not a png file";
    // For kind any, an HTML page is no problem.
    QTest::newRow("html for any") << page << "any"
                                  << "";
    QTest::newRow("png for puz") << QByteArray("\x89PNG\r\n\x1a\n0000") << "puz"
                                 << "not a puz file";

    QTest::newRow("pdf") << QByteArray("%PDF-1.7\n...") << "pdf"
                         << "";
    QTest::newRow("not pdf") << QByteArray("PDF-1.7") << "pdf"
                             << "not a pdf file";
    QTest::newRow("png") << QByteArray("\x89PNG\r\n\x1a\nIHDR") << "png"
                         << "";
    QTest::newRow("gzip as png") << QByteArray("\x1f\x8b\x08\x00\x00\x00") << "png"
                                 << "not a png file";
    QTest::newRow("jpeg") << QByteArray("\xff\xd8\xff\xe0JFIF") << "jpeg"
                          << "";
    QTest::newRow("gif87") << QByteArray("GIF87a....") << "gif"
                           << "";
    QTest::newRow("gif89") << QByteArray("GIF89a....") << "gif"
                           << "";
    QTest::newRow("gif as jpeg") << QByteArray("GIF89a....") << "jpeg"
                                 << "not a jpeg file";
    QTest::newRow("xml") << QByteArray("<?xml version=\"1.0\"?>\n<!-- a puzzle -->\n<crossword-compiler><x/>") << "xml"
                         << "";
    // An xml declaration followed by an html root still counts as an HTML page, and the reason
    // reads "an xml" rather than "a xml".
    QTest::newRow("xml with html root") << QByteArray("<?xml version=\"1.0\"?><html><body/></html>") << "xml"
                                        << "an HTML page, not an xml file";
    QTest::newRow("no xml") << QByteArray("just text") << "xml"
                            << "not an xml file";
    QTest::newRow("json") << QByteArray("{\"version\": \"http://ipuz.org/v2\", \"kind\": []}") << "json"
                          << "";
    // JSON cut inside its document fails, so the document must close before the body ends.
    QTest::newRow("json cut short") << QByteArray("{\"version\": \"http://ipuz.org/v2\", \"ki") << "json"
                                    << "not a json file";
    // JSON is read as it passes: one document, an object or an array, nothing after it.
    QTest::newRow("json with a mark and blanks")
        << QByteArray("\xef\xbb\xbf \n[1, -2.5e+3, 0.0, \"\\u00e9\\n\", null]\n") << "json"
        << "";
    QTest::newRow("json nested in every way")
        << QByteArray("{\"a\": {\"b\": [[], {}, [true, false]], \"c\": \"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\"}}")
        << "json"
        << "";
    // A bare number is refused: only a single object or array is accepted as the whole body.
    QTest::newRow("json that is a number alone") << QByteArray("42") << "json"
                                                 << "not a json file";
    QTest::newRow("json with more after it") << QByteArray("[1] [2]") << "json"
                                             << "not a json file";
    QTest::newRow("json with a comma too many") << QByteArray("{\"a\": 1,}") << "json"
                                                << "not a json file";
    QTest::newRow("json with a leading zero") << QByteArray("[01]") << "json"
                                              << "not a json file";
    QTest::newRow("json with a bare minus") << QByteArray("[-]") << "json"
                                            << "not a json file";
    QTest::newRow("json with a bad escape") << QByteArray("[\"\\x\"]") << "json"
                                            << "not a json file";
    QTest::newRow("json with a short \\u escape") << QByteArray("[\"\\u12\"]") << "json"
                                                  << "not a json file";
    // String bytes must form valid UTF-8; both the invalid byte here and the encoded surrogate in
    // the next row are refused.
    QTest::newRow("json with bytes that are no UTF-8") << QByteArray("[\"\xff\"]") << "json"
                                                       << "not a json file";
    QTest::newRow("json with an encoded surrogate") << QByteArray("[\"\xed\xa0\x80\"]") << "json"
                                                    << "not a json file";
    QTest::newRow("json with a key that is no string") << QByteArray("{a: 1}") << "json"
                                                       << "not a json file";
    QTest::newRow("json with a misspelt word") << QByteArray("[nul]") << "json"
                                               << "not a json file";
    // Nesting exactly 1024 deep passes, while 1025 fails with a reason of its own, so the limit is
    // inclusive at 1024.
    QTest::newRow("json 1024 deep") << QByteArray(1024, '[') + QByteArray(1024, ']') << "json"
                                    << "";
    QTest::newRow("json 1025 deep") << QByteArray(1025, '[') + QByteArray(1025, ']') << "json"
                                    << "a json file nested deeper than 1024 levels";
    // For any, bytes that match no format still pass; of these rows, only the empty body is
    // refused for that kind.
    QTest::newRow("anything for any") << QByteArray("\x00\x01", 2) << "any"
                                      << "";
}

void tst_ContentCheck::problem()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, kind);
    QTEST(ContentCheck::Problem(body, body.size(), kind), "problem");
}

void tst_ContentCheck::problemInEverySplit_data()
{
    // Reusing problem's rows means every body there is also fed in pieces, and the "problem"
    // column is fetched here as the expected reason.
    problem_data();
}

void tst_ContentCheck::problemInEverySplit()
{
    // A body checked as it is read comes in pieces wherever they fall: cut in two at every place,
    // and one byte at a time, it is judged as it is whole.
    QFETCH(QByteArray, body);
    QFETCH(QString, kind);
    QFETCH(QString, problem);
    // Each cut runs a fresh BodyCheck over the whole body, so the work grows with the square of
    // the length; longer rows such as the larger puz are skipped here.
    if (body.size() > 4096) {
        QSKIP("long bodies are cut by filesOfAnySize");
    }
    // at runs from 0 to the size inclusive, so both an empty first piece and an empty second piece
    // get fed. An empty body gets one cut with two empty views.
    for (qsizetype at = 0; at <= body.size(); ++at) {
        ContentCheck::BodyCheck check(kind);
        check.Feed(QByteArrayView(body).first(at));
        check.Feed(QByteArrayView(body).sliced(at));
        // QVERIFY2 reports the cut position and the reason that was found, which a bare comparison
        // inside the loop would not show.
        QVERIFY2(check.Problem() == problem, qPrintable(QStringLiteral("cut at %1: %2").arg(at).arg(check.Problem())));
    }
    // Feeding single bytes puts a split inside every escape, number, word and multi-byte character
    // at once.
    ContentCheck::BodyCheck bytewise(kind);
    for (const char c : body) {
        bytewise.Feed(QByteArrayView(&c, 1));
    }
    QCOMPARE(bytewise.Problem(), problem);
}

void tst_ContentCheck::filesOfAnySize_data()
{
    // Bodies past what any check once held in memory (64 MiB), judged from the saved file.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("make");
    QTest::addColumn<QString>("problem");
    QTest::newRow("json of 70 MiB") << "json"
                                    << "json"
                                    << "";
    QTest::newRow("json of 70 MiB, cut short") << "json"
                                               << "json cut"
                                               << "not a json file";
    QTest::newRow("puz followed by 70 MiB of further sections") << "puz"
                                                                << "puz"
                                                                << "";
    QTest::newRow("puz whose notes never end") << "puz"
                                               << "puz unended"
                                               << "puz header does not fit the file";
    QTest::newRow("pdf of 70 MiB") << "pdf"
                                   << "pdf"
                                   << "";
}

void tst_ContentCheck::filesOfAnySize()
{
    QFETCH(QString, kind);
    QFETCH(QString, make);
    QFETCH(QString, problem);
    TestFolders folders;
    const FolderItem file = folders.Work().Child(QStringLiteral("body"));
    QFile out(file.Path());
    QVERIFY(out.open(QIODevice::WriteOnly));
    constexpr qint64 kSize = 70LL * 1024 * 1024;
    const QByteArray numbers = QByteArray("1234567, ").repeated(7282); // 64 KiB less two bytes
    if (make.startsWith(QLatin1String("json"))) {
        out.write("[");
        // The loop stops only after at least 70 MiB is written, so the file ends a little past
        // kSize, and its real size is read back below.
        while (out.size() < kSize) {
            out.write(numbers);
        }
        // The "json cut" body ends on "0" without the closing bracket, so its array never closes.
        out.write(make == QLatin1String("json") ? "0]" : "0");
    } else if (make.startsWith(QLatin1String("puz"))) {
        PuzFile puz;
        puz.notes = "notes";
        QByteArray bytes = puz.Bytes();
        if (make == QLatin1String("puz unended")) {
            bytes.chop(1); // the notes' NUL
        }
        out.write(bytes);
        // After a complete puz, plain "puz" appends further bytes as extra data. "puz unended" has
        // lost the terminator, so its notes run on to the end of the file, and that must be
        // refused.
        const QByteArray filler(64 * 1024, make == QLatin1String("puz") ? 'x' : 'y');
        while (out.size() < kSize) {
            out.write(filler);
        }
    } else {
        out.write("%PDF-1.7\n");
        const QByteArray filler(64 * 1024, 'p');
        while (out.size() < kSize) {
            out.write(filler);
        }
    }
    // The size written is handed to InspectBody as the day's byte count.
    const qint64 size = out.size();
    out.close();
    // judged is a day already found Ok with that many bytes; InspectBody reads the file and either
    // keeps it Ok or marks it Rejected with the reason.
    DayResult judged;
    judged.kind = DayResult::Kind::Ok;
    judged.bytes = size;
    SourceOptions options;
    options.kind = kind;
    // An empty FolderItem is passed as the previous day, so only the body itself is judged.
    const DayResult result = InspectBody(judged, file, QStringLiteral("body"), options, FolderItem());
    QCOMPARE(result.reason, problem);
    QCOMPARE(result.kind, problem.isEmpty() ? DayResult::Kind::Ok : DayResult::Kind::Rejected);
}

void tst_ContentCheck::previousDayThatIsNoFile()
{
    // A FIFO under the previous day's name is not opened (nobody writes it: the check would wait
    // for ever); the day is judged on its own.
    TestFolders folders;
    const FolderItem body = folders.Work().Child(QStringLiteral("body"));
    TestFolders::WriteFile(body, "%PDF-1.7\n");
    const FolderItem previous = folders.Work().Child(QStringLiteral("previous.pdf"));
    // mkfifo returns 0 on success, and the check needs a real FIFO standing under the previous
    // day's name.
    QCOMPARE(::mkfifo(QFile::encodeName(previous.Path()).constData(), 0600), 0);
    DayResult judged;
    judged.kind = DayResult::Kind::Ok;
    judged.bytes = 9;
    const DayResult result = InspectBody(judged, body, QStringLiteral("today.pdf"), SourceOptions(), previous);
    // Reaching this comparison shows the FIFO was not opened, because opening one that nobody
    // writes would block the call instead of returning.
    QCOMPARE(result.kind, DayResult::Kind::Ok);
}

QTEST_GUILESS_MAIN(tst_ContentCheck)
#include "tst_ContentCheck.moc"
