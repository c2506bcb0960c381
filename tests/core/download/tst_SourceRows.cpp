/*
 * Table-driven checks of the conversion between tab-separated source lines and cell rows, in both
 * directions. rowsFromLines passes lines through SourcesFromLines and then SourceRows.
 * linesFromRows passes rows through SourcesFromRows and then LinesFromSources. Each test therefore
 * covers a pair of functions together rather than one alone. The data rows pin the edge cases:
 * lines with no TAB, a missing referer, extra fields, blanks, breaks inside cells and short rows.
 */
#include "core/download/SourceRows.h"

#include <QTest>

using Rows = QList<QStringList>;

class tst_SourceRows : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void rowsFromLines_data();
    void rowsFromLines();
    void linesFromRows_data();
    void linesFromRows();
};

void tst_SourceRows::rowsFromLines_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<Rows>("rows");
    // A line with only a name and a URL still yields a three-cell row, with the third cell, the
    // referer, left empty.
    QTest::newRow("name and URL") << QStringList{"A\thttp://a/<D>"} << Rows{{"A", "http://a/<D>", ""}};
    QTest::newRow("with referer") << QStringList{"A\thttp://a/\thttp://r/"} << Rows{{"A", "http://a/", "http://r/"}};
    QTest::newRow("later fields carried")
        << QStringList{"A\tu\tr\textra\tmore"} << Rows{{"A", "u", "r", "extra", "more"}};
    // A line with no TAB at all gives no row, and the line after it is still read.
    QTest::newRow("no TAB skipped") << QStringList{"lonely", "B\tu"} << Rows{{"B", "u", ""}};
    // A lone TAB splits into two empty fields, which are kept and padded to three cells rather
    // than dropped.
    QTest::newRow("empty fields kept") << QStringList{"\t"} << Rows{{"", "", ""}};
    QTest::newRow("order kept") << QStringList{"B\tb", "A\ta"} << Rows{{"B", "b", ""}, {"A", "a", ""}};
    QTest::newRow("none") << QStringList{} << Rows{};
}

void tst_SourceRows::rowsFromLines()
{
    QFETCH(QStringList, lines);
    QFETCH(Rows, rows);
    QCOMPARE(SourceRows(SourcesFromLines(lines)), rows);
}

void tst_SourceRows::linesFromRows_data()
{
    QTest::addColumn<Rows>("rows");
    QTest::addColumn<QStringList>("lines");
    // Going back to lines, the third field is always written, so a blank referer leaves a trailing
    // TAB.
    QTest::newRow("empty referer keeps both TABs") << Rows{{"A", "http://a/", ""}} << QStringList{"A\thttp://a/\t"};
    QTest::newRow("referer") << Rows{{"A", "u", "r"}} << QStringList{"A\tu\tr"};
    // Each cell is trimmed at both ends, and a TAB at the end counts as a blank.
    QTest::newRow("blanks trimmed") << Rows{{"  A ", " u\t", " r  "}} << QStringList{"A\tu\tr"};
    // A row that is empty in every cell is left out rather than written as bare TABs.
    QTest::newRow("added row left empty") << Rows{{"A", "u", ""}, {"", "", ""}} << QStringList{"A\tu\t"};
    // A name or a URL that is empty after trimming drops the whole row.
    QTest::newRow("name of blanks") << Rows{{"   ", "u", "r"}} << QStringList{};
    QTest::newRow("no URL") << Rows{{"A", "", "r"}} << QStringList{};
    QTest::newRow("URL of blanks") << Rows{{"A", " \t ", "r"}} << QStringList{};
    // A TAB or a line break inside a cell becomes a space, so a cell can never split the line;
    // "\r\n" becomes two spaces, as the expected line shows.
    QTest::newRow("TAB inside a cell") << Rows{{"A\tB", "http://x/\ty", "r\t"}} << QStringList{"A B\thttp://x/ y\tr"};
    QTest::newRow("line breaks inside a cell")
        << Rows{{"A\nB", "http://x/\r\ny", "\rr"}} << QStringList{"A B\thttp://x/  y\tr"};
    QTest::newRow("non-ASCII") << Rows{{"Zürich Rätsel", "http://z/€<D>", ""}}
                               << QStringList{QStringLiteral("Zürich Rätsel\thttp://z/€<D>\t")};
    // A two-cell row gains the empty referer and its TAB, while a one-cell row has no URL and is
    // dropped.
    QTest::newRow("short row") << Rows{{"A", "u"}} << QStringList{"A\tu\t"};
    QTest::newRow("one cell") << Rows{{"A"}} << QStringList{};
    QTest::newRow("order kept") << Rows{{"B", "b", ""}, {"A", "a", ""}} << QStringList{"B\tb\t", "A\ta\t"};
    // Cells after the referer are written as further fields, but a last cell that is empty after
    // trimming adds no TAB.
    QTest::newRow("options kept") << Rows{{"A", "u", "", "wait=2"}} << QStringList{"A\tu\t\twait=2"};
    QTest::newRow("emptied options leave no TAB") << Rows{{"A", "u", "r", ""}} << QStringList{"A\tu\tr"};
    QTest::newRow("every row empty") << Rows{{"", "", ""}, {" ", " ", " "}} << QStringList{};
}

void tst_SourceRows::linesFromRows()
{
    QFETCH(Rows, rows);
    QFETCH(QStringList, lines);
    QCOMPARE(LinesFromSources(SourcesFromRows(rows)), lines);
}

QTEST_GUILESS_MAIN(tst_SourceRows)
#include "tst_SourceRows.moc"
