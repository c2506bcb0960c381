#include "core/base/Sha256.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

struct Sha256::Context
{
    EVP_MD_CTX* md = EVP_MD_CTX_new();
    ~Context() { EVP_MD_CTX_free(md); }
};

Sha256::Sha256() : _context(std::make_unique<Context>())
{
    Reset();
}

Sha256::~Sha256() = default;

void Sha256::Reset()
{
    EVP_DigestInit_ex(_context->md, EVP_sha256(), nullptr);
}

void Sha256::Add(const char* data, qint64 size)
{
    EVP_DigestUpdate(_context->md, data, size_t(size));
}

QString Sha256::HexResult()
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(_context->md, digest, &length);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), int(length)).toHex());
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
