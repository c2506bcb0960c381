#pragma once

// Every code a transfer can fail with, in one list: the HTTP client's own, the TCP socket's and
// the TLS connection's.
// The codes reach the log as numbers, so each keeps its value once given, and no two mean the
// same thing. 0 is never a failure.

// The HTTP client's codes (HTTPSocket: the Error event and ErrorCode()).
namespace HttpError {
enum Code : int
{
    None = 0,
    DownloadFile = 1,          // the download file names a folder or cannot be created, opened or written
    HeaderBlockTooLarge = 2,   // more than ResponseReader::kMaxHeaderBlock bytes without the end of the header block
    InactivityTimeout = 3,     // an asynchronous transfer saw no byte (or no connection) for InactivityTimeoutMs
    ChunkedBodyBroken = 4,     // a chunked body was malformed, or the connection closed before its last chunk
    TransferCodingRefused = 5, // the body came in a transfer coding other than chunked alone (or in an HTTP/1.0 answer)
    SynchronousTimeout = -1,   // a synchronous call saw no progress for its time-out
};
}

// The TCP socket's codes (Connection::LastErrorCode() of TcpSocket and TlsSocket); the HTTP client
// passes them on unchanged when a connection fails before it is established.
namespace SocketError {
enum Code : int
{
    None = 0,
    Unknown = 100,            // any failure not listed below
    InvalidAddress = 101,     // empty host name, or a port outside 1..65535
    LostConnection = 102,     // the peer closed (or broke) an established connection
    HostNotFound = 103,       // the host name did not resolve
    ConnectionRefused = 104,  // nobody listens at that address and port
    TimedOut = 105,           // the connection attempt or a transfer timed out
    NetworkUnreachable = 106, // no route, network down
    AccessDenied = 107,       // the system refused the socket operation
};
}

// The TLS connection's own codes (TlsSocket::LastErrorCode(), beside the SocketError codes). When a
// certificate fails in several ways at once, the first that applies in this order is reported:
// untrusted, expired, not yet valid, wrong host name, invalid.
namespace TlsError {
enum Code : int
{
    None = 0,
    HandshakeFailed = 110,        // the handshake failed: no TLS at the server, nothing in common, or broken off
    UntrustedCertificate = 111,   // the server's certificate does not lead to an authority this system trusts
    CertificateExpired = 112,     // the server's certificate (or one above it) has expired
    CertificateNotYetValid = 113, // the server's certificate (or one above it) is not valid yet
    HostNameMismatch = 114,       // the server's certificate is made out to another host name
    CertificateInvalid = 115,     // the certificate fails otherwise: bad signature, wrong purpose, malformed
    TlsUnavailable = 116,         // this system offers no TLS library
};
}
