#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

// SHA-256 of a stream of bytes, with the processor's SHA instructions where it has them, else
// through OpenSSL's libcrypto (Qt's own QCryptographicHash hashes about ten times slower here, too
// slow to keep up with a download; it is used only where libcrypto cannot be loaded either).
class Sha256
{
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void Reset();
    void Add(const char* data, qint64 size);
    void Add(const QByteArray& bytes) { Add(bytes.constData(), bytes.size()); }
    // The digest as 64 lower-case hex digits; the object must be Reset() before further use.
    QString HexResult();

    // The hex digest of `bytes`.
    static QString Of(const QByteArray& bytes);
    // The hex digest of the file at `path`, or the empty text when it cannot be read.
    static QString OfFile(const QString& path);

private:
    struct Context;
    std::unique_ptr<Context> _context;
};
