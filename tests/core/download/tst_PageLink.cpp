/*
 * Table-driven tests for PageLink's static helpers and for DayFileName. The helpers covered are
 * entity decoding, resolving a link against the page it came from, JSON Pointer lookup, finding
 * the day's link in an HTML page by a pattern or in JSON by a pointer, and taking a file name from
 * a link. Each *_data slot lists rows, and its partner slot fetches one row at a time and compares
 * the result. InPage and InJson return a Found whose url and problem are checked together: in
 * every row exactly one of them is empty. All dated rows use 2024-03-04, so placeholders expand to
 * 2024, 24, 03, 04 and 4.
 */
#include "core/download/PageLink.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

class tst_PageLink : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void entities_data();
    void entities();
    void resolve_data();
    void resolve();
    void pointer_data();
    void pointer();
    void inPage_data();
    void inPage();
    void inJson_data();
    void inJson();
    void fileNameOfLink_data();
    void fileNameOfLink();
    void dayFileName_data();
    void dayFileName();
};

// Only numeric references and the known names here are decoded. Text is left untouched when the
// name is unknown, when no semicolon follows the name directly, or when the number is a surrogate
// or zero.
void tst_PageLink::entities_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("decoded");
    QTest::newRow("none") << "/a/b.puz?x=1"
                          << "/a/b.puz?x=1";
    QTest::newRow("amp") << "/get?id=7&amp;day=4"
                         << "/get?id=7&day=4";
    QTest::newRow("several named") << "&lt;&gt;&quot;&apos;"
                                   << "<>\"'";
    QTest::newRow("decimal") << "a&#38;b"
                             << "a&b";
    QTest::newRow("hex") << "a&#x26;b&#X2F;"
                         << "a&b/";
    QTest::newRow("non-ASCII") << "caf&#233;" << QStringLiteral("caf\u00e9");
    // fromUcs4 builds the expected pair of UTF-16 units, so this row checks that a code point
    // above U+FFFF is decoded to a surrogate pair and not truncated.
    QTest::newRow("astral") << "&#x1F600;" << QString::fromUcs4(U"\U0001F600");
    QTest::newRow("unknown name stays") << "a&bogus;b"
                                        << "a&bogus;b";
    QTest::newRow("bare ampersand stays") << "a&b=c"
                                          << "a&b=c";
    // The semicolon comes after a space, so "&amp" is not taken as a reference.
    QTest::newRow("no semicolon nearby") << "a&amp b;"
                                         << "a&amp b;";
    // D800 is a surrogate code point and no character of its own, so the reference stays as
    // written.
    QTest::newRow("surrogate number stays") << "&#xD800;"
                                            << "&#xD800;";
    QTest::newRow("zero stays") << "&#0;"
                                << "&#0;";
    // Decoding is a single pass: "&amp;amp;" becomes "&amp;" and the result is not decoded again.
    QTest::newRow("decoded once") << "&amp;amp;"
                                  << "&amp;";
}

void tst_PageLink::entities()
{
    QFETCH(QString, text);
    QFETCH(QString, decoded);
    QCOMPARE(PageLink::DecodeEntities(text), decoded);
}

