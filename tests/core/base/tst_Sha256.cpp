/*
 * Checks Sha256 two ways. The first compares its hex digest with fixed digests. The second feeds
 * many lengths of seeded random bytes in pieces of many sizes and compares the result with
 * QCryptographicHash's SHA-256 of the same bytes. Each data function builds rows that its slot
 * fetches, hashes and compares as hex text. The piecewise slot also checks that Reset lets one
 * object hash afresh through the whole-array Add.
 */
#include "core/base/Sha256.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QTest>

class tst_Sha256 : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void knownDigests_data();
    void knownDigests();
    void anyLengthInAnyPieces_data();
    void anyLengthInAnyPieces();
};

void tst_Sha256::knownDigests_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("digest");
    // An input of no bytes must still give a full digest, so the padding has to be produced even
    // when nothing was added.
    QTest::newRow("empty") << QByteArray() << "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
    QTest::newRow("abc") << QByteArray("abc") << "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
    QTest::newRow("two blocks of text") << QByteArray("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")
                                        << "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1";
    // A million bytes in one call through Of covers a long input that spans many blocks at once.
    QTest::newRow("a million a") << QByteArray(1000000, 'a')
                                 << "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0";
}

void tst_Sha256::knownDigests()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, digest);
    QCOMPARE(Sha256::Of(bytes), digest);
}

void tst_Sha256::anyLengthInAnyPieces_data()
{
    // Lengths around the 64-byte block and the 56 bytes after which the length needs a block of
    // its own; pieces that end inside a block, on its end, and span several blocks.
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("piece");
    for (const int length : {1, 55, 56, 57, 63, 64, 65, 119, 120, 127, 128, 129, 4112, 65543}) {
        // A piece of 1 makes every byte its own Add call, while 1 << 20 exceeds every length here,
        // so each body arrives in a single call.
        for (const int piece : {1, 7, 64, 100, 1 << 20}) {
            QTest::addRow("%d bytes in pieces of %d", length, piece) << length << piece;
        }
    }
}

void tst_Sha256::anyLengthInAnyPieces()
{
    QFETCH(int, length);
    QFETCH(int, piece);
    QByteArray bytes(length, Qt::Uninitialized);
    // Seeding with the length gives each row the same bytes on every run, so a failing row can be
    // replayed exactly.
    QRandomGenerator generator{quint32(length)};
    for (char& c : bytes) {
        c = char(generator.bounded(256));
    }
    // toHex yields lowercase hex, so HexResult must give lowercase too for the comparison to hold.
    const QString expected = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
    Sha256 hash;
    for (int at = 0; at < length; at += piece) {
        // mid clips the last part to what is left: 65 bytes in pieces of 64 give parts of 64 and
        // 1.
        const QByteArray part = bytes.mid(at, piece);
        hash.Add(part.constData(), part.size());
    }
    QCOMPARE(hash.HexResult(), expected);
    // Once reset, the same object hashes afresh.
    hash.Reset();
    hash.Add(bytes);
    QCOMPARE(hash.HexResult(), expected);
}

QTEST_APPLESS_MAIN(tst_Sha256)
#include "tst_Sha256.moc"
