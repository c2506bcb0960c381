/*
 * Tests InternetHeaders as an ordered list of name/value fields. It parses raw header text, looks
 * fields up by position or by name and occurrence number regardless of letter case, replaces,
 * deletes and appends them, and writes them back out as HTTP or email header text. Most checks
 * compare a Dump of the stored fields with an expected string, so order and content are checked
 * together. The last two slots stress one name repeated very often, and compare against a plain
 * list model while the field count grows and then shrinks.
 */
#include "core/http/InternetHeaders.h"

#include <QTest>

namespace {

// The fields in position order as "Name=Value", joined by "|".
QByteArray Dump(const InternetHeaders& headers)
{
    // Reads by position rather than by name, so repeats, empty names and every spelling show up
    // exactly as stored. With no fields the list stays empty and join gives an empty array, which
    // is what the "nothing" parse row expects.
    QList<QByteArray> fields;
    for (int i = 0; i < headers.Count(); ++i) {
        fields.append(headers.Name(i) + '=' + headers.Value(i));
    }
    return fields.join('|');
}

// Uses AppendHeader only, so every repeated name is kept in the given order. SetHeader would
// instead fold repeats, as setHeaderCollapsesRepeats shows.
InternetHeaders Built(const QList<std::pair<QByteArray, QByteArray>>& fields)
{
    InternetHeaders headers;
    for (const auto& [name, value] : fields) {
        headers.AppendHeader(name, value);
    }
    return headers;
}

// Exists only to re-declare DetermineEOLCharacter as public. The test calls it through the class
// name with no object, so it is a static member.
class EolProbe : public InternetHeaders
{
public:
    using InternetHeaders::DetermineEOLCharacter;
};

} // namespace

// Qt Test runs each private slot as a test function. A slot ending in _data fills the rows that
// the slot of the same name without the suffix reads with QFETCH.
class tst_InternetHeaders : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void parse_data();
    void parse();
    void occurrencesAndLookups();
    void letterCaseOfNames();
    void setHeaderCollapsesRepeats();
    void deleteOccurrence_data();
    void deleteOccurrence();
    void setHeaderAtIndex();
    void appendAfterDeleteFillsTheRightNumber();
    void sourceAndDeleteAll();
    void valueByPosition();
    void formatEmailHeaders_data();
    void formatEmailHeaders();
    void determineEOLCharacter_data();
    void determineEOLCharacter();
    void manyRepeatsOfOneName();
    void agreesWithAPlainListAtEverySize();
};

