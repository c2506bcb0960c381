/*
 * Checks the three FormEncoding helpers against fixed tables: byte escaping for URLs, joining form
 * pairs into a request body, and the Basic authorization value. Each check is a Qt data-driven
 * test. Its `_data` slot adds named rows, and its partner slot fetches one row at a time and
 * compares the helper's result with the expected bytes.
 */
#include "core/http/FormEncoding.h"

#include <QTest>

using namespace FormEncoding;

class tst_FormEncoding : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void encodeURLString_data();
    void encodeURLString();
    void encodeFormData_data();
    void encodeFormData();
    void basicAuthorization_data();
    void basicAuthorization();
};

void tst_FormEncoding::encodeURLString_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("encoded");
    QTest::newRow("space") << QByteArray("a b") << QByteArray("a+b");
    QTest::newRow("plus") << QByteArray("a+b") << QByteArray("a%2Bb");
    QTest::newRow("percent") << QByteArray("100%") << QByteArray("100%25");
    // An escape already in the text is not recognised. Its percent sign becomes %25 like any
    // other, so decoding the result once gives back "%41", not "A".
    QTest::newRow("escape in the text is escaped once") << QByteArray("%41") << QByteArray("%2541");
    // The dot passes while underscore and hyphen are escaped. Escapes use capital hex digits, as
    // in %5F.
    QTest::newRow("underscore and hyphen, not the dot") << QByteArray("x_y-z.txt") << QByteArray("x%5Fy%2Dz.txt");
    // '?' passes unchanged, while '/', '=' and '&' become %2F, %3D and %26.
    QTest::newRow("question mark stays") << QByteArray("p/q?r=s&t") << QByteArray("p%2Fq?r%3Ds%26t");
    QTest::newRow("CR LF") << QByteArray("\r\n") << QByteArray("%0D%0A");
    // A tab passes raw, although CR and LF in the row above are escaped.
    QTest::newRow("TAB stays") << QByteArray("a\tb") << QByteArray("a\tb");
    QTest::newRow("the whole set")
        << QByteArray("%&=,/\\][{}`~-_()*^$#!+;<>")
        << QByteArray("%25%26%3D%2C%2F%5C%5D%5B%7B%7D%60%7E%2D%5F%28%29%2A%5E%24%23%21%2B%3B%3C%3E");
    // Letters, digits and these punctuation marks pass unchanged, and so does the control byte
    // 0x01.
    QTest::newRow("passes unchanged") << QByteArray("aZ09.?@:\"'|\x01") << QByteArray("aZ09.?@:\"'|\x01");
    // Bytes at or above 0x80 are not escaped, so UTF-8 text keeps its bytes as they are.
    QTest::newRow("non-ASCII bytes pass") << QByteArray("caf\xc3\xa9") << QByteArray("caf\xc3\xa9");
    // The length argument keeps the NUL byte. Built from the literal alone, the array would stop
    // at it.
    QTest::newRow("NUL passes") << QByteArray("a\0b", 3) << QByteArray("a\0b", 3);
    QTest::newRow("empty") << QByteArray() << QByteArray();
}

void tst_FormEncoding::encodeURLString()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, encoded);
    QCOMPARE(EncodeURLString(text), encoded);
}

void tst_FormEncoding::encodeFormData_data()
{
    QTest::addColumn<FormData>("form");
    QTest::addColumn<QByteArray>("encoded");
    // Pairs come out as key=value joined by '&' in list order, escaped as in EncodeURLString, so
    // the space in "J Doe" becomes '+'.
    QTest::newRow("two pairs in list order")
        << FormData{{"name", "J Doe"}, {"id", "7"}} << QByteArray("name=J+Doe&id=7");
    QTest::newRow("reverse order") << FormData{{"id", "7"}, {"name", "J Doe"}} << QByteArray("id=7&name=J+Doe");
    QTest::newRow("keys escaped too") << FormData{{"a&b", "c=d"}} << QByteArray("a%26b=c%3Dd");
    // A pair of two empty strings still yields its '=', so the body is not empty.
    QTest::newRow("empty key and value") << FormData{{"", ""}} << QByteArray("=");
    // QString text is turned into UTF-8 before escaping, and bytes above 0x80 pass, so é arrives
    // as the two bytes C3 A9.
    QTest::newRow("UTF-8 text") << FormData{{QStringLiteral("k"), QStringLiteral("\u00e9")}}
                                << QByteArray("k=\xc3\xa9");
    // No pairs give no '&' and no '=': the body is empty.
    QTest::newRow("empty form") << FormData{} << QByteArray();
}

void tst_FormEncoding::encodeFormData()
{
    QFETCH(FormData, form);
    QFETCH(QByteArray, encoded);
    QCOMPARE(EncodeFormData(form), encoded);
}

void tst_FormEncoding::basicAuthorization_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QByteArray>("value");
    QTest::newRow("RFC 7617 example") << "Aladdin"
                                      << "open sesame" << QByteArray("Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==");
    // The colon between name and password is encoded even with nothing after it.
    QTest::newRow("empty password keeps the colon") << "user"
                                                    << "" << QByteArray("Basic dXNlcjo=");
    // A colon inside the password is not escaped; it is encoded as part of the password text.
    QTest::newRow("colon in the password") << "u"
                                           << "a:b" << QByteArray("Basic dTphOmI=");
    // A non-ASCII name is encoded as UTF-8 before Base64, just as EncodeFormData does with its
    // text.
    QTest::newRow("UTF-8") << QStringLiteral("j\u00f6rg") << "p" << QByteArray("Basic asO2cmc6cA==");
    // 100 'a', one ':' and 100 'b' make 201 bytes. Base64 turns them into ceil(201 / 3) * 4 = 268
    // characters, which must stay on one line.
    QTest::newRow("long credentials stay on one line")
        << QString(100, QLatin1Char('a')) << QString(100, QLatin1Char('b'))
        << QByteArray("Basic " + (QByteArray(100, 'a') + ':' + QByteArray(100, 'b')).toBase64());
}

void tst_FormEncoding::basicAuthorization()
{
    QFETCH(QString, name);
    QFETCH(QString, password);
    QFETCH(QByteArray, value);
    const QByteArray got = BasicAuthorization(name, password);
    QCOMPARE(got, value);
    // A line break inside the value would end the header early, so this is checked for every row,
    // not just the long one.
    QVERIFY(!got.contains('\n'));
}

QTEST_GUILESS_MAIN(tst_FormEncoding)
#include "tst_FormEncoding.moc"