// Links resolve by the usual URL rules against a page with a port. A relative link replaces the
// last segment, 04.html. A scheme-relative link takes the page's http. Only http and https results
// count, and an address without a host yields nothing.
void tst_PageLink::resolve_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("resolved");
    const QString page = QStringLiteral("http://example.test:8080/daily/2024/03/04.html");
    QTest::newRow("relative") << page << "files/7f3a9c.puz"
                              << "http://example.test:8080/daily/2024/03/files/7f3a9c.puz";
    QTest::newRow("parent") << page << "../x.puz"
                            << "http://example.test:8080/daily/2024/x.puz";
    QTest::newRow("absolute path") << page << "/files/7f3a9c.puz"
                                   << "http://example.test:8080/files/7f3a9c.puz";
    QTest::newRow("scheme relative") << page << "//cdn.test/p/a.puz"
                                     << "http://cdn.test/p/a.puz";
    QTest::newRow("absolute https") << page << "https://other.test/a.puz"
                                    << "https://other.test/a.puz";
    QTest::newRow("query only") << page << "?day=4"
                                << "http://example.test:8080/daily/2024/03/04.html?day=4";
    // The fragment is dropped from the result, so "#top" never reaches the request.
    QTest::newRow("fragment dropped") << page << "a.puz#top"
                                      << "http://example.test:8080/daily/2024/03/a.puz";
    // Blanks around the link are trimmed before it is resolved, and an inner space is
    // percent-encoded, as in the next row.
    QTest::newRow("blanks around") << page << "  a.puz "
                                   << "http://example.test:8080/daily/2024/03/a.puz";
    QTest::newRow("space encoded") << page << "/a b.puz"
                                   << "http://example.test:8080/a%20b.puz";
    // An empty expectation stands for no result, because resolve() maps an empty optional to an
    // empty string.
    QTest::newRow("mailto") << page << "mailto:x@example.test"
                            << "";
    QTest::newRow("javascript") << page << "javascript:void(0)"
                                << "";
    QTest::newRow("ftp") << page << "ftp://example.test/a.puz"
                         << "";
    QTest::newRow("empty") << page << ""
                           << "";
    QTest::newRow("no host") << page << "http:///a.puz"
                             << "";
}

void tst_PageLink::resolve()
{
    QFETCH(QString, page);
    QFETCH(QString, link);
    QFETCH(QString, resolved);
    QCOMPARE(PageLink::Resolve(page, link).value_or(QString()), resolved);
}

// Pointers follow JSON Pointer escaping, in which ~1 stands for / and ~0 for ~. An array index may
// have no leading zero, and "-" names the slot past the end, so it finds nothing.
void tst_PageLink::pointer_data()
{
    QTest::addColumn<QString>("pointer");
    QTest::addColumn<QString>("value"); // compact JSON, or empty: none
    QTest::newRow("member") << "/puzzle/download"
                            << "\"/f/a.puz\"";
    QTest::newRow("array index") << "/files/1"
                                 << "\"b\"";
    QTest::newRow("index past the end") << "/files/2"
                                        << "";
    QTest::newRow("dash past the end") << "/files/-"
                                       << "";
    QTest::newRow("leading zero") << "/files/01"
                                  << "";
    QTest::newRow("slash in a name") << "/a~1b"
                                     << "1";
    QTest::newRow("tilde in a name") << "/m~0n"
                                     << "2";
    // "~01" must come out as the member "~1" and not as "/". A pointer reaching member "~1" (value
    // 3) shows that ~1 is not read out of the text that ~0 produced.
    QTest::newRow("tilde then one") << "/~01"
                                    << "3";
    // "/" is one step with an empty name, which reaches the member "" (value 4).
    QTest::newRow("empty name") << "/"
                                << "4";
    // Here the empty value does not mean "none": pointer() checks an empty pointer first, and it
    // must yield the root object.
    QTest::newRow("whole document") << ""
                                    << "";
    QTest::newRow("missing member") << "/puzzle/none"
                                    << "";
    // A step past a string finds nothing, because only objects and arrays can be stepped into.
    QTest::newRow("through a string") << "/puzzle/download/x"
                                      << "";
    QTest::newRow("no leading slash") << "puzzle"
                                      << "";
}

void tst_PageLink::pointer()
{
    QFETCH(QString, pointer);
    QFETCH(QString, value);
    const QJsonDocument document = QJsonDocument::fromJson(
        R"({"puzzle": {"download": "/f/a.puz"}, "files": ["a", "b"], "a/b": 1, "m~n": 2, "~1": 3, "": 4})");
    const std::optional<QJsonValue> found = PageLink::AtPointer(document.object(), pointer);
    // Checked before the empty-value case, since the whole-document row has both columns empty.
    if (pointer.isEmpty()) {
        QVERIFY(found && found->isObject());
        return;
    }
    if (value.isEmpty()) {
        QVERIFY(!found);
        return;
    }
    QVERIFY(found);
    // Wrapping the value in brackets lets fromJson parse a bare string or number, because
    // QJsonDocument takes only an object or array at the top.
    QCOMPARE(QJsonDocument::fromJson("[" + value.toUtf8() + "]").array().at(0), *found);
}

