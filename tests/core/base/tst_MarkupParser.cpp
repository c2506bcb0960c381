/*
 * Checks ParseMarkup, which turns text with HTML-like tags into plain text plus a list of styled
 * runs, either keeping entities as written or decoding them. Describe flattens a result into a
 * short string, so each data row can state its expected runs in one line. runsCoverTheText checks
 * the structural rule that runs cover the text in order, that none is empty and that no two
 * neighbours share a style. The last test feeds long strings of "<", "&" and tags to guard against
 * slow scanning.
 */
#include "core/base/MarkupParser.h"

#include <QTest>

class tst_MarkupParser : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void parse_data();
    void parse();
    void runsCoverTheText_data();
    void runsCoverTheText();
    void hostileTextsEndInLinearTime();
};

namespace {

// Each run as its style and its text: "b" bold, "i" italic, "t" fixed width, the size when set,
// then "[text]".
QString Describe(const StyledText& styled)
{
    QString out;
    // start and length index into styled.text, and the style letters come before their bracketed
    // text, so "b[a][b]" is a bold "a" followed by a plain "b".
    for (const MarkupRun& run : styled.runs) {
        if (run.style.bold) {
            out += QLatin1Char('b');
        }
        if (run.style.italic) {
            out += QLatin1Char('i');
        }
        if (run.style.fixed) {
            out += QLatin1Char('t');
        }
        // A size of 0 means no size is set, and nothing is printed for it.
        if (run.style.size != 0) {
            out += QString::number(run.style.size);
        }
        out += QLatin1Char('[') + styled.text.mid(run.start, run.length) + QLatin1Char(']');
    }
    return out;
}

} // namespace

void tst_MarkupParser::parse_data()
{
    QTest::addColumn<QString>("markup");
    QTest::addColumn<bool>("decode");
    QTest::addColumn<QString>("runs");

    QTest::newRow("plain") << "Tessaly" << false << "[Tessaly]";
    QTest::newRow("empty") << "" << false << "";
    // Text outside tags, including "\r" and spaces, is kept as written.
    QTest::newRow("bold then plain") << "<b>Author:</b>\r      Jo" << false << "b[Author:][\r      Jo]";
    QTest::newRow("italic") << "in <i>sources.txt</i>, beside" << false << "[in ]i[sources.txt][, beside]";
    // Tags need not nest: </b> ends bold while italic stays on, which gives a bold-italic "b" and
    // then an italic "c".
    QTest::newRow("bold italic overlap") << "<b>a<i>b</b>c</i>d" << false << "b[a]bi[b]i[c][d]";
    // In decode mode &lt; and &gt; become < and >, and tag names match in either case (TT and tt).
    QTest::newRow("fixed width for a table")
        << "x\n<font size=\"10\"><TT>&lt;Y&gt;  year\n&lt;M&gt;  month</tt></font>\ny" << true
        << "[x\n]t10[<Y>  year\n<M>  month]["
           "\ny]";
    QTest::newRow("font and back") << "x<font size=\"10\">small</font>y" << false << "[x]10[small][y]";
    QTest::newRow("nested fonts keep one saved size")
        << "a<font size=\"10\">b<font size=\"8\">c</font>d</font>e" << false << "[a]10[b]8[c]10[de]";
    // A close with no open font leaves the size alone, and the two pieces merge into one run.
    QTest::newRow("close before any font") << "a</font>b" << false << "[ab]";
    QTest::newRow("close after font returns to outer")
        << "<font size=\"14\"><b>T</b></font>\rx" << false << "b14[T][\rx]";
    // A font tag without a size clears the size, so "b" is plain.
    QTest::newRow("font without size") << "<font size=\"10\">a<font>b" << false << "10[a][b]";
    QTest::newRow("fraction cut") << "<font size=\"10.7\">a" << false << "10[a]";
    // Only the integer part of the size is used (10.7 gives 10), and large values are capped at
    // 288.
    QTest::newRow("size capped") << "<font size=\"99999999999\">a" << false << "288[a]";
    // With another attribute before size, the size is not read.
    QTest::newRow("size attribute later") << "<font face=\"x\" size=\"9\">a" << false << "[a]";
    QTest::newRow("unknown tag removed") << "a<blink>b</blink>c" << false << "[abc]";
    // The tag name ends at the first space, so "b class=x" opens bold and "/b " closes it.
    QTest::newRow("name is up to the first space") << "<b class=x>a</b >b" << false << "b[a][b]";
    QTest::newRow("longer name is not b") << "<bold>a" << false << "[a]";
    QTest::newRow("upper case") << "<B>a</B><I>b</I>" << false << "b[a]i[b]";
    QTest::newRow("lone >") << "a > b" << false << "[a > b]";
    QTest::newRow("unclosed <") << "a <b c" << false << "[a <b c]";
    QTest::newRow("unclosed after a tag") << "<b>a</b> 1 < 2" << false << "b[a][ 1 < 2]";
    // The first "<" opens a tag that ends at the first ">", so "<<b>" is one unknown tag and is
    // removed, which leaves ">x".
    QTest::newRow("< inside a tag") << "<<b>>x" << false << "[>x]";
    QTest::newRow("empty tag") << "a<>b" << false << "[ab]";
    QTest::newRow("only tags") << "<b></b><i>" << false << "";
    QTest::newRow("entities kept in credits") << "&lt;TAB&gt;" << false << "[&lt;TAB&gt;]";
    QTest::newRow("entities decoded in help") << "<i>Name&lt;TAB&gt;URL</i>" << true << "i[Name<TAB>URL]";
    // A decoded "<" never starts a tag, so the text stays literal.
    QTest::newRow("decoded entity is no tag") << "&lt;b&gt;x" << true << "[<b>x]";
    // A decoded character takes the style in effect where its entity stood.
    QTest::newRow("entity takes its place's style") << "a<b>&lt;</b>&gt;" << true << "[a]b[<][>]";
    // &amp; is not among the decoded names, so it stays as written.
    QTest::newRow("unknown entity kept") << "&amp; &lt;" << true << "[&amp; <]";
    QTest::newRow("ampersand without semicolon") << "a & b" << true << "[a & b]";
    QTest::newRow("ampersand then entity") << "a & b &lt;" << true << "[a & b <]";
    // The name is read up to the first space, so "lt" is decoded and everything up to the
    // semicolon becomes a single "<".
    QTest::newRow("entity name up to space") << "&lt x;" << true << "[<]";
    QTest::newRow("line breaks kept") << "a\r\rb\n" << true << "[a\r\rb\n]";
}

