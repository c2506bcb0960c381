/*
 * Builds form-encoded request bodies and HTTP Basic credentials. EncodeFormData encodes each key
 * and value with EncodeURLString and joins the pairs.
 */
#include "core/http/FormEncoding.h"

namespace FormEncoding {

QByteArray EncodeURLString(const QByteArray& text)
{
    // One pass, escaping each byte of the set; "%" itself is in the set, so an escape never
    // gets escaped again.
    static const QByteArray kEscaped = QByteArrayLiteral("%&=,/\\][{}`~-_()*^$#!+;<>\r\n");
    static const char kHex[] = "0123456789ABCDEF";
    QByteArray encoded;
    encoded.reserve(text.size());
    for (const char c : text) {
        // A space becomes "+", and "+" itself is in the escaped set, so "a b+c" encodes as
        // "a+b%2Bc".
        if (c == ' ') {
            encoded += '+';
        } else if (kEscaped.contains(c)) {
            const auto byte = static_cast<unsigned char>(c);
            encoded += '%';
            encoded += kHex[byte >> 4];
            encoded += kHex[byte & 0x0F];
        } else {
            encoded += c;
        }
    }
    return encoded;
}

QByteArray EncodeFormData(const FormData& form)
{
    QByteArray body;
    bool first = true;
    for (const auto& [key, value] : form) {
        // An empty form gives an empty body.
        if (!first) {
            body += '&';
        }
        first = false;
        body += EncodeURLString(key.toUtf8()) + '=' + EncodeURLString(value.toUtf8());
    }
    return body;
}

QByteArray BasicAuthorization(const QString& name, const QString& password)
{
    // Example: "a" and "b" give "Basic YTpi", the Base64 of "a:b".
    return "Basic " + (name + QLatin1Char(':') + password).toUtf8().toBase64();
}

} // namespace FormEncoding
