#include "core/settings/EncodingUtils.h"

#include <QTest>

class tst_EncodingUtils : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void lengthAndInvolution_data();
    void lengthAndInvolution();
    void blocksAreIndependent();
    void otherKeyDoesNotUnscramble();
    void knownVector();
    void builtInKey();
};

namespace {
const QByteArray kKey = QByteArrayLiteral("QuillbrookHarvester");

QByteArray Text(int length)
{
    QByteArray text;
    for (int i = 0; i < length; ++i) {
        text += char('a' + i % 26);
    }
    return text;
}
} // namespace

void tst_EncodingUtils::lengthAndInvolution_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("1 byte") << Text(1);
    QTest::newRow("16 bytes") << Text(16);
    QTest::newRow("17 bytes") << Text(17);
    QTest::newRow("60 bytes") << Text(60);
    QTest::newRow("binary") << QByteArray("\0\x01\xff\x80 x", 6);
}

void tst_EncodingUtils::lengthAndInvolution()
{
    QFETCH(QByteArray, text);
    const QByteArray scrambled = EncodingUtils::EncryptString(text, kKey);
    QCOMPARE(scrambled.size(), text.size());
    if (!text.isEmpty()) {
        QVERIFY(scrambled != text);
    }
    QCOMPARE(EncodingUtils::EncryptString(scrambled, kKey), text);
    QCOMPARE(EncodingUtils::EncryptString(text, QByteArray()).size(), text.size());
}

void tst_EncodingUtils::blocksAreIndependent()
{
    const QByteArray a = EncodingUtils::EncryptString(Text(16) + "first tail", kKey);
    const QByteArray b = EncodingUtils::EncryptString(Text(16) + "another, longer tail", kKey);
    QCOMPARE(a.left(16), b.left(16));
    QVERIFY(a.mid(16, 5) != b.mid(16, 5));
    // A block's keystream depends on its position: the same 16 bytes scramble differently in block 2.
    const QByteArray twice = EncodingUtils::EncryptString(Text(16) + Text(16), kKey);
    QVERIFY(twice.left(16) != twice.mid(16));
}

void tst_EncodingUtils::otherKeyDoesNotUnscramble()
{
    const QByteArray text = Text(60);
    const QByteArray scrambled = EncodingUtils::EncryptString(text, kKey);
    QVERIFY(EncodingUtils::EncryptString(scrambled, QByteArrayLiteral("QuillbrookHarvestes")) != text);
    QVERIFY(EncodingUtils::EncryptString(text, QByteArrayLiteral("other")) != scrambled);
}

void tst_EncodingUtils::knownVector()
{
    // Computed independently with Python's hashlib:
    //   block = md5(key).digest(); out = b""
    //   for b in range(0, len(text), 16):
    //       block = md5(block).digest(); out += bytes(x ^ y for x, y in zip(text[b:b+16], block))
    const QByteArray text = QByteArrayLiteral("correct horse battery staple!");
    QCOMPARE(EncodingUtils::EncryptString(text, kKey).toHex(),
             QByteArrayLiteral("148a73dae60efdeea0b4a23022dc5a7de8cf0a7e7e9f2c2631ba47074b"));
    // All-zero text yields the keystream itself; the first block is MD5 applied twice to the key.
    QCOMPARE(EncodingUtils::EncryptString(QByteArray(40, '\0'), kKey).toHex(),
             QByteArrayLiteral("77e501a8836d89cec8dbd04347fc381c9cbb6f0c07bf5f5250ca2b626acd8f39f40184ab95d81fde"));
}

void tst_EncodingUtils::builtInKey()
{
    // Files written by earlier versions only read back with these 19 bytes; a build may choose
    // another key on purpose.
    if (QByteArray(TESSALY_SCRAMBLE_KEY) != kKey) {
        QSKIP("built with a key of its own");
    }
    QCOMPARE(EncodingUtils::ScrambleKey(), kKey);
}

QTEST_GUILESS_MAIN(tst_EncodingUtils)
#include "tst_EncodingUtils.moc"
