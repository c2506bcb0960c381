// Feeds arbitrary bytes to the cookies-file reader, then asks for the Cookie header of hosts the
// file names and of IP addresses: every cookie kept is well formed and free of control bytes, no
// header ever holds one, and an IP address only gets the cookies made out to it.
#include "core/http/CookieFile.h"

#include <QHostAddress>

#include <cstdlib>

namespace {

void Check(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

bool HoldsControl(const QByteArray& bytes)
{
    for (const char c : bytes) {
        if (quint8(c) < 0x20 || quint8(c) == 0x7f) {
            return true;
        }
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray content(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    int refused = -1;
    const QList<CookieFile::Cookie> cookies = CookieFile::Parse(content, &refused);
    Check(refused >= 0 && cookies.size() + refused <= content.count('\n') + 1);
    QStringList hosts{QStringLiteral("127.0.0.1"), QStringLiteral("::1"), QStringLiteral("10.0.0.1")};
    for (const CookieFile::Cookie& cookie : cookies) {
        Check(!cookie.domain.isEmpty() && !cookie.domain.startsWith(QLatin1Char('.')) &&
              cookie.domain == cookie.domain.toLower());
        Check(cookie.path.startsWith(QLatin1Char('/')) && !cookie.name.isEmpty());
        Check(!HoldsControl(cookie.name) && !HoldsControl(cookie.value));
        if (hosts.size() < 16) {
            hosts << cookie.domain << QStringLiteral("sub.") + cookie.domain;
        }
    }
    for (const QString& host : hosts) {
        for (const bool secure : {false, true}) {
            const QByteArray header = CookieFile::HeaderFor(cookies, host, QStringLiteral("/"), secure, 1700000000);
            Check(!HoldsControl(header));
            // An IP address has no subdomains: only cookies made out to it reach it.
            if (!header.isEmpty() && QHostAddress().setAddress(host)) {
                bool made = false;
                for (const CookieFile::Cookie& cookie : cookies) {
                    made = made || cookie.domain == host.toLower();
                }
                Check(made);
            }
        }
    }
    return 0;
}