void tst_InternetHeaders::parse_data()
{
    QTest::addColumn<QByteArray>("text");
    // The expected Dump of the parsed fields: "Name=Value" pairs joined by "|".
    QTest::addColumn<QByteArray>("fields");

    QTest::newRow("CR LF with a repeated name") << QByteArray("Content-Type: text/plain\r\nX-A: 1\r\nX-A: 2")
                                                << QByteArray("Content-Type=text/plain|X-A=1|X-A=2");
    QTest::newRow("LF alone") << QByteArray("A: 1\nB: 2") << QByteArray("A=1|B=2");
    QTest::newRow("CR alone") << QByteArray("A: 1\rB: 2") << QByteArray("A=1|B=2");
    QTest::newRow("one line without a break") << QByteArray("A: 1") << QByteArray("A=1");
    // Once CR LF appears anywhere it is the only line end. The lone LF between B and C is then no
    // break, and "2\nC: 3" becomes B's whole value.
    QTest::newRow("CR LF decides, a lone LF stays in the value")
        << QByteArray("A: 1\r\nB: 2\nC: 3") << QByteArray("A=1|B=2\nC: 3");
    // A line starting with a blank continues the previous value. The line end is dropped, and the
    // blank shows as the single space in "a b".
    QTest::newRow("folded with a space") << QByteArray("Subject: a\r\n b") << QByteArray("Subject=a b");
    // A TAB that starts a continuation comes out as a space, not as a TAB.
    QTest::newRow("folded with a TAB") << QByteArray("Subject: a\r\n\tb") << QByteArray("Subject=a b");
    // Only the first blank is turned into the joining space and the other two are kept, so three
    // blanks stay three.
    QTest::newRow("folding keeps further blanks") << QByteArray("S: a\r\n   b") << QByteArray("S=a   b");
    QTest::newRow("folded with LF alone") << QByteArray("S: a\n b\nT: c") << QByteArray("S=a b|T=c");
    QTest::newRow("no blank after the colon") << QByteArray("Name:value") << QByteArray("Name=value");
    // Blanks after the colon are skipped but blanks at the end of the value are kept, giving
    // "value" followed by two spaces.
    QTest::newRow("trailing blanks stay") << QByteArray("Name:   value  ") << QByteArray("Name=value  ");
    QTest::newRow("leading TAB dropped") << QByteArray("Name:\t value") << QByteArray("Name=value");
    QTest::newRow("only the first colon splits") << QByteArray("Host: example:8080") << QByteArray("Host=example:8080");
    // The status line has no colon, so it is dropped like any other colonless line. The next row
    // shows that the colon is the only test applied.
    QTest::newRow("status line skipped") << QByteArray("HTTP/1.0 200 OK\r\nA: 1") << QByteArray("A=1");
    QTest::newRow("status line with a colon becomes a field")
        << QByteArray("HTTP/1.0 200 OK: fine\r\nA: 1") << QByteArray("HTTP/1.0 200 OK=fine|A=1");
    // The space before the colon stays part of the name, "A ".
    QTest::newRow("name not trimmed") << QByteArray("A : 1") << QByteArray("A =1");
    QTest::newRow("empty name") << QByteArray(": x") << QByteArray("=x");
    QTest::newRow("empty value") << QByteArray("A:") << QByteArray("A=");
    QTest::newRow("lines without colon skipped") << QByteArray("junk\r\n\r\nA: 1\r\nmore junk") << QByteArray("A=1");
    QTest::newRow("trailing blank line") << QByteArray("A: 1\r\n\r\n") << QByteArray("A=1");
    // The explicit lengths keep the NUL bytes, which a plain literal would end at: the input is 13
    // bytes and the expected dump 10.
    QTest::newRow("NUL bytes kept") << QByteArray("A: x\0y\r\nB\0: 2", 13) << QByteArray("A=x\0y|B\0=2", 10);
    QTest::newRow("nothing") << QByteArray() << QByteArray();
    // A repeat in another letter case stays a separate field and keeps its own spelling.
    QTest::newRow("repeat in another letter case") << QByteArray("X-A: 1\r\nx-a: 2") << QByteArray("X-A=1|x-a=2");
}

void tst_InternetHeaders::parse()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, fields);
    InternetHeaders headers;
    // Every row's expected dump lacks this field, so ParseHeaders replaces the stored fields
    // rather than adding to them.
    headers.AppendHeader("Old", "dropped by the parse");
    headers.ParseHeaders(text);
    QCOMPARE(Dump(headers), fields);
    // Source gives back the parsed text byte for byte. For empty text it is compared with
    // FormatHTTPHeaders instead, as sourceAndDeleteAll does for headers that were never parsed.
    QCOMPARE(headers.Source(), text.isEmpty() ? headers.FormatHTTPHeaders() : text);
}

