#include "core/download/DownloadRun.h"

#include "core/base/ErrorCodes.h"
#include "core/base/TextUtils.h"
#include "core/download/DayJudge.h"
#include "core/download/Placeholders.h"
#include "core/download/SourceOptions.h"
#include "core/http/FileSink.h"
#include "core/http/FormEncoding.h"
#include "core/http/HTTPSocket.h"
#include "core/http/HttpParsing.h"

#include <QDir>
#include <QElapsedTimer>

namespace {

// How long a stretch of skipped days may hold the event loop before it gets its turn.
constexpr int kSkipSliceMs = 10;

} // namespace

// The day's temporary file as the engine writes it; says when a body starts in it, afresh for a
// retried request, once the bytes of an earlier attempt are gone from it.
class DownloadRun::DaySink : public FileSink
{
public:
    DaySink(const FolderItem& file, std::function<void()> started) : FileSink(file), _started(std::move(started)) {}

    bool Begin() override
    {
        if (!FileSink::Begin()) {
            return false;
        }
        _started();
        return true;
    }

private:
    std::function<void()> _started;
};

DownloadRun::DownloadRun(QObject* parent) : QObject(parent), _client(new HTTPSocket(this))
{
    connect(_client, &HTTPSocket::DownloadComplete, this, &DownloadRun::DownloadComplete);
    connect(_client, &HTTPSocket::Error, this, &DownloadRun::TransferFailed);
    connect(_client, &HTTPSocket::ReceiveProgress, this, &DownloadRun::BodyReceived);
    _resume.setSingleShot(true);
    _resume.setInterval(0);
    connect(&_resume, &QTimer::timeout, this, &DownloadRun::GetFile);
}

DownloadRun::~DownloadRun()
{
    // Leave nothing half-fetched behind, but raise nothing from a destructor.
    _client->Disconnect();
    DiscardPartFile();
}

void DownloadRun::Start(const Source& source, const Date& first, const Date& last, const FolderItem& folder)
{
    Cancel();
    _source = source;
    _day = first;
    _last = last;
    _folder = folder;
    _running = true;
    _daysNotOk = 0;
    _dayNumber = 1;
    _dayCount = first < last ? first.DaysTo(last) + 1 : 1;
    _nameMax = PartFile::NameMax(folder);
    // One connection for the whole run, unless the source's server wants a connection per file.
    _client->KeepAlive = ParseSourceOptions(source.OptionsField()).options.http == SourceOptions::HttpVersion::Http11;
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
        EndDay(DayResult::Stopped());
    }
    Finish(Outcome::Cancelled, 0);
}

void DownloadRun::Finish(Outcome outcome, int code)
{
    // The connection kept from day to day goes with the run.
    _client->Disconnect();
    _running = false;
    _resume.stop();
    _staleParts.clear();
    Q_EMIT Finished(outcome, code);
}

void DownloadRun::EndDay(const DayResult& result, const QString& savedPath)
{
    _dayOpen = false;
    if (!result.Good()) {
        ++_daysNotOk;
    }
    Q_EMIT Log(LogText(result) + EndOfLine());
    Q_EMIT DayDone(DayReport{_day, _name, savedPath, result});
}

bool DownloadRun::AdvanceDay()
{
    if (!_running) {
        return false;
    }
    if (_day < _last) {
        _day.SetDay(_day.Day() + 1);
        ++_dayNumber;
        return true;
    }
    Finish(Outcome::AllDaysDone, 0);
    return false;
}

