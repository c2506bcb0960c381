#pragma once

#include "core/http/FormEncoding.h"
#include "core/http/HttpRequest.h"
#include "core/http/InternetHeaders.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

// What the HTTP client's requests are made of, kept from one transaction to the next: the request
// headers (Accept and Accept-Language until the owner changes them), the body and type a POST
// sends, and credentials for the next request alone, from the owner's handler. It makes a
// request's bytes and keeps what the request leaves in its headers; no I/O.
class RequestTemplate
{
public:
    // Fills in the name and password for a 401 answer; true retries with them.
    using AuthenticationHandler = std::function<bool(const InternetHeaders* headers, QString& name, QString& password)>;

    RequestTemplate() { InitializeRequestHeaders(); }

    void SetAuthenticationRequiredHandler(AuthenticationHandler handler)
    {
        _authenticationRequired = std::move(handler);
    }

    InternetHeaders requestHeaders;

    // A value replaces every field of that name; an empty value deletes them.
    void SetRequestHeader(const QByteArray& name, const QByteArray& value);
    // Every field goes, the default ones too; later requests do not bring them back.
    void ClearRequestHeaders() { requestHeaders.DeleteAllHeaders(); }
    void SetPostContent(const QByteArray& content, const QByteArray& type);
    // No form empties both the body and its type.
    void SetFormData(const std::optional<FormData>& form);
    QByteArray EncodeFormData(const FormData& form) const { return FormEncoding::EncodeFormData(form); }

    // Asks the owner's handler for credentials to answer a 401 response with `headers`; true when
    // it gave them (they go with the next request alone), false without a handler.
    bool SetAuthentication(const InternetHeaders* headers);

    // The request for `method` to `url`. The request headers keep "Host" (the URL's server), and
    // for POST "Content-type" and "Content-length" of the post content, for later requests; for
    // any other method both fields go, and so does the post content. The credentials go with this
    // request and are forgotten. A plain request through a web proxy (`viaProxy`) names the whole
    // URL; over TLS the request names the path and never carries "Proxy-Authorization" (that is
    // for the proxy alone, and went with CONNECT). The request line names `version`; the header
    // lines are the same in either.
    QByteArray MakeRequest(const QByteArray& method, const HttpRequest::URL& url, bool viaProxy,
                           const QByteArray& version = HttpRequest::kHttp10);

private:
    void InitializeRequestHeaders();

    AuthenticationHandler _authenticationRequired;
    QByteArray _postContent;
    QByteArray _postContentType;
    QByteArray _authenticationKey;
};
