#pragma once

// Every code a transfer can fail with, in one list: the HTTP client's own and the TCP socket's.
// The codes reach the log as numbers, so each keeps its value once given, and no two mean the
// same thing. 0 is never a failure.

// The HTTP client's codes (HTTPSocket: the Error event and ErrorCode()).
namespace HttpError {
enum Code : int
{
    None = 0,
    DownloadFile = 1,        // the download file names a folder or cannot be created, opened or written
    HeaderBlockTooLarge = 2, // more than HTTPSocket::kMaxHeaderBlock bytes without the end of the header block
    InactivityTimeout = 3,   // an asynchronous transfer saw no byte (or no connection) for InactivityTimeoutMs
    SynchronousTimeout = -1, // a synchronous call saw no progress for its time-out
};
}

// The TCP socket's codes (TcpSocket::LastErrorCode()); the HTTP client passes them on unchanged
// when a connection fails before it is established.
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
