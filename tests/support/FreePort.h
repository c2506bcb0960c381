#pragma once

#include <QHostAddress>
#include <QTcpServer>

// A port of 127.0.0.1 that nothing listens on right now, for a server started next or for a
// connection that must be refused.
inline int FreeLocalPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}