void tst_InternetHeaders::occurrencesAndLookups()
{
    InternetHeaders headers;
    headers.ParseHeaders("Content-Type: text/plain\r\nX-A: 1\r\nX-A: 2");
    QCOMPARE(headers.Count(), 3);
    QCOMPARE(headers.NameCount("X-A"), 2);
    QCOMPARE(headers.NameCount("Content-Type"), 1);
    QCOMPARE(headers.Value("X-A"), QByteArray("1"));
    QCOMPARE(headers.Value("X-A", 1), QByteArray("2"));
    // A negative occurrence number reads the first occurrence.
    QCOMPARE(headers.Value("X-A", -3), QByteArray("1"));
    // X-A has occurrences 0 and 1 only, so asking for occurrence 2 gives an empty array.
    QCOMPARE(headers.Value("X-A", 2), QByteArray());
    // Joins every occurrence in stored order with ", ".
    QCOMPARE(headers.CommaSeparatedValues("X-A"), QByteArray("1, 2"));
    // Name by position counts all fields, so position 2 is the second X-A.
    QCOMPARE(headers.Name(2), QByteArray("X-A"));

    QCOMPARE(headers.NameCount("Missing"), 0);
    QCOMPARE(headers.Value("Missing"), QByteArray());
    QCOMPARE(headers.CommaSeparatedValues("Missing"), QByteArray());
}

void tst_InternetHeaders::letterCaseOfNames()
{
    InternetHeaders headers;
    // The status line is skipped, leaving three fields: Content-Length, x-a and X-A.
    headers.ParseHeaders("HTTP/1.0 200 OK\r\nContent-Length: 12\r\nx-a: 1\r\nX-A: 2");
    QCOMPARE(headers.Value("content-length"), QByteArray("12"));
    QCOMPARE(headers.NameCount("CONTENT-LENGTH"), 1);
    QCOMPARE(headers.NameCount("X-a"), 2);
    QCOMPARE(headers.Value("x-A", 1), QByteArray("2"));

    // Storing again in another case keeps the place and takes the new spelling.
    headers.SetHeader("CONTENT-LENGTH", "13");
    QCOMPARE(Dump(headers), QByteArray("CONTENT-LENGTH=13|x-a=1|X-A=2"));
    // Delete without an occurrence number removes both spellings, x-a and X-A.
    headers.Delete("X-a");
    QCOMPARE(Dump(headers), QByteArray("CONTENT-LENGTH=13"));
}

void tst_InternetHeaders::setHeaderCollapsesRepeats()
{
    InternetHeaders headers = Built({{"X", "p"}, {"Y", "y"}, {"X", "q"}, {"X", "r"}});
    // Of the three X fields one survives, carrying the new value. It sits after Y, not at the
    // first X's place.
    headers.SetHeader("X", "v");
    QCOMPARE(Dump(headers), QByteArray("Y=y|X=v"));
    QCOMPARE(headers.NameCount("X"), 1);

    headers.SetHeader("Y", "z");
    QCOMPARE(Dump(headers), QByteArray("Y=z|X=v"));
    // A name not stored yet is appended after the last field.
    headers.SetHeader("New", "n");
    QCOMPARE(Dump(headers), QByteArray("Y=z|X=v|New=n"));
}

void tst_InternetHeaders::deleteOccurrence_data()
{
    // The occurrence of X to delete, the expected Dump, and how many X remain.
    QTest::addColumn<int>("index");
    QTest::addColumn<QByteArray>("fields");
    QTest::addColumn<int>("count");
    QTest::newRow("first") << 0 << QByteArray("Y=y|X=q|X=r") << 2;
    // A negative occurrence number counts as occurrence 0, as it does for Value.
    QTest::newRow("negative means first") << -1 << QByteArray("Y=y|X=q|X=r") << 2;
    QTest::newRow("middle") << 1 << QByteArray("X=p|Y=y|X=r") << 2;
    QTest::newRow("last") << 2 << QByteArray("X=p|Y=y|X=q") << 2;
    // No X has occurrence 5, so nothing is removed and all three remain.
    QTest::newRow("not stored") << 5 << QByteArray("X=p|Y=y|X=q|X=r") << 3;
}

void tst_InternetHeaders::deleteOccurrence()
{
    QFETCH(int, index);
    QFETCH(QByteArray, fields);
    QFETCH(int, count);
    InternetHeaders headers = Built({{"X", "p"}, {"Y", "y"}, {"X", "q"}, {"X", "r"}});
    // Passes the name in lower case to show that Delete ignores letter case.
    headers.Delete("x", index);
    QCOMPARE(Dump(headers), fields);
    QCOMPARE(headers.NameCount("X"), count);
    // The X fields left must be numbered 0 to count-1 with no gap, and the number after them must
    // be empty.
    for (int n = 0; n < count; ++n) {
        QVERIFY(!headers.Value("X", n).isEmpty());
    }
    QCOMPARE(headers.Value("X", count), QByteArray());
}

