#pragma once

#include "http/HTTPSocket.h"
#include "platform/TcpSocket.h"

// An HTTPSocket whose connection is played by the caller: no network, every byte and event
// arrives exactly when and how the caller says. For tests and fuzzing of the receive path.
class FeedingHttpSocket : public HTTPSocket
{
public:
    using HTTPSocket::HTTPSocket;

    // The connection comes up (the request is built and "sent").
    void Connect()
    {
        _connected = true;
        Event_Connected();
    }
    // Bytes arrive from the peer.
    void Feed(const QByteArray& bytes)
    {
        _buffer += bytes;
        Event_DataAvailable();
    }
    // Bytes arrive, but the socket raises no event for them (they wait in its buffer).
    void Buffer(const QByteArray& bytes) { _buffer += bytes; }
    // The peer closes, or (before Connect) the connection fails with `code`.
    void PeerClose(int code = 102)
    {
        _connected = false;
        _code = code;
        Event_Error();
    }

    // The engine keeps the connection (it has not closed it, nor has the peer).
    bool PeerConnected() const { return _connected; }

    QByteArray sent;
    int opened = 0;

protected:
    void OpenConnection() override
    {
        _buffer.clear();
        _connected = false;
        ++opened;
    }
    void CloseConnection() override
    {
        _buffer.clear();
        _connected = false;
    }
    void SendBytes(const QByteArray& bytes) override { sent += bytes; }
    QByteArray BufferedBytes() const override { return _buffer; }
    qint64 MoveBytesToFile(int, qint64) override { return TcpSocket::MoveUnsupported; }
    QByteArray TakeBytes(qsizetype count) override
    {
        const QByteArray part = _buffer.left(count);
        _buffer.remove(0, part.size());
        return part;
    }
    QByteArray TakeAllBytes() override
    {
        QByteArray all;
        all.swap(_buffer);
        return all;
    }
    bool StillConnected() const override { return _connected; }
    void PollConnection() override {}
    int ConnectionErrorCode() const override { return _code; }

private:
    QByteArray _buffer;
    bool _connected = false;
    int _code = 0;
};
