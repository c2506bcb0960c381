/*
 * Checks with a data-driven Qt test that ProxyPortFromText reads a whole number from the start of
 * the text. Leading blanks and a sign are skipped, digits are read up to the first non-digit, and
 * text that does not start with an ASCII digit gives 0. Values beyond 32 bits are clamped to the
 * qint32 limits rather than to the port range.
 */
#include "core/settings/ProxyPort.h"

#include <QTest>

class tst_ProxyPort : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void fromText_data();
    void fromText();
};

void tst_ProxyPort::fromText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint32>("port");
    QTest::newRow("plain") << "8080" << 8080;
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("letters") << "abc" << 0;
    QTest::newRow("fraction cut off") << "8080.9" << 8080;
    QTest::newRow("leading blank") << " 80" << 80;
    QTest::newRow("leading tab") << "\t3128" << 3128;
    QTest::newRow("trailing letters") << "3128abc" << 3128;
    QTest::newRow("trailing blank") << "80 " << 80;
    QTest::newRow("letters first") << "x80" << 0;
    QTest::newRow("beyond 32 bits") << "99999999999" << 2147483647;
    QTest::newRow("very long") << QString(400, QLatin1Char('9')) << 2147483647;
    QTest::newRow("largest") << "2147483647" << 2147483647;
    // 65536 comes back unchanged, so no 16-bit port limit is applied here.
    QTest::newRow("port range end") << "65536" << 65536;
    QTest::newRow("negative") << "-5" << -5;
    QTest::newRow("very negative") << "-99999999999" << qint32(-2147483647 - 1);
    QTest::newRow("plus") << "+81" << 81;
    QTest::newRow("sign alone") << "-" << 0;
    QTest::newRow("leading zeros") << "0080" << 80;
    QTest::newRow("point first") << ".5" << 0;
    // Arabic-Indic digits give 0, because only ASCII digits count.
    QTest::newRow("non-ASCII digits") << QStringLiteral("\u0668\u0660") << 0;
}

void tst_ProxyPort::fromText()
{
    QFETCH(QString, text);
    QFETCH(qint32, port);
    QCOMPARE(ProxyPortFromText(text), port);
}

QTEST_GUILESS_MAIN(tst_ProxyPort)
#include "tst_ProxyPort.moc"