void tst_InternetHeaders::setHeaderAtIndex()
{
    InternetHeaders headers = Built({{"X", "p"}, {"X", "q"}});
    // An existing occurrence number replaces that value in place.
    headers.SetHeader("X", "Q", 1);
    QCOMPARE(Dump(headers), QByteArray("X=p|X=Q"));
    // Occurrence 2 is the next free number, so a new field is added and NameCount goes from 2 to
    // 3.
    headers.SetHeader("X", "s", 2);
    QCOMPARE(headers.NameCount("X"), 3);
    // A gap: occurrence 5 is stored, but counting stops at the missing 3.
    headers.SetHeader("X", "gap", 5);
    QCOMPARE(headers.NameCount("X"), 3);
    QCOMPARE(headers.Value("X", 5), QByteArray("gap"));
    // CommaSeparatedValues also stops at the missing occurrence 3, so "gap" is left out.
    QCOMPARE(headers.CommaSeparatedValues("X"), QByteArray("p, Q, s"));
    // AppendHeader takes the lowest free number each time: 3, then 4, then 6 because "gap" holds
    // 5. With no gap left, NameCount reaches 7.
    headers.AppendHeader("X", "t");
    QCOMPARE(headers.Value("X", 3), QByteArray("t"));
    headers.AppendHeader("X", "u");
    QCOMPARE(headers.Value("X", 4), QByteArray("u"));
    headers.AppendHeader("X", "v");
    QCOMPARE(headers.Value("X", 6), QByteArray("v"));
    QCOMPARE(headers.NameCount("X"), 7);
}

void tst_InternetHeaders::appendAfterDeleteFillsTheRightNumber()
{
    InternetHeaders headers = Built({{"X", "p"}, {"X", "q"}, {"X", "r"}});
    QCOMPARE(headers.NameCount("X"), 3);
    // Removing occurrence 1 renumbers r from 2 to 1, so the next append gets number 2 rather than
    // 3.
    headers.Delete("X", 1);
    headers.AppendHeader("X", "s");
    QCOMPARE(Dump(headers), QByteArray("X=p|X=r|X=s"));
    QCOMPARE(headers.Value("X", 2), QByteArray("s"));
    // Without an occurrence number every X goes, and numbering then starts again at 0.
    headers.Delete("X");
    QCOMPARE(headers.Count(), 0);
    headers.AppendHeader("X", "again");
    QCOMPARE(headers.Value("X"), QByteArray("again"));
    QCOMPARE(headers.NameCount("X"), 1);
}

void tst_InternetHeaders::sourceAndDeleteAll()
{
    InternetHeaders built;
    QCOMPARE(built.Source(), QByteArray());
    QCOMPARE(built.FormatHTTPHeaders(), QByteArray());
    built.SetHeader("Accept", "*/*");
    built.SetHeader("Host", "h:8080");
    built.AppendHeader("Accept", "text/html");
    // For headers that were never parsed, Source is the HTTP formatting of the stored fields.
    QCOMPARE(built.Source(), built.FormatHTTPHeaders());
    // Fields are written in stored order as "Name: Value", joined by CR LF with nothing after the
    // last. The appended Accept stays its own line and is not merged with the first.
    QCOMPARE(built.FormatHTTPHeaders(), QByteArray("Accept: */*\r\nHost: h:8080\r\nAccept: text/html"));

    InternetHeaders parsed;
    const QByteArray text = "HTTP/1.0 200 OK\nA: 1";
    parsed.ParseHeaders(text);
    // DeleteAllHeaders empties the fields, but Source still returns the text that was parsed.
    parsed.DeleteAllHeaders();
    QCOMPARE(parsed.Count(), 0);
    QCOMPARE(parsed.Source(), text);
    QCOMPARE(parsed.FormatHTTPHeaders(), QByteArray());
}

