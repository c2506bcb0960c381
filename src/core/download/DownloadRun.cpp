#include "core/download/DownloadRun.h"

#include "core/base/ErrorCodes.h"
#include "core/base/TextUtils.h"
#include "core/download/DayJudge.h"
#include "core/download/Placeholders.h"
#include "core/http/FileSink.h"
#include "core/http/FormEncoding.h"
#include "core/http/HTTPSocket.h"
#include "core/http/HttpParsing.h"
#include "core/settings/SourcesFile.h"

#include <QDir>
#include <QRegularExpression>
#include <QUuid>

namespace {

// Temporary files are ".<name>.<12 hex digits>.part"; long names are cut to keep within the
// file system's limit on a name's length.
constexpr int kPartNameLength = 200;
constexpr int kPartTagLength = 12;

QString PartFileName(const QString& name)
{
    return QStringLiteral(".%1.%2.part")
        .arg(name.left(kPartNameLength), QUuid::createUuid().toString(QUuid::Id128).left(kPartTagLength));
}

const QRegularExpression& PartFilePattern()
{
    static const QRegularExpression pattern(QStringLiteral("^\\.(.+)\\.[0-9a-f]{%1}\\.part$").arg(kPartTagLength),
                                            QRegularExpression::DotMatchesEverythingOption);
    return pattern;
}

} // namespace

DownloadRun::DownloadRun(QObject* parent) : QObject(parent), _client(new HTTPSocket(this))
{
    connect(_client, &HTTPSocket::DownloadComplete, this, &DownloadRun::DownloadComplete);
    connect(_client, &HTTPSocket::Error, this, &DownloadRun::TransferFailed);
    connect(_client, &HTTPSocket::ReceiveProgress, this, &DownloadRun::BodyReceived);
}

DownloadRun::~DownloadRun()
{
    // Leave nothing half-fetched behind, but raise nothing from a destructor.
    _client->Disconnect();
    DiscardPartFile();
}

void DownloadRun::Start(const QString& sourceLine, const Date& first, const Date& last, const FolderItem& folder)
{
    Cancel();
    _sourceLine = sourceLine;
    _day = first;
    _last = last;
    _folder = folder;
    _running = true;
    _daysNotOk = 0;
    _dayNumber = 1;
    _dayCount = first < last ? first.DaysTo(last) + 1 : 1;
    FindStalePartFiles();
    GetFile();
}

void DownloadRun::Cancel()
{
    if (!_running) {
        return;
    }
    _client->Disconnect();
    DiscardPartFile();
    if (_dayOpen) {
        _dayOpen = false;
        Q_EMIT Log(QStringLiteral("Cancelled") + EndOfLine());
    }
    Finish(Outcome::Cancelled, 0);
}

void DownloadRun::Finish(Outcome outcome, int code)
{
    _running = false;
    _staleParts.clear();
    Q_EMIT Finished(outcome, code);
}

void DownloadRun::GetFile()
{
    // Skipped days are stepped over here rather than by recursion, so a long run of them costs no stack.
    while (_running) {
        const QString url = ExpandPlaceholders(SourceField(_sourceLine, 2), _day);
        const QString name = FileNameFromURL(url);
        // "." and ".." are no file names: saving under them would reach outside the chosen folder.
        const FolderItem target = _folder.Child(name);
        if (name.isEmpty() || !target.IsValid()) {
            Finish(Outcome::NoFileName, 0);
            return;
        }

        Q_EMIT Log(name + QStringLiteral(" ... "));
        _dayOpen = true;
        _target = target;
        RemoveStalePartFiles(name);

        if (_skipExisting && target.Exists() && !target.IsFolder()) {
            _dayOpen = false;
            Q_EMIT Log(QStringLiteral("Skipped (exists)") + EndOfLine());
            if (!_running || _day >= _last) {
                if (_running) {
                    Finish(Outcome::AllDaysDone, 0);
                }
                return;
            }
            _day.SetDay(_day.Day() + 1);
            ++_dayNumber;
            continue;
        }

        ApplyRequestHeaders();
        Q_EMIT DayStarted(_dayNumber, _dayCount, name);
        if (target.IsFolder()) {
            // A folder stands where the file would go: the file cannot be written.
            _partFile = FolderItem();
            TransferFailed(HttpError::DownloadFile);
            return;
        }
        _partFile = _folder.Child(PartFileName(name));
        // The sink counts the day's body and keeps its first line; it starts afresh whenever the
        // engine starts the body again (a retried request rewrites the file).
        _sink = std::make_unique<FileSink>(_partFile);
        _client->Get(url, *_sink);
        return;
    }
}

