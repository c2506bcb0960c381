#pragma once

#include <QList>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>

// The certificates of tests/data/tls (made by make-certificates.sh there): the tests' own
// authority and server certificates signed by it, by a stranger, or by themselves.
namespace TestCertificates {

// tests/data/tls/`file`.
QString Path(const QString& file);
// The tests' own authority.
QList<QSslCertificate> Authority();
// A TLS server's configuration with `name`.pem and `name`.key ("server", "expired", ...).
QSslConfiguration Server(const QString& name);

// Makes this process trust the tests' own authority for as long as it lives.
class Trust
{
public:
    Trust();
    ~Trust();
    Trust(const Trust&) = delete;
    Trust& operator=(const Trust&) = delete;
};

} // namespace TestCertificates
