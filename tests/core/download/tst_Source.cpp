/*
 * Tests of Source, one line of the sources file split at TAB characters into a name, a URL
 * template, a referer and any later fields. FromLine must refuse a line without a TAB and keep
 * every field exactly as written. Line must then give back the same text.
 */
#include "core/download/Source.h"

#include <QTest>

class tst_Source : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void fromLine_data();
    void fromLine();
    void madeFromFieldsKeepsBothTabs();
};

void tst_Source::fromLine_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("isSource");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("urlTemplate");
    QTest::addColumn<QString>("referer");
    QTest::addColumn<QStringList>("laterFields");

    // Fields after the third come back from LaterFields in order.
    QTest::newRow("every field") << "Name\thttp://u/<D>\thttp://ref/\textra\tmore" << true << "Name"
                                 << "http://u/<D>"
                                 << "http://ref/" << QStringList{"extra", "more"};
    QTest::newRow("no referer field") << "Name\thttp://u/" << true << "Name"
                                      << "http://u/"
                                      << "" << QStringList{};
    QTest::newRow("empty referer field") << "Name\thttp://u/\t" << true << "Name"
                                         << "http://u/"
                                         << "" << QStringList{};
    // Two trailing TABs make an empty but present fourth field, while one trailing TAB only leaves
    // the referer empty.
    QTest::newRow("empty fourth field") << "Name\thttp://u/\t\t" << true << "Name"
                                        << "http://u/"
                                        << "" << QStringList{""};
    QTest::newRow("empty name") << "\thttp://u/" << true << ""
                                << "http://u/"
                                << "" << QStringList{};
    // Blanks around fields are not trimmed.
    QTest::newRow("blanks kept") << " A \t u \t r " << true << " A "
                                 << " u "
                                 << " r " << QStringList{};
    // A line without any TAB, including an empty line, is not a source.
    QTest::newRow("no TAB") << "lonely" << false << ""
                            << ""
                            << "" << QStringList{};
    QTest::newRow("empty line") << "" << false << ""
                                << ""
                                << "" << QStringList{};
}

void tst_Source::fromLine()
{
    QFETCH(QString, line);
    QFETCH(bool, isSource);
    const std::optional<Source> source = Source::FromLine(line);
    QCOMPARE(source.has_value(), isSource);
    if (!source) {
        return;
    }
    QTEST(source->name, "name");
    QTEST(source->urlTemplate, "urlTemplate");
    QTEST(source->referer, "referer");
    QTEST(source->LaterFields(), "laterFields");
    // The stored form comes back byte for byte, so the sources file round-trips.
    QCOMPARE(source->Line(), line);
}

void tst_Source::madeFromFieldsKeepsBothTabs()
{
    // A Source built from a name and a URL writes the TAB before an empty referer, so its line
    // ends in a TAB.
    QCOMPARE(Source(QStringLiteral("A"), QStringLiteral("a")).Line(), QStringLiteral("A\ta\t"));
    Source withOptions(QStringLiteral("A"), QStringLiteral("a"));
    // Setting later fields puts them after the empty referer, which gives two TABs in a row.
    withOptions.SetLaterFields(QStringList{QStringLiteral("wait=2")});
    QCOMPARE(withOptions.Line(), QStringLiteral("A\ta\t\twait=2"));
}

QTEST_GUILESS_MAIN(tst_Source)
#include "tst_Source.moc"
