#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <QtGlobal>

#include <optional>

// The line ending of files the program writes and of lines it shows.
inline QByteArray EndOfLineBytes()
{
    return QByteArrayLiteral("\n");
}

inline QString EndOfLine()
{
    return QStringLiteral("\n");
}

// A blank as protocol and text fields count it: a space or a TAB.
inline bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// The value of a decimal number made of ASCII digits only (blanks and tabs around it allowed);
// nullopt for anything else and for values above `limit`, so no input can overflow. The one
// number reader for protocol fields, lengths and date fields alike.
std::optional<qint64> ParseDecimal(QByteArrayView text, qint64 limit);

// Where the first line of `bytes` ends: the index of its first CR or LF, or -1 when it has none.
qsizetype FirstLineEnd(QByteArrayView bytes);

// Where a URL's path (or a name taken from it) ends: the index of its first '?' or '#', or -1.
qsizetype PathEnd(QStringView url);

// `name` as one file or folder name in a folder: "%", "/" and control characters become "%XX"
// (their UTF-8 bytes in hex), "." and ".." become "%2E" and "%2E%2E", an empty name becomes "%".
// Never reaches outside the folder, and two different names never give the same one.
QString SafeFileName(const QString& name);
