#include "core/net/Connection.h"

Connection::~Connection() = default;

void Connection::Purge()
{
    _inbox.clear();
}

QByteArray Connection::Read(qsizetype count)
{
    if (count <= 0) {
        return {};
    }
    if (count >= _inbox.size()) {
        return ReadAll();
    }
    const QByteArray part = _inbox.left(count);
    _inbox.remove(0, part.size());
    return part;
}

QByteArray Connection::ReadAll()
{
    QByteArray all;
    all.swap(_inbox);
    return all;
}

void Connection::Fail(int code)
{
    if (_errorRaised) {
        return;
    }
    _errorRaised = true;
    _lastError = code;
    // The connection is finished either way; let it go before anyone reacts, so a handler that
    // connects again starts from a clean state.
    DropConnection();
    Q_EMIT Error();
}

void Connection::ReportLater(int code)
{
    _pendingError = code;
    QMetaObject::invokeMethod(this, &Connection::DeliverPendingError, Qt::QueuedConnection);
}

void Connection::DeliverPendingError()
{
    if (_pendingError == SocketError::None) {
        return;
    }
    const int code = _pendingError;
    _pendingError = SocketError::None;
    _lastError = code;
    Q_EMIT Error();
}

TlsConnection::~TlsConnection() = default;