void tst_InternetHeaders::valueByPosition()
{
    InternetHeaders headers = Built({{"A", "1"}, {"B", "2"}});
    QCOMPARE(headers.Value(1), QByteArray("2"));
    // A position one past the last field, or far past it, gives an empty array.
    QCOMPARE(headers.Value(2), QByteArray());
    QCOMPARE(headers.Value(200), QByteArray());
}

void tst_InternetHeaders::formatEmailHeaders_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("formatted");
    QTest::newRow("nothing") << QByteArray() << QByteArray();
    // Return-Path, Received, Date, Subject, From, To and CC come first, in that order, followed by
    // the other fields as stored. Line ends become CR LF. The two To values merge into one
    // comma-separated line, while the two Received stay separate lines.
    QTest::newRow("fixed order first, then the rest")
        << QByteArray("X-Mailer: m\nTo: a\nFrom: f\nSubject: s\nReceived: r1\nDate: d\nReturn-Path: p\nReceived: "
                      "r2\nTo: b\nCC: c")
        << QByteArray("Return-Path: p\r\nReceived: r1\r\nReceived: r2\r\nDate: d\r\nSubject: s\r\nFrom: f\r\nTo: a, "
                      "b\r\nCC: c\r\nX-Mailer: m");
    // BCC is dropped, so its value never reaches the output.
    QTest::newRow("BCC never written") << QByteArray("BCC: secret\nTo: a") << QByteArray("To: a");
    // For names written only once, the first occurrence wins.
    QTest::newRow("repeats of single fields dropped")
        << QByteArray("Date: 1\nDate: 2\nSubject: a\nSubject: b") << QByteArray("Date: 1\r\nSubject: a");
    // Fixed names match in any case and are written in their own spelling, as "subject" comes out
    // as "Subject". Other names keep their stored spelling, and their repeats stay separate lines.
    QTest::newRow("names compared without case")
        << QByteArray("subject: s\nbcc: x\nx: 1\nx: 2") << QByteArray("Subject: s\r\nx: 1\r\nx: 2");
    // A 300-byte value stays on one line.
    QTest::newRow("long lines are not folded")
        << (QByteArray("X: ") + QByteArray(300, 'v')) << (QByteArray("X: ") + QByteArray(300, 'v'));
}

void tst_InternetHeaders::formatEmailHeaders()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, formatted);
    InternetHeaders headers;
    headers.ParseHeaders(text);
    QCOMPARE(headers.FormatEmailHeaders(), formatted);
}

void tst_InternetHeaders::determineEOLCharacter_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("eol");
    // CR LF anywhere in the text decides, even after a lone LF and a lone CR.
    QTest::newRow("CR LF anywhere wins") << QByteArray("a\nb\rc\r\nd") << QByteArray("\r\n");
    // LF beats CR whichever comes first.
    QTest::newRow("LF over CR") << QByteArray("a\rb\nc") << QByteArray("\n");
    // LF followed by CR is not the CR LF pair, so the LF rule applies.
    QTest::newRow("LF CR is no CR LF") << QByteArray("a\n\rb") << QByteArray("\n");
    QTest::newRow("CR alone") << QByteArray("a\rb") << QByteArray("\r");
    // Text with no line end at all, including empty text, falls back to CR LF.
    QTest::newRow("no line end") << QByteArray("abc") << QByteArray("\r\n");
    QTest::newRow("empty") << QByteArray() << QByteArray("\r\n");
}

void tst_InternetHeaders::determineEOLCharacter()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, eol);
    QCOMPARE(EolProbe::DetermineEOLCharacter(text), eol);
}

