#include "core/base/Sha256.h"

// The digest's own functions, which OpenSSL 3 marks as old: unlike its general digest interface
// they need no provider loaded and no configuration read, which costs a short run about a
// millisecond, and they run the same code (the processor's SHA instructions where it has them).
#define OPENSSL_API_COMPAT 10100
#include <openssl/crypto.h>
#include <openssl/sha.h>

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

struct Sha256::Context
{
    SHA256_CTX sha;
};

Sha256::Sha256() : _context(std::make_unique<Context>())
{
    Reset();
}

Sha256::~Sha256() = default;

void Sha256::Reset()
{
    SHA256_Init(&_context->sha);
}

void Sha256::Add(const char* data, qint64 size)
{
    SHA256_Update(&_context->sha, data, size_t(size));
}

QString Sha256::HexResult()
{
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256_Final(digest, &_context->sha);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), int(sizeof digest)).toHex());
}

QString Sha256::Of(const QByteArray& bytes)
{
    Sha256 hash;
    hash.Add(bytes);
    return hash.HexResult();
}

QString Sha256::OfFile(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return QString();
    }
    Sha256 hash;
    QByteArray buffer(1 << 18, Qt::Uninitialized);
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), size_t(buffer.size()));
        if (n > 0) {
            hash.Add(buffer.constData(), n);
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            ok = false;
            break;
        }
    }
    ::close(fd);
    return ok ? hash.HexResult() : QString();
}

void Sha256::ThreadDone()
{
    // Left to the thread's own end, this is not always done before the process ends.
    OPENSSL_thread_stop();
}