// The pattern's first group is the link if it has one, and otherwise the whole match is. The first
// match wins. Day placeholders are filled before matching. The match is entity-decoded and
// resolved against the page address, and a match that does not resolve counts as no match.
void tst_PageLink::inPage_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("problem");
    // Group 1 takes any href value that contains ".puz".
    const QString capture = QStringLiteral("href=\"([^\"]*\\.puz[^\"]*)\"");
    QTest::newRow("relative link") << QByteArray("<a href=\"files/7f3a9c.puz\">today</a>") << capture
                                   << "http://example.test/daily/files/7f3a9c.puz"
                                   << "";
    QTest::newRow("absolute link") << QByteArray("<a href=\"http://example.test/x/7f3a9c.puz\">") << capture
                                   << "http://example.test/x/7f3a9c.puz"
                                   << "";
    QTest::newRow("ampersand in the link")
        << QByteArray("<a href=\"/get.puz?id=7&amp;day=4\">") << capture << "http://example.test/get.puz?id=7&day=4"
        << "";
    QTest::newRow("another server") << QByteArray("<a href=\"//cdn.test/p/1.puz\">") << capture
                                    << "http://cdn.test/p/1.puz"
                                    << "";
    QTest::newRow("first of two") << QByteArray("<a href=\"a.puz\"> <a href=\"b.puz\">") << capture
                                  << "http://example.test/daily/a.puz"
                                  << "";
    QTest::newRow("whole match without a group")
        << QByteArray("see /files/20240304-ab12.puz now") << "/files/<YYYY><MM><DD>-[0-9a-f]+\\.puz"
        << "http://example.test/files/20240304-ab12.puz"
        << "";
    // For 2024-03-04 the pattern becomes /p/20240304\.puz, so the 20240303 file, though it comes
    // first, does not match.
    QTest::newRow("placeholders pick the day")
        << QByteArray("/p/20240303.puz /p/20240304.puz") << "/p/<YYYY><MM><DD>\\.puz"
        << "http://example.test/p/20240304.puz"
        << "";
    QTest::newRow("no match") << QByteArray("<p>No puzzle today</p>") << capture << ""
                              << "no link on the day's page";
    // A mailto address is rejected by Resolve, and the caller then sees the same problem as when
    // nothing matched.
    QTest::newRow("match is no web address") << QByteArray("<a href=\"mailto:a@b.puz\">") << capture << ""
                                             << "no link on the day's page";
    // The page bytes are read as UTF-8. The é (bytes C3 A9) is percent-encoded again when the link
    // is resolved.
    QTest::newRow("UTF-8 page") << QByteArray("<a href=\"caf\xc3\xa9.puz\">") << capture
                                << "http://example.test/daily/caf%C3%A9.puz"
                                << "";
}

void tst_PageLink::inPage()
{
    QFETCH(QByteArray, page);
    QFETCH(QString, pattern);
    QFETCH(QString, url);
    QFETCH(QString, problem);
    const PageLink::Found found =
        PageLink::InPage(page, pattern, Date(2024, 3, 4), QStringLiteral("http://example.test/daily/index.html"));
    QCOMPARE(found.url, url);
    QCOMPARE(found.problem, problem);
}

// The value at the pointer must be a string that resolves to an http or https address. A number,
// null, a missing member and a non-address string all report the same problem. Only text that does
// not parse as JSON gives a different one.
void tst_PageLink::inJson_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QString>("pointer");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("problem");
    QTest::newRow("relative") << QByteArray(R"({"puzzle": {"download": "/files/7f3a9c.puz"}})") << "/puzzle/download"
                              << "http://example.test/files/7f3a9c.puz"
                              << "";
    QTest::newRow("absolute") << QByteArray(R"({"puzzle": {"download": "https://cdn.test/a.puz"}})")
                              << "/puzzle/download"
                              << "https://cdn.test/a.puz"
                              << "";
    // A top-level array is accepted: "/1/u" takes the second element, resolved against /api/.
    QTest::newRow("in an array") << QByteArray(R"([{"u": "a.puz"}, {"u": "b.puz"}])") << "/1/u"
                                 << "http://example.test/api/b.puz"
                                 << "";
    QTest::newRow("a number") << QByteArray(R"({"puzzle": {"download": 7}})") << "/puzzle/download"
                              << ""
                              << "no such value in the day's JSON";
    QTest::newRow("null") << QByteArray(R"({"puzzle": {"download": null}})") << "/puzzle/download"
                          << ""
                          << "no such value in the day's JSON";
    QTest::newRow("missing") << QByteArray(R"({"puzzle": {}})") << "/puzzle/download"
                             << ""
                             << "no such value in the day's JSON";
    QTest::newRow("string that is no address") << QByteArray(R"({"u": "mailto:x@y"})") << "/u"
                                               << ""
                                               << "no such value in the day's JSON";
    QTest::newRow("no JSON") << QByteArray("<html>") << "/u"
                             << ""
                             << "the day's page is no JSON";
}

