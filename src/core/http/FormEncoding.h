#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <utility>

// A form for a POST body: key/value pairs, encoded in the order they stand in the list.
using FormData = QList<std::pair<QString, QString>>;

namespace FormEncoding {

// Escapes a form key or value: the punctuation of "%&=,/\][{}`~-_()*^$#!+;<>" and CR and LF
// become %XX, spaces become "+", every other byte passes as it is.
QByteArray EncodeURLString(const QByteArray& text);

// "key=value" pairs joined by "&", keys and values escaped; UTF-8 bytes of the text.
QByteArray EncodeFormData(const FormData& form);

// The value of an Authorization or Proxy-Authorization field for Basic authentication:
// "Basic " and the Base64 of the UTF-8 "name:password", on one line however long.
QByteArray BasicAuthorization(const QString& name, const QString& password);

} // namespace FormEncoding
