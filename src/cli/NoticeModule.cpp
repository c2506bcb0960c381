#include "cli/NoticeModule.h"

#include "cli/NoticeEntry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

namespace {

// The module's file name, and the folder an installation keeps it in as a path from the folder of
// the programs (both set by the build).
const QString kFileName = QStringLiteral(TESSALY_NOTICE_MODULE);
const QString kFolderFromPrograms = QStringLiteral(TESSALY_NOTICE_FOLDER);

} // namespace

QStringList NoticeModule::Candidates(const QString& programFolder)
{
    if (!QDir::isAbsolutePath(programFolder)) {
        return {};
    }
    const QDir programs(programFolder);
    QStringList files{QDir::cleanPath(programs.filePath(kFileName)),
                      QDir::cleanPath(programs.filePath(kFolderFromPrograms + QLatin1Char('/') + kFileName))};
    files.removeDuplicates();
    return files;
}

QString NoticeModule::ShowAndWait(const QString& summary, const QString& body, const QString& source)
{
    const QStringList candidates = Candidates(QCoreApplication::applicationDirPath());
    QString problem;
    for (const QString& file : candidates) {
        if (!QFileInfo(file).isFile()) {
            continue;
        }
        // Never unloaded: the D-Bus library it brings keeps threads and objects until the runner ends.
        QLibrary module(file);
        module.setLoadHints(QLibrary::ResolveAllSymbolsHint);
        const auto show =
            module.load() ? reinterpret_cast<NoticeEntry::Function>(module.resolve(NoticeEntry::kName)) : nullptr;
        if (!show) {
            // A module that does not load here may be a stale copy: the next place may hold a good one.
            if (problem.isEmpty()) {
                problem = module.errorString();
            }
            continue;
        }
        show(summary.toUtf8().constData(), body.toUtf8().constData(), source.toUtf8().constData());
        return QString();
    }
    if (candidates.isEmpty()) {
        return QStringLiteral("the runner's own folder is not known");
    }
    if (problem.isEmpty()) {
        QStringList folders;
        for (const QString& file : candidates) {
            folders << QFileInfo(file).path();
        }
        problem = folders.size() == 1
                      ? QStringLiteral("%1 is not in %2").arg(kFileName, folders.constFirst())
                      : QStringLiteral("%1 is neither in %2").arg(kFileName, folders.join(QStringLiteral(" nor in ")));
    }
    return problem;
}
