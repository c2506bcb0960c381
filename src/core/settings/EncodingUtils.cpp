#include "core/settings/EncodingUtils.h"

#include <QCryptographicHash>

#ifndef TESSALY_SCRAMBLE_KEY
#error "TESSALY_SCRAMBLE_KEY must be defined by the build"
#endif

namespace EncodingUtils {

QByteArray EncryptString(const QByteArray& text, const QByteArray& key)
{
    const qsizetype n = text.size();
    if (n < 1) {
        return QByteArray();
    }
    QByteArray result = text;
    QByteArray block = QCryptographicHash::hash(key, QCryptographicHash::Md5);
    for (qsizetype b = 0; b < n; b += 16) {
        block = QCryptographicHash::hash(block, QCryptographicHash::Md5);
        // The zero padding of the last block would be cut off again, so it is never built.
        const qsizetype end = qMin(b + 16, n);
        for (qsizetype i = b; i < end; ++i) {
            result[i] = static_cast<char>(result.at(i) ^ block.at(i - b));
        }
    }
    return result;
}

QByteArray ScrambleKey()
{
    return QByteArray(TESSALY_SCRAMBLE_KEY);
}

} // namespace EncodingUtils
