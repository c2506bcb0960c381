#include "core/download/RunProgress.h"

#include <QLocale>

QString RunProgressText(qint64 day, qint64 days, const QString& fileName, qint64 bytes, qint64 announced)
{
    const QLocale english(QLocale::English);
    QString text = QStringLiteral("Day %1 of %2: %3, %4")
                       .arg(day)
                       .arg(days)
                       .arg(fileName, english.formattedDataSize(bytes, 1, QLocale::DataSizeIecFormat));
    if (announced > 0) {
        // In floating point, so that no length overflows; a body longer than announced shows
        // 100%, the judge says the rest.
        const qint64 percent = qBound(qint64(0), qint64(double(bytes) * 100.0 / double(announced)), qint64(100));
        text += QStringLiteral(" of %1 (%2%)")
                    .arg(english.formattedDataSize(announced, 1, QLocale::DataSizeIecFormat))
                    .arg(percent);
    }
    return text;
}
