#pragma once

#include "core/base/ErrorCodes.h"
#include "core/net/Connection.h"

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QSslCertificate>
#include <QSslError>
#include <QString>

class QSslConfiguration;
class QSslSocket;

// A TLS client connection on QSslSocket (the contract is TlsConnection's). The server's
// certificate must lead to an authority in the system's store, or in the bundle that the standard
// OpenSSL variable SSL_CERT_FILE names, and be made out to PeerName(). LastErrorCode() is one of
// the SocketError codes, or a TlsError code when the handshake or the certificate failed.
class TlsSocket : public TlsConnection
{
    Q_OBJECT
public:
    explicit TlsSocket(QObject* parent = nullptr);
    ~TlsSocket() override;

    // Up and, unless the connection is still plain on purpose, through the handshake.
    bool IsConnected() const override;

    void Connect() override;
    void ConnectPlain() override;
    void StartEncryption() override;
    void Close() override;
    // Also drops what the TLS layer has decoded but not handed over yet.
    void Purge() override;
    void Poll(int waitMilliseconds) override;

    void Write(const QByteArray& bytes) override;
    bool ReadyForReuse() const override;
    // Decrypted bytes only: the system's socket also carries the protocol's own records (such as
    // session tickets after the handshake), which are no answer.
    bool BytesWaiting() const override;

    // The TlsError code for a failed certificate check, by the order given in
    // base/ErrorCodes.h; TlsError::None when the list is empty.
    static int ErrorCodeFor(const QList<QSslError>& errors);

    // Makes every TlsSocket of this process trust `authorities` besides the system's store, until
    // ResetTrustForTesting(). For tests that run their own TLS servers; verification stays on.
    static void TrustForTesting(const QList<QSslCertificate>& authorities);
    static void ResetTrustForTesting();

private:
    void Open(bool encrypted);
    QString VerifyName() const { return PeerName().isEmpty() ? Address() : PeerName(); }
    static QSslConfiguration Configuration();
    void OnTcpConnected();
    void OnEncrypted();
    void OnSslErrors(const QList<QSslError>& errors);
    void OnReadyRead();
    void OnBytesWritten();
    void OnSocketError();
    void OnDisconnected();
    int FailureCode() const;
    void DropConnection() override;
    bool Drain();
    // Raises DataAvailable for bytes that came with the end of the connection; false when the
    // handler replaced or dropped the connection meanwhile.
    bool DeliverLastBytes();

    // The TCP connection is up; the handshake runs; the connection is established (Connected
    // was raised for it).
    bool _tcpUp = false;
    bool _handshaking = false;
    bool _established = false;
    // The certificate check failed with this TlsError code; the handshake ends with it.
    int _certificateError = TlsError::None;
    bool _polling = false;
    QPointer<QSslSocket> _socket;
};
