/*
 * Computes SHA-256 digests with one of three engines, chosen once when each Sha256 object is built
 * and kept for its life. Reset, Add and HexResult each switch on that engine. The instruction
 * engine keeps its own state, partial block and length in Context and pads in Finish. The
 * libcrypto engine calls functions looked up by name, and the Qt engine calls QCryptographicHash.
 * Of and OfFile build a fresh object for each call.
 */
#include "core/base/Sha256.h"

#include "core/base/CryptoLibrary.h"
#include "core/base/Sha256Blocks.h"

// The digest's own functions, which OpenSSL 3 marks as old: unlike its general digest interface
// they need no provider loaded and no configuration read.
#define OPENSSL_API_COMPAT 10100
#include <openssl/sha.h>

#include <QCryptographicHash>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// libcrypto, for processors without the SHA instructions: opened the first time it is needed.
struct Crypto
{
    decltype(&SHA256_Init) init = nullptr;
    decltype(&SHA256_Update) update = nullptr;
    decltype(&SHA256_Final) final = nullptr;

    // Looks up all three functions; if any one is missing, init is cleared so Loaded() reports
    // false and a half-found set is never called.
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

// A function-local static, so libcrypto is looked up once, on the first call, and C++ initialises
// it only once even across threads. The engine choice below calls this only when the instructions
// are unavailable.
const Crypto& TheCrypto()
{
    static const Crypto crypto;
    return crypto;
}

constexpr std::uint32_t kInitialState[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                            0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
constexpr std::size_t kBlock = 64;

} // namespace

// Whichever is at hand first: the processor's instructions, libcrypto, else Qt's own (slower) hash;
// all give the same digest.
struct Sha256::Context
{
    enum class Engine
    {
        Instructions,
        Crypto,
        Qt
    };
    Engine engine = Sha256Blocks::Available() ? Engine::Instructions
                    : TheCrypto().Loaded()    ? Engine::Crypto
                                              : Engine::Qt;
    // The processor's instructions: the state, the bytes of an unfinished block and the length.
    std::uint32_t state[8] = {};
    unsigned char block[kBlock] = {};
    std::size_t inBlock = 0;
    std::uint64_t length = 0;
    SHA256_CTX sha = {};
    QCryptographicHash qt{QCryptographicHash::Sha256};

    // Counts every byte, tops up a partial block and runs it once full, runs all whole blocks
    // straight from the caller's bytes, then copies the remaining size % 64 bytes into block.
    // Example: with 10 waiting and size 100, 54 bytes fill the block and the 46 left wait in
    // block.
    void Add(const unsigned char* data, std::size_t size)
    {
        length += size;
        if (inBlock > 0) {
            const std::size_t n = std::min(size, kBlock - inBlock);
            std::memcpy(block + inBlock, data, n);
            inBlock += n;
            data += n;
            size -= n;
            if (inBlock < kBlock) {
                return;
            }
            Sha256Blocks::Process(state, block, 1);
            inBlock = 0;
        }
        Sha256Blocks::Process(state, data, size / kBlock);
        inBlock = size % kBlock;
        std::memcpy(block, data + size - inBlock, inBlock);
    }

    void Finish(unsigned char digest[32])
    {
        // A one bit, zeros up to eight bytes before a block's end, then the length in bits.
        const std::uint64_t bits = length * 8;
        unsigned char padding[2 * kBlock] = {0x80};
        // Example: 10 bytes waiting gives 46 zeros and then 8 length bytes, ending one block; 60
        // waiting gives 120 − 60 = 60 and a second block. zeros is at least 1, so the length never
        // overwrites the 0x80.
        const std::size_t zeros = (inBlock < kBlock - 8 ? kBlock - 8 : 2 * kBlock - 8) - inBlock;
        for (int i = 0; i < 8; ++i) {
            padding[zeros + i] = static_cast<unsigned char>(bits >> (56 - 8 * i));
        }
        Add(padding, zeros + 8);
        // Each state word goes out most significant byte first.
        for (int i = 0; i < 8; ++i) {
            for (int j = 0; j < 4; ++j) {
                digest[4 * i + j] = static_cast<unsigned char>(state[i] >> (24 - 8 * j));
            }
        }
    }
};

Sha256::Sha256() : _context(std::make_unique<Context>())
{
    Reset();
}

Sha256::~Sha256() = default;

void Sha256::Reset()
{
    Context& c = *_context;
    switch (c.engine) {
    case Context::Engine::Instructions:
        std::memcpy(c.state, kInitialState, sizeof c.state);
        c.inBlock = 0;
        c.length = 0;
        break;
    case Context::Engine::Crypto:
        TheCrypto().init(&c.sha);
        break;
    case Context::Engine::Qt:
        c.qt.reset();
        break;
    }
}

void Sha256::Add(const char* data, qint64 size)
{
    Context& c = *_context;
    switch (c.engine) {
    case Context::Engine::Instructions:
        c.Add(reinterpret_cast<const unsigned char*>(data), std::size_t(size));
        break;
    case Context::Engine::Crypto:
        TheCrypto().update(&c.sha, data, std::size_t(size));
        break;
    case Context::Engine::Qt:
        c.qt.addData(QByteArrayView(data, size));
        break;
    }
}

// The Qt engine returns its own hex at once; the other two fill the 32-byte digest first, and
// toHex gives lower-case digits in both cases.
QString Sha256::HexResult()
{
    Context& c = *_context;
    unsigned char digest[SHA256_DIGEST_LENGTH];
    switch (c.engine) {
    case Context::Engine::Instructions:
        c.Finish(digest);
        break;
    case Context::Engine::Crypto:
        TheCrypto().final(digest, &c.sha);
        break;
    case Context::Engine::Qt:
        return QString::fromLatin1(c.qt.result().toHex());
    }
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
    // A file that cannot be opened, or a read error other than EINTR, gives the empty text; an
    // empty file gives the digest of no bytes.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return QString();
    }
    Sha256 hash;
    // Reads in pieces of 1 << 18 = 262144 bytes; a read interrupted by a signal is retried.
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
