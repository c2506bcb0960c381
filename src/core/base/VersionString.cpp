/*
 * Builds this program's version record from the macros of the generated version header, and turns
 * any record into the text shown to users.
 */
#include "core/base/VersionString.h"

#include "TessalyVersion.h"

VersionRecord AppVersionRecord()
{
    VersionRecord version;
    version.major = TESSALY_VERSION_MAJOR;
    version.minor = TESSALY_VERSION_MINOR;
    // The header's patch number becomes the record's revision.
    version.revision = TESSALY_VERSION_PATCH;
    version.stage = TESSALY_VERSION_STAGE;
    version.nonRelease = TESSALY_VERSION_NONRELEASE;
    return version;
}

QString VersionString(const VersionRecord& version)
{
    QString text = QStringLiteral("%1.%2.%3").arg(version.major).arg(version.minor).arg(version.revision);
    // The build number shown in parentheses is the nonRelease field, printed in decimal.
    const QString build = QString::number(version.nonRelease);
    switch (version.stage) {
    case 0:
        return text + QStringLiteral(" (Dev. ") + build + QLatin1Char(')');
    case 1:
        return text + QStringLiteral("a (") + build + QLatin1Char(')');
    case 2:
        return text + QStringLiteral("b (") + build + QLatin1Char(')');
    case 3:
        return text + QStringLiteral(" (") + build + QLatin1Char(')');
    default:
        return text;
    }
}