void tst_MarkupParser::parse()
{
    QFETCH(QString, markup);
    QFETCH(bool, decode);
    QFETCH(QString, runs);
    QCOMPARE(Describe(ParseMarkup(markup, decode ? MarkupEntities::Decode : MarkupEntities::Keep)), runs);
}

void tst_MarkupParser::runsCoverTheText_data()
{
    QTest::addColumn<QString>("markup");
    QTest::newRow("mixed") << "<b>x</b>y<i>z<font size=\"3\">w</font></i>&lt;";
    QTest::newRow("same style twice") << "<b>a</b><b>b</b>";
    QTest::newRow("garbage") << "<<<>>>&&;;<b<i>></font>&gt";
}

void tst_MarkupParser::runsCoverTheText()
{
    QFETCH(QString, markup);
    // Each markup string is checked in both entity modes.
    for (MarkupEntities mode : {MarkupEntities::Keep, MarkupEntities::Decode}) {
        const StyledText styled = ParseMarkup(markup, mode);
        qsizetype next = 0;
        for (qsizetype i = 0; i < styled.runs.size(); ++i) {
            QCOMPARE(styled.runs.at(i).start, next);
            QVERIFY(styled.runs.at(i).length > 0);
            if (i > 0) {
                // Neighbouring runs must differ in style, so "same style twice" must give one bold
                // run "ab".
                QVERIFY(styled.runs.at(i).style != styled.runs.at(i - 1).style);
            }
            next += styled.runs.at(i).length;
        }
        // The last run ends where the text ends, so each character falls in exactly one run.
        QCOMPARE(next, styled.text.size());
    }
}

void tst_MarkupParser::hostileTextsEndInLinearTime()
{
    // Each would take quadratic time if every "<" or "&" searched the rest of the text afresh.
    const int n = 200000;
    // A single semicolon at the very end means no entity is decoded, so the text comes back
    // unchanged.
    const QString ampersands = QString(n, QLatin1Char('&')) + QLatin1Char(';');
    QCOMPARE(ParseMarkup(ampersands, MarkupEntities::Decode).text, ampersands);
    const QString opens = QString(n, QLatin1Char('<'));
    QCOMPARE(ParseMarkup(opens, MarkupEntities::Keep).text, opens);
    QString tags;
    for (int i = 0; i < n / 4; ++i) {
        // Each "<b>x" tag is removed, leaving n/4 x's.
        tags += QStringLiteral("<b>x");
    }
    QCOMPARE(ParseMarkup(tags, MarkupEntities::Decode).text, QString(n / 4, QLatin1Char('x')));
}

QTEST_GUILESS_MAIN(tst_MarkupParser)
#include "tst_MarkupParser.moc"
