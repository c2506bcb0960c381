/*
 * Builds the bytes of each request from a header set that lasts across requests. The setters
 * change that set, the POST body and its type. SetAuthentication stores credentials for one
 * request only. MakeRequest writes Host, the content fields and any one-time Authorization into
 * the set, formats the request, then takes Authorization out again.
 */
#include "core/http/RequestTemplate.h"

void RequestTemplate::InitializeRequestHeaders()
{
    // Assigning a fresh object drops every field, including any the owner added, before the two
    // defaults go back in.
    requestHeaders = InternetHeaders();
    requestHeaders.SetHeader("Accept", "*/*");
    requestHeaders.SetHeader("Accept-Language", "en");
}

void RequestTemplate::SetRequestHeader(const QByteArray& name, const QByteArray& value)
{
    if (value.isEmpty()) {
        requestHeaders.Delete(name);
    } else {
        requestHeaders.SetHeader(name, value);
    }
}

void RequestTemplate::SetPostContent(const QByteArray& content, const QByteArray& type)
{
    _postContent = content;
    _postContentType = type;
}

void RequestTemplate::SetFormData(const std::optional<FormData>& form)
{
    // The body and its type are chosen from the same test, so they are always set together or
    // cleared together.
    SetPostContent(form ? EncodeFormData(*form) : QByteArray(),
                   form ? QByteArrayLiteral("application/x-www-form-urlencoded") : QByteArray());
}

bool RequestTemplate::SetAuthentication(const InternetHeaders* headers)
{
    if (!_authenticationRequired) {
        return false;
    }
    QString name;
    QString password;
    // The handler fills `name` and `password`. Only a true answer turns them into a key. A false
    // answer leaves any key stored earlier in place.
    const bool retry = _authenticationRequired(headers, name, password);
    if (retry) {
        _authenticationKey = FormEncoding::BasicAuthorization(name, password);
    }
    return retry;
}

QByteArray RequestTemplate::MakeRequest(const QByteArray& method, const HttpRequest::URL& url, bool viaProxy,
                                        const QByteArray& version)
{
    requestHeaders.SetHeader("Host", url.server);
    // The key is emptied before anything else, so credentials never reach a second request.
    const QByteArray authorization = std::exchange(_authenticationKey, QByteArray());
    if (!authorization.isEmpty()) {
        SetRequestHeader("Authorization", authorization);
    }
    // The method must match "POST" exactly. For any other method the body and its type are
    // cleared, so they are not sent later by mistake.
    if (method == "POST") {
        requestHeaders.SetHeader("Content-type", _postContentType);
        requestHeaders.SetHeader("Content-length", QByteArray::number(_postContent.size()));
    } else {
        _postContent.clear();
        _postContentType.clear();
        requestHeaders.Delete("Content-type");
        requestHeaders.Delete("Content-length");
    }
    QByteArray request;
    if (url.secure) {
        // The copy is trimmed instead of `requestHeaders`, so "Proxy-Authorization" stays
        // available for later requests made through a plain proxy.
        InternetHeaders headers = requestHeaders;
        headers.Delete("Proxy-Authorization");
        request = HttpRequest::FormatRequest(method, url.path, headers, _postContent, version);
    } else {
        request = HttpRequest::FormatRequest(method, viaProxy ? url.absolute : url.path, requestHeaders, _postContent,
                                             version);
    }
    // This removes every "Authorization" field, including one the owner set, because
    // SetRequestHeader above had already replaced it.
    if (!authorization.isEmpty()) {
        requestHeaders.Delete("Authorization");
    }
    return request;
}