void DownloadRun::GetFile()
{
    // Skipped days are stepped over here rather than by recursion, so a long run of them costs no
    // stack; now and then the event loop gets its turn, so a Cancel or a signal is heard and a
    // window is drawn while a long stretch of them goes by.
    QElapsedTimer slice;
    slice.start();
    while (_running) {
        const QString url = ExpandPlaceholders(_source.urlTemplate, _day);
        const QString name = FileNameFromURL(url);
        // "." and ".." are no file names: saving under them would reach outside the chosen folder.
        const FolderItem target = _folder.Child(name);
        if (name.isEmpty() || !target.IsValid()) {
            Finish(Outcome::NoFileName, 0);
            return;
        }

        Q_EMIT Log(name + QStringLiteral(" ... "));
        _dayOpen = true;
        _name = name;
        _target = target;

        QString skip;
        if (_skipExisting && target.Exists() && !target.IsFolder()) {
            skip = QStringLiteral("exists");
        } else if (target.IsFolder()) {
            // A folder stands where the file would go: the file cannot be written.
            TransferFailed(HttpError::DownloadFile);
            return;
        } else {
            RemoveStalePartFiles(name);
            const PartFile::Claim claim = _part.Take(target, _nameMax);
            if (claim == PartFile::Claim::Failed) {
                TransferFailed(HttpError::DownloadFile);
                return;
            }
            if (claim == PartFile::Claim::Busy) {
                skip = QStringLiteral("being fetched by another run");
            }
        }
        if (!skip.isEmpty()) {
            EndDay(DayResult::Skip(skip));
            if (!AdvanceDay()) {
                return;
            }
            if (slice.elapsed() >= kSkipSliceMs) {
                _resume.start();
                return;
            }
            continue;
        }

        ApplyRequestHeaders(url);
        Q_EMIT DayStarted(_dayNumber, _dayCount, name);
        // The sink counts the day's body and keeps its first line; it starts afresh whenever the
        // engine starts the body again (a retried request rewrites the file), and says so.
        _sink = std::make_unique<DaySink>(_part.Item(), [this] { Q_EMIT BodyStarted(_part.Item().Path()); });
        _client->Get(url, *_sink);
        return;
    }
}

void DownloadRun::ApplyRequestHeaders(const QString& url)
{
    const ProxySettings proxy = _proxySource ? _proxySource(url) : ProxySettings();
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
    _client->SetRequestHeader("Referer", _source.referer.toUtf8());
}

void DownloadRun::DownloadComplete(const QString& /*url*/, int httpStatus, const InternetHeaders* headers,
                                   const FolderItem& file)
{
    if (file.IsValid() && file != _part.Item()) {
        // A late answer to a request the run already gave up: it must not touch the folder, nor
        // the file of another run that took that day over since.
        PartFile::RemoveIfAbandoned(file);
        return;
    }
    if (!_dayOpen) {
        return;
    }
    DayResult answered;
    answered.status = httpStatus;
    answered.fileReported = file.IsValid();
    if (answered.fileReported) {
        answered.firstLine = _sink->FirstLine();
        answered.bytes = _sink->Bytes();
    }
    answered.announcedLength = headers ? HttpParsing::ContentLength(*headers) : -1;
    const DayResult result = JudgeDay(answered, _target.Name());
    QString savedPath;
    if (result.Saved()) {
        if (!_part.MoveOver(_target)) {
            // The good file could not take its place: the folder is not usable.
            TransferFailed(HttpError::DownloadFile);
            return;
        }
        savedPath = _target.Path();
    }
    DiscardPartFile();
    EndDay(result, savedPath);
    NextDayOrFinish();
}

void DownloadRun::BodyReceived(int /*bytes*/, int total)
{
    Q_EMIT Received(_sink->Bytes(), total);
}

void DownloadRun::NextDayOrFinish()
{
    if (AdvanceDay()) {
        GetFile();
    }
}

void DownloadRun::TransferFailed(int code)
{
    if (!_running) {
        return;
    }
    _client->Disconnect();
    DiscardPartFile();
    EndDay(DayResult::Failed(code));
    Finish(Outcome::TransferError, code);
}

void DownloadRun::DiscardPartFile()
{
    _part.Discard();
}

void DownloadRun::FindStalePartFiles()
{
    _staleParts.clear();
    // One look at the folder per run: a long run into a big folder must not list it every day.
    const QStringList entries =
        QDir(_folder.Path()).entryList({QStringLiteral(".*.part")}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& entry : entries) {
        if (const std::optional<QString> cut = PartFile::CutNameOf(entry)) {
            _staleParts[*cut].append(entry);
        }
    }
}

void DownloadRun::RemoveStalePartFiles(const QString& name)
{
    if (_staleParts.isEmpty()) {
        return;
    }
    // The day's own temporary file is taken over, not removed; one that a live run holds stays.
    const QString own = PartFile::NameFor(name, _nameMax);
    const QStringList stale = _staleParts.take(PartFile::CutName(name, _nameMax));
    for (const QString& entry : stale) {
        if (entry != own) {
            PartFile::RemoveIfAbandoned(_folder.Child(entry));
        }
    }
}