void tst_PageLink::inJson()
{
    QFETCH(QByteArray, page);
    QFETCH(QString, pointer);
    QFETCH(QString, url);
    QFETCH(QString, problem);
    const PageLink::Found found = PageLink::InJson(page, pointer, QStringLiteral("http://example.test/api/day.json"));
    QCOMPARE(found.url, url);
    QCOMPARE(found.problem, problem);
}

// The name is the last path segment without the query, percent-decoded. The exception is %2F and
// dot segments, which stay encoded, so a name can never hold a slash or be "..".
void tst_PageLink::fileNameOfLink_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("name");
    QTest::newRow("plain") << "http://a.test/files/7f3a9c.puz"
                           << "7f3a9c.puz";
    QTest::newRow("query left out") << "http://a.test/get.puz?id=7&day=4"
                                    << "get.puz";
    QTest::newRow("percent-decoded") << "http://a.test/a%20b.puz"
                                     << "a b.puz";
    QTest::newRow("encoded slash stays in the name") << "http://a.test/a%2Fb.puz"
                                                     << "a%2Fb.puz";
    // An address that ends in a slash has no name, and an empty string comes back.
    QTest::newRow("ends in a slash") << "http://a.test/files/"
                                     << "";
    QTest::newRow("dot dot never leaves the folder") << "http://a.test/x/%2E%2E"
                                                     << "%2E%2E";
}

void tst_PageLink::fileNameOfLink()
{
    QFETCH(QString, url);
    QFETCH(QString, name);
    QCOMPARE(PageLink::FileNameOfLink(url), name);
}

// A name= option wins over the URL's last segment, and both are expanded for the day. A source
// that reads the link off a page and has no name= gives an empty name, since its file name is
// known only after the page is fetched.
void tst_PageLink::dayFileName_data()
{
    QTest::addColumn<QString>("urlTemplate");
    QTest::addColumn<QString>("options");
    QTest::addColumn<QString>("name");
    QTest::newRow("dated URL") << "http://a.test/cs<YY><MM><DD>.puz"
                               << ""
                               << "cs240304.puz";
    QTest::newRow("name= over the URL") << "http://a.test/cs<YY><MM><DD>.puz"
                                        << "name=<YYYY>-<MM>-<DD>.puz"
                                        << "2024-03-04.puz";
    QTest::newRow("page without name=") << "http://a.test/day/<YYYY><MM><DD>.html"
                                        << "link=href=\"([^\"]+)\""
                                        << "";
    QTest::newRow("JSON with name=") << "http://a.test/api/<YYYY><MM><DD>"
                                     << "json=/u; name=d<D>.puz"
                                     << "d4.puz";
    QTest::newRow("name= made safe") << "http://a.test/x"
                                     << "name=<YYYY>/<MM>.puz"
                                     << "2024%2F03.puz";
}

void tst_PageLink::dayFileName()
{
    QFETCH(QString, urlTemplate);
    QFETCH(QString, options);
    QFETCH(QString, name);
    Source source(QStringLiteral("s"), urlTemplate);
    source.SetOptionsField(options);
    // Checked first, so that an option parse error shows its own message rather than a wrong name.
    QVERIFY2(source.OptionsOk(), qPrintable(source.OptionsProblem()));
    QCOMPARE(DayFileName(source, Date(2024, 3, 4)), name);
}

QTEST_GUILESS_MAIN(tst_PageLink)
#include "tst_PageLink.moc"