void tst_InternetHeaders::manyRepeatsOfOneName()
{
    // A hostile header block may repeat one name a great many times; every repeat must still
    // get its own number.
    const int repeats = 100000;
    QByteArray text;
    for (int i = 0; i < repeats; ++i) {
        // Lines end with LF alone, and the name is lower case while the lookups below use "A".
        text += "a:" + QByteArray::number(i) + '\n';
    }
    InternetHeaders headers;
    headers.ParseHeaders(text);
    QCOMPARE(headers.Count(), repeats);
    QCOMPARE(headers.NameCount("A"), repeats);
    // The last occurrence, number 99999, must read the last value written.
    QCOMPARE(headers.Value("a", repeats - 1), QByteArray::number(repeats - 1));
}

void tst_InternetHeaders::agreesWithAPlainListAtEverySize()
{
    // A few fields are looked up by a scan, many through an index: appending and deleting across
    // the point where one takes over from the other must change nothing. A plain list of
    // (name, value) pairs is the model; names repeat and come in mixed letter case.
    const QList<QByteArray> names{"Accept", "ACCEPT", "x-a", "X-A", "Via", "Set-Cookie", "accept", "x-\xc4"};
    InternetHeaders headers;
    QList<std::pair<QByteArray, QByteArray>> model;
    // The model's occurrence count for a name, matched through toLower on both sides.
    auto count = [&model](const QByteArray& name) {
        int n = 0;
        for (const auto& field : std::as_const(model)) {
            n += field.first.toLower() == name.toLower() ? 1 : 0;
        }
        return n;
    };
    // Post-decrement lets index 0 match the first occurrence. An empty array comes back when there
    // are fewer occurrences than asked for.
    auto nth = [&model](const QByteArray& name, int index) {
        for (const auto& field : std::as_const(model)) {
            if (field.first.toLower() == name.toLower() && index-- == 0) {
                return field.second;
            }
        }
        return QByteArray();
    };
    // Checks every occurrence up to and including count(name), so the number one past the last
    // must read as empty in both.
    auto check = [&](const char* step) {
        QCOMPARE(headers.Count(), int(model.size()));
        for (const QByteArray& name : names) {
            QVERIFY2(headers.NameCount(name) == count(name), step);
            for (int k = 0; k <= count(name); ++k) {
                QVERIFY2(headers.Value(name, k) == nth(name, k), step);
            }
        }
    };
    for (int i = 0; i < 40; ++i) {
        // Because 5 and 8 share no factor, i*5 mod 8 visits all eight names every eight steps. The
        // 40 appends give 15 accept, 10 x-a and 5 each of the other three names.
        const QByteArray& name = names.at((i * 5) % names.size());
        headers.AppendHeader(name, QByteArray::number(i));
        model.append({name, QByteArray::number(i)});
        check("append");
        // A failing QVERIFY2 returns only from the lambda, so the test must stop here itself.
        if (QTest::currentTestFailed()) {
            return;
        }
    }
    // Deleting single occurrences from the middle brings the count back below the index's start.
    for (int i = 0; i < 30; ++i) {
        const QByteArray& name = names.at(i % names.size());
        const int n = count(name);
        // With 30 deletes spread this way no name runs out, so this skip never fires, and Count
        // falls from 40 to 10.
        if (n == 0) {
            continue;
        }
        // Deletes the middle occurrence. For accept at 15 occurrences, that is number 7.
        headers.Delete(name, n / 2);
        // Removes the same occurrence from the model by counting matching names, case ignored, up
        // to n/2.
        int seen = 0;
        for (qsizetype at = 0; at < model.size(); ++at) {
            if (model.at(at).first.toLower() == name.toLower() && seen++ == n / 2) {
                model.removeAt(at);
                break;
            }
        }
        check("delete");
        if (QTest::currentTestFailed()) {
            return;
        }
    }
}

// Creates a QCoreApplication with no GUI. The .moc include is needed because the Q_OBJECT class is
// declared in this .cpp.
QTEST_GUILESS_MAIN(tst_InternetHeaders)
#include "tst_InternetHeaders.moc"
