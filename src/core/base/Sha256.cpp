#include "core/base/Sha256.h"

#include "core/base/CryptoLibrary.h"

// The digest's own functions, which OpenSSL 3 marks as old: unlike its general digest interface
// they need no provider loaded and no configuration read, and they run the same code (the
// processor's SHA instructions where it has them).
#define OPENSSL_API_COMPAT 10100
#include <openssl/sha.h>

#include <QCryptographicHash>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <future>
#include <unistd.h>

namespace {

struct Crypto
{
    decltype(&SHA256_Init) init = nullptr;
    decltype(&SHA256_Update) update = nullptr;
    decltype(&SHA256_Final) final = nullptr;

    Crypto()
    {
        init = reinterpret_cast<decltype(init)>(CryptoLibrary::Function("SHA256_Init"));
        update = reinterpret_cast<decltype(update)>(CryptoLibrary::Function("SHA256_Update"));
        final = reinterpret_cast<decltype(final)>(CryptoLibrary::Function("SHA256_Final"));
        if (!init || !update || !final) {
            init = nullptr;
        }
    }
    bool Loaded() const { return init != nullptr; }
};

const Crypto& TheCrypto()
{
    static const Crypto crypto;
    return crypto;
}

} // namespace

// Without libcrypto, Qt's own (slower) hash gives the same digest.
struct Sha256::Context
{
    const Crypto& crypto = TheCrypto();
    SHA256_CTX sha;
    QCryptographicHash qt{QCryptographicHash::Sha256};
};

Sha256::Sha256() : _context(std::make_unique<Context>())
{
    Reset();
}

Sha256::~Sha256() = default;

void Sha256::Reset()
{
    if (_context->crypto.Loaded()) {
        _context->crypto.init(&_context->sha);
    } else {
        _context->qt.reset();
    }
}

void Sha256::Add(const char* data, qint64 size)
{
    if (_context->crypto.Loaded()) {
        _context->crypto.update(&_context->sha, data, size_t(size));
    } else {
        _context->qt.addData(QByteArrayView(data, size));
    }
}

QString Sha256::HexResult()
{
    if (!_context->crypto.Loaded()) {
        return QString::fromLatin1(_context->qt.result().toHex());
    }
    unsigned char digest[SHA256_DIGEST_LENGTH];
    _context->crypto.final(digest, &_context->sha);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), int(sizeof digest)).toHex());
}

void Sha256::Prepare()
{
    // Waited for when the program ends, should it still be loading then.
    static const std::future<void> loading = std::async(std::launch::async, [] { TheCrypto(); });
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
