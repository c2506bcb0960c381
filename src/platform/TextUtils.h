#pragma once

#include <QByteArray>
#include <QString>

// The line ending of files the program writes and of lines it shows.
inline QByteArray EndOfLineBytes()
{
    return QByteArrayLiteral("\n");
}

inline QString EndOfLine()
{
    return QStringLiteral("\n");
}
