/*
 * Loads the tests' certificate files from the test data folder as a trusted authority list or a
 * server TLS configuration, stopping the process with qFatal when a file fails to load. Trust
 * hands the authority to TlsSocket while it lives and resets that trust when destroyed.
 */
#include "support/TestCertificates.h"

#include "core/net/TlsSocket.h"

#include <QFile>
#include <QSslKey>

namespace TestCertificates {

QString Path(const QString& file)
{
    return QStringLiteral(TESSALY_TEST_DATA "/tls/") + file;
}

QList<QSslCertificate> Authority()
{
    const QList<QSslCertificate> authority = QSslCertificate::fromPath(Path(QStringLiteral("authority.pem")));
    // authority.pem must hold exactly one certificate; none or several is fatal.
    if (authority.size() != 1) {
        qFatal("the tests' authority is missing");
    }
    return authority;
}

QSslConfiguration Server(const QString& name)
{
    QFile keyFile(Path(name + QStringLiteral(".key")));
    if (!keyFile.open(QIODevice::ReadOnly)) {
        qFatal("no key for the test certificate %s", qPrintable(name));
    }
    // Read as an elliptic-curve key; a key of another kind comes out null and is caught below.
    const QSslKey key(&keyFile, QSsl::Ec);
    const QList<QSslCertificate> chain = QSslCertificate::fromPath(Path(name + QStringLiteral(".pem")));
    if (key.isNull() || chain.isEmpty()) {
        qFatal("the test certificate %s does not load", qPrintable(name));
    }
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificateChain(chain);
    configuration.setPrivateKey(key);
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    return configuration;
}

Trust::Trust()
{
    TlsSocket::TrustForTesting(Authority());
}

Trust::~Trust()
{
    TlsSocket::ResetTrustForTesting();
}

} // namespace TestCertificates
