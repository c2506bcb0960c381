#pragma once

#include "core/http/InternetHeaders.h"

#include <QByteArray>
#include <QString>

// What a SOAP client needs of its transport: a body to post, synchronous GET and POST, the
// error of the last call and the live request headers.
class SOAPSocket
{
public:
    virtual ~SOAPSocket() = default;
    virtual void SetPostContent(const QByteArray& content, const QByteArray& type) = 0;
    virtual QByteArray Post(const QString& url, int timeoutSeconds) = 0;
    virtual int ErrorCode() const = 0;
    virtual QByteArray Get(const QString& url, int timeoutSeconds) = 0;
    virtual InternetHeaders& GetRequestHeaders() = 0;
};
