#pragma once

#include <QString>
#include <QtGlobal>

// The port number for the text of the proxy dialog's port field, read the way a person reads a
// number: blanks before it are skipped, then an optional sign, digits and a decimal part; whatever
// follows is ignored. The fraction is cut off ("8080.9" is 8080), a value beyond the 32-bit range
// stops at its end, and text that starts with no number gives 0. No range check is made here: a
// port outside 1..65535 is kept, and connecting to it fails.
qint32 ProxyPortFromText(const QString& text);