void DownloadRun::ApplyRequestHeaders()
{
    const ProxySettings proxy = _proxySource ? _proxySource() : ProxySettings();
    if (proxy.use) {
        _client->HTTPProxyAddress = proxy.address;
        _client->HTTPProxyPort = proxy.port;
        _client->SetRequestHeader("Proxy-Authorization",
                                  proxy.auth ? FormEncoding::BasicAuthorization(proxy.username, proxy.password)
                                             : QByteArray());
    } else {
        _client->HTTPProxyAddress.clear();
        _client->HTTPProxyPort = 0;
        _client->SetRequestHeader("Proxy-Authorization", QByteArray());
    }
    _client->SetRequestHeader("Referer", SourceField(_sourceLine, 3).toUtf8());
}

void DownloadRun::DownloadComplete(const QString& /*url*/, int httpStatus, const InternetHeaders* headers,
                                   const FolderItem& file)
{
    if (file.IsValid() && file != _partFile) {
        // A late answer to a request the run already gave up: it must not touch the folder.
        file.Delete();
        return;
    }
    if (!_dayOpen) {
        return;
    }
    DayResult result;
    result.status = httpStatus;
    result.fileReported = file.IsValid();
    if (result.fileReported) {
        result.firstLine = _sink->FirstLine();
        result.received = _sink->Bytes();
    }
    result.announcedLength = headers ? HttpParsing::ContentLength(*headers) : -1;
    const DayVerdict verdict = JudgeDay(result, _target.Name());
    if (verdict.install) {
        if (!file.MoveOver(_target)) {
            // The good file could not take its place: the folder is not usable.
            TransferFailed(HttpError::DownloadFile);
            return;
        }
        _partFile = FolderItem();
    } else {
        ++_daysNotOk;
    }
    DiscardPartFile();
    _dayOpen = false;
    Q_EMIT Log(verdict.logText);
    NextDayOrFinish();
}

void DownloadRun::BodyReceived(int /*bytes*/, int total)
{
    Q_EMIT Received(_sink->Bytes(), total);
}

void DownloadRun::NextDayOrFinish()
{
    if (!_running) {
        return;
    }
    if (_day < _last) {
        _day.SetDay(_day.Day() + 1);
        ++_dayNumber;
        GetFile();
    } else {
        Finish(Outcome::AllDaysDone, 0);
    }
}

void DownloadRun::TransferFailed(int code)
{
    if (!_running) {
        return;
    }
    _client->Disconnect();
    DiscardPartFile();
    _dayOpen = false;
    ++_daysNotOk;
    Q_EMIT Log(QStringLiteral("Error ") + QString::number(code) + EndOfLine());
    Finish(Outcome::TransferError, code);
}

void DownloadRun::DiscardPartFile()
{
    if (_partFile.IsValid()) {
        _partFile.Delete();
        _partFile = FolderItem();
    }
}

void DownloadRun::FindStalePartFiles()
{
    _staleParts.clear();
    // One look at the folder per run: a long run into a big folder must not list it every day.
    const QStringList entries =
        QDir(_folder.Path()).entryList({QStringLiteral(".*.part")}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& entry : entries) {
        const QRegularExpressionMatch match = PartFilePattern().match(entry);
        if (match.hasMatch()) {
            _staleParts[match.captured(1)].append(entry);
        }
    }
}

void DownloadRun::RemoveStalePartFiles(const QString& name)
{
    if (_staleParts.isEmpty()) {
        return;
    }
    const QStringList stale = _staleParts.take(name.left(kPartNameLength));
    for (const QString& entry : stale) {
        _folder.Child(entry).Delete();
    }
}
