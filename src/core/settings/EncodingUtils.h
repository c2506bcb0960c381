#pragma once

#include <QByteArray>

// Scrambling of the proxy password kept in the settings file.
namespace EncodingUtils {

// Exclusive-or of `text` with a keystream of chained MD5 digests of `key`: block j of 16 bytes is
// combined with MD5 applied j + 2 times to the key. The result has the length of `text`; applying
// the function again with the same key gives `text` back. This hides the password from a casual
// look at the file; it is not encryption.
QByteArray EncryptString(const QByteArray& text, const QByteArray& key);

// The key the settings code scrambles the stored password with, fixed when the program is built.
QByteArray ScrambleKey();

} // namespace EncodingUtils
