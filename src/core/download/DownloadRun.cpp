#include "core/download/DownloadRun.h"

#include "core/base/Clock.h"
#include "core/base/ErrorCodes.h"
#include "core/base/TextUtils.h"
#include "core/download/DayInspection.h"
#include "core/download/DayJudge.h"
#include "core/download/DayRequest.h"
#include "core/download/DaySink.h"
#include "core/download/PageLink.h"
#include "core/download/Placeholders.h"
#include "core/download/Schedule.h"
#include "core/http/FileSink.h"
#include "core/http/HTTPSocket.h"
#include "core/http/HttpParsing.h"
#include "core/http/RetryAfter.h"

#include <limits>

namespace {

// How long a stretch of skipped days may hold the event loop before it gets its turn.
constexpr int kSkipSliceMs = 10;

std::function<void(RunPacing&)>& PacingForTesting()
{
    static std::function<void(RunPacing&)> change;
    return change;
}

} // namespace

DownloadRun::DownloadRun(QObject* parent) : QObject(parent), _client(new HTTPSocket(this))
{
    connect(_client, &HTTPSocket::DownloadComplete, this, &DownloadRun::HTTPSocket1_DownloadComplete);
    connect(_client, &HTTPSocket::Error, this, &DownloadRun::HTTPSocket1_Error);
    connect(_client, &HTTPSocket::ReceiveProgress, this, &DownloadRun::BodyReceived);
    connect(_client, &HTTPSocket::PageReceived, this, &DownloadRun::HTTPSocket1_PageReceived);
    _resume.setSingleShot(true);
    _resume.setInterval(0);
    connect(&_resume, &QTimer::timeout, this, &DownloadRun::GetFile);
    _wait.setSingleShot(true);
    // A wait the server asked for must not end early, as a coarse timer may.
    _wait.setTimerType(Qt::PreciseTimer);
    connect(&_wait, &QTimer::timeout, this, &DownloadRun::AskNow);
}

void DownloadRun::SetPacingForTesting(std::function<void(RunPacing&)> change)
{
    PacingForTesting() = std::move(change);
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
    for (const QString& line : _options.headers) {
        const QByteArray name = line.left(line.indexOf(QLatin1Char(':'))).trimmed().toUtf8();
        if (!_headerNames.contains(name)) {
            _headerNames.append(name);
        }
    }
    _source = source;
    _options = source.Options();
    _pacing = RunPacing::From(_options);
    if (_overrides.waitMilliseconds) {
        _pacing.waitMilliseconds = *_overrides.waitMilliseconds;
    }
    if (_overrides.retries) {
        _pacing.retries = *_overrides.retries;
    }
    if (_overrides.stopAfter) {
        _pacing.stopAfter = *_overrides.stopAfter;
    }
    _pacing.followRedirects = _pacing.followRedirects || _overrides.followRedirects;
    if (PacingForTesting()) {
        PacingForTesting()(_pacing);
    }
    _requested = false;
    _failuresInRow = 0;
    _savedDay = QDate();
    _savedName.clear();
    _day = first;
    _last = last;
    _folder = folder;
    _running = true;
    _daysNotOk = 0;
    _dayNumber = 1;
    _dayCount = first < last ? first.DaysTo(last) + 1 : 1;
    _nameMax = PartFile::NameMax(folder);
    // Requests go out ahead only when the source (or the runner's --delay) lets the server be asked
    // as fast as it answers, on one kept connection, for files whose address the date alone spells.
    _ahead.Start(_overrides.waitMilliseconds.value_or(_options.waitMilliseconds) == 0 &&
                         _options.http == SourceOptions::HttpVersion::Http11 && !_options.FindsFileOnPage()
                     ? _options.pipeline
                     : 1);
    _leftovers.Find(folder);
    LoadCookies();
    GetFile();
}

void DownloadRun::Cancel()
{
    if (!_running) {
        return;
    }
    _wait.stop();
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
    _wait.stop();
    _leftovers.Clear();
    Q_EMIT Finished(outcome, code);
}

void DownloadRun::EndDay(const DayResult& result, const QString& savedPath)
{
    _dayOpen = false;
    if (!result.Good()) {
        ++_daysNotOk;
        ++_failuresInRow;
    } else if (result.kind == DayResult::Kind::Ok) {
        _failuresInRow = 0;
    }
    OpenLine();
    DayReport report{_day, _name, savedPath, result, QString(), std::nullopt, QDateTime(), QByteArray()};
    if (!savedPath.isEmpty()) {
        const QByteArray* held = _sink ? _sink->Held() : nullptr;
        _savedDay = _day.ToQDate();
        _savedName = _name;
        _savedBody = held ? *held : QByteArray();
        report.lastModified = _lastModified;
        DaySink::Describe(report, held);
    }
    Q_EMIT Log(LogText(result) + EndOfLine());
    Q_EMIT DayDone(report);
}

void DownloadRun::OpenLine()
{
    if (_lineOpen) {
        return;
    }
    _lineOpen = true;
    if (_name.isEmpty()) {
        // The file's name is not known yet: the day is told by its page's.
        _name = FileNameFromURL(ExpandPlaceholders(_source.urlTemplate, _day));
        if (_name.isEmpty()) {
            _name = _day.ToQDate().toString(Qt::ISODate);
        }
    }
    Q_EMIT Log(_name + QStringLiteral(" ... "));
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
        const QString name = DayFileName(_source, _day);
        _onPage = _options.FindsFileOnPage();
        _lineOpen = false;
        _dayStarted = false;
        _lastModified = QDateTime();
        _name = name;
        _target = FolderItem();
        QString skip;
        if (!name.isEmpty() || !_onPage) {
            // "." and ".." are no file names: saving under them would reach outside the chosen folder.
            const FolderItem target = _folder.Child(name);
            if (name.isEmpty() || !target.IsValid()) {
                Finish(Outcome::NoFileName, 0);
                return;
            }
            _dayOpen = true;
            _target = target;
            OpenLine();
            skip = SkipReason(target);
        } else {
            // The file's name comes with its address, from the page: only the schedule may skip
            // the day before it is asked for.
            _dayOpen = true;
            skip = Schedule::SkipReason(_options, _day.ToQDate(), Clock::CurrentMoment());
        }
        if (!_running || !_dayOpen) {
            return;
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

        _requestUrl = url;
        _retry = 0;
        _hops = 0;
        Request();
        return;
    }
}

QString DownloadRun::SkipReason(const FolderItem& target)
{
    const QString scheduled = Schedule::SkipReason(_options, _day.ToQDate(), Clock::CurrentMoment());
    if (!scheduled.isEmpty()) {
        return scheduled;
    }
    if (_skipExisting && target.Exists() && !target.IsFolder()) {
        return QStringLiteral("exists");
    }
    if (target.IsFolder()) {
        // A folder stands where the file would go: the file cannot be written.
        HTTPSocket1_Error(HttpError::DownloadFile);
        return QString();
    }
    _leftovers.RemoveFor(_folder, target.Name(), _nameMax);
    const PartFile::Claim claim = _part.Take(target, _nameMax);
    if (claim == PartFile::Claim::Failed) {
        HTTPSocket1_Error(HttpError::DownloadFile);
        return QString();
    }
    return claim == PartFile::Claim::Busy ? QStringLiteral("being fetched by another run") : QString();
}

void DownloadRun::Request()
{
    // The pause runs from the end of the last answer; the run's first request does not wait.
    const qint64 due = _requested ? _pacing.waitMilliseconds - _sinceAnswer.elapsed() : 0;
    if (due > 0) {
        Q_EMIT Waiting(QStringLiteral("pause between files"), due);
        _wait.start(int(qMin<qint64>(due, std::numeric_limits<int>::max())));
        return;
    }
    AskNow();
}

void DownloadRun::AskNow()
{
    if (!_running || !_dayOpen) {
        return;
    }
    if (!_dayStarted) {
        _dayStarted = true;
        Q_EMIT DayStarted(_dayNumber, _dayCount,
                          _name.isEmpty() ? FileNameFromURL(ExpandPlaceholders(_source.urlTemplate, _day)) : _name);
    }
    _requested = true;
    if (_onPage) {
        _sink.reset();
        _client->Apply(RequestFor(_requestUrl));
        _client->Get(_requestUrl);
        return;
    }
    // The sink counts the day's body and keeps its first line; it starts afresh whenever the
    // engine starts the body again (a retried request rewrites the file), and says so.
    _sink = std::make_unique<DaySink>(_part, [this] { Q_EMIT BodyStarted(_part.Item().Path()); });
    // A day asked for ahead has its request out already: the engine takes its answer.
    _ahead.Reached(_day);
    _client->Get(_requestUrl, *_sink, RequestFor(_requestUrl));
    NoteLostAhead();
    AskAhead();
}

void DownloadRun::NoteLostAhead()
{
    if (_client->TakeAheadLost()) {
        // The connection let requests go unanswered: the rest of the run asks one day at a time.
        _ahead.Stop();
    }
}

void DownloadRun::AskAhead()
{
    if (!_running || !_dayOpen) {
        return;
    }
    // The next days that will really be asked for: not those the schedule leaves out, nor files
    // that are there when they are to be skipped.
    const QDateTime now = Clock::CurrentMoment();
    const auto next = [this, &now](const Date& after) -> std::optional<std::pair<Date, QString>> {
        for (Date day = after; day < _last;) {
            day.SetDay(day.Day() + 1);
            // A folder in the file's way ends the run when its day comes, and the answers ahead.
            const FolderItem target = _folder.Child(DayFileName(_source, day));
            if (!target.IsValid()) {
                return std::nullopt;
            }
            if (Schedule::SkipReason(_options, day.ToQDate(), now).isEmpty() && !(_skipExisting && target.Exists())) {
                return std::pair{day, ExpandPlaceholders(_source.urlTemplate, day)};
            }
        }
        return std::nullopt;
    };
    _ahead.Fill(_day, next, [this](const QString& url) { return _client->SendAhead(url, RequestFor(url)); });
}

void DownloadRun::AskAgainAfter(qint64 milliseconds, const QString& why)
{
    ++_retry;
    Q_EMIT Waiting(why, milliseconds);
    _wait.start(int(qMin<qint64>(milliseconds, std::numeric_limits<int>::max())));
}

void DownloadRun::LoadCookies()
{
    _cookies.clear();
    if (_options.cookiesFile.isEmpty()) {
        return;
    }
    QString problem;
    if (const std::optional<QList<CookieFile::Cookie>> cookies = ::LoadCookies(_options.cookiesFile, problem)) {
        _cookies = *cookies;
    }
    if (!problem.isEmpty()) {
        Q_EMIT Notice(problem);
    }
}

RequestSettings DownloadRun::RequestFor(const QString& url) const
{
    DayRequest request;
    request.proxy = _proxySource ? _proxySource(url) : ProxySettings();
    request.referer = _source.referer;
    request.agent = _options.agent;
    request.cookies = _cookies;
    request.keepAlive = _options.http == SourceOptions::HttpVersion::Http11;
    request.inactivityTimeoutMs = _timeoutMs;
    // Lines an earlier source of this run object set go; the source's own come last, so they win.
    request.removedHeaders = _headerNames;
    request.headerLines = _options.headers;
    return request.Settings(url, Clock::CurrentMoment());
}

void DownloadRun::HTTPSocket1_DownloadComplete(const QString& /*url*/, int httpStatus, const InternetHeaders* headers,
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
    NoteLostAhead();
    if (_client->KeepsConnection()) {
        // The connection keeps alive and answers in order: more may be asked at once.
        _ahead.KeptAlive();
    }
    DayResult answered;
    answered.status = httpStatus;
    answered.fileReported = file.IsValid();
    if (answered.fileReported) {
        answered.firstLine = _sink->FirstLine();
        answered.bytes = _sink->Bytes();
    }
    answered.announcedLength = headers ? HttpParsing::AnnouncedLength(*headers) : -1;
    _sinceAnswer.start();

    if (AskedAgain(httpStatus, headers, answered)) {
        return;
    }
    const QByteArray modified = headers ? headers->Value("Last-Modified") : QByteArray();
    if (const std::optional<QDateTime> at = RetryAfter::ParseHttpDate(modified.trimmed())) {
        _lastModified = *at;
    }

    const DayResult result = Inspect(JudgeDay(answered, _target.Name()));
    QString savedPath;
    if (result.Saved()) {
        // Given before the rename, which keeps it.
        _part.SetModified(_lastModified);
        if (!_part.MoveOver(_target)) {
            // The good file could not take its place: the folder is not usable.
            HTTPSocket1_Error(HttpError::DownloadFile);
            return;
        }
        savedPath = _target.Path();
    }
    DiscardPartFile();
    EndDay(result, savedPath);
    NextDayOrFinish();
}

bool DownloadRun::AskedAgain(int httpStatus, const InternetHeaders* headers, const DayResult& answered)
{
    // A "not now" answer, or a redirect the source follows, asks again instead of ending the day.
    const QByteArray retryAfter = headers ? headers->Value("Retry-After") : QByteArray();
    if (_retry < _pacing.retries) {
        if (const std::optional<qint64> wait =
                Pacing::AfterStatus(httpStatus, retryAfter, _retry, Clock::CurrentMoment())) {
            // A server that wants to be asked less often is asked one day at a time from now on.
            _ahead.Stop();
            AskAgainAfter(*wait, QStringLiteral("the server said %1").arg(LogText(JudgeDay(answered, _name))));
            return true;
        }
        // No answer at all: the server closed or broke the connection before its head was whole.
        if (httpStatus == 0) {
            AskAgainAfter(*Pacing::AfterError(SocketError::LostConnection, _retry),
                          QStringLiteral("the server closed the connection without an answer"));
            return true;
        }
    }
    if (_pacing.followRedirects && _hops < Pacing::kMaxRedirects) {
        const QByteArray location = headers ? headers->Value("Location") : QByteArray();
        if (const std::optional<QString> next = Pacing::RedirectTarget(httpStatus, location, _requestUrl)) {
            ++_hops;
            _requestUrl = *next;
            AskNow();
            return true;
        }
    }

    return false;
}

void DownloadRun::HTTPSocket1_PageReceived(const QString& /*url*/, int httpStatus, const InternetHeaders* headers,
                                           const QByteArray& content)
{
    if (!_dayOpen || !_onPage) {
        return;
    }
    DayResult answered;
    answered.status = httpStatus;
    answered.bytes = content.size();
    answered.announcedLength = headers ? HttpParsing::ContentLength(*headers) : -1;
    _sinceAnswer.start();
    if (AskedAgain(httpStatus, headers, answered)) {
        return;
    }
    if (httpStatus != 200) {
        DiscardPartFile();
        EndDay(JudgeDay(answered, _name));
        NextDayOrFinish();
        return;
    }
    const PageLink::Found found = PageLink::InSourcePage(content, _options, _day, _requestUrl);
    if (!found.Ok()) {
        answered.kind = DayResult::Kind::Ok;
        DiscardPartFile();
        EndDay(answered.Rejected(found.problem));
        NextDayOrFinish();
        return;
    }
    FileFound(found.url);
}

void DownloadRun::FileFound(const QString& url)
{
    _onPage = false;
    if (!_target.IsValid()) {
        _name = PageLink::FileNameOfLink(url);
        const FolderItem target = _folder.Child(_name);
        if (_name.isEmpty() || !target.IsValid()) {
            _name.clear();
            DayResult answered;
            answered.kind = DayResult::Kind::Ok;
            answered.status = 200;
            EndDay(answered.Rejected(QStringLiteral("the link names no file")));
            NextDayOrFinish();
            return;
        }
        _target = target;
        OpenLine();
        const QString skip = SkipReason(target);
        if (!_running || !_dayOpen) {
            return;
        }
        if (!skip.isEmpty()) {
            EndDay(DayResult::Skip(skip));
            NextDayOrFinish();
            return;
        }
    }
    _requestUrl = url;
    _retry = 0;
    _hops = 0;
    AskNow();
}

DayResult DownloadRun::Inspect(const DayResult& judged) const
{
    Date before = _day;
    before.SetDay(before.Day() - 1);
    QString previousName = DayFileName(_source, before);
    // A file found on its page is named by its address: the day before is known when this run
    // saved it.
    if (previousName.isEmpty() && _savedDay.isValid() && _savedDay.addDays(1) == _day.ToQDate()) {
        previousName = _savedName;
    }
    const FolderItem previousDay = previousName.isEmpty() ? FolderItem() : _folder.Child(previousName);
    HeldBodies bodies{_sink ? _sink->Held() : nullptr, nullptr};
    if (!_savedBody.isEmpty() && _savedDay.addDays(1) == _day.ToQDate() && _savedName == previousName) {
        bodies.previousHeld = &_savedBody;
    }
    return InspectBody(judged, _part.Item(), _name, _options, previousDay, bodies);
}

void DownloadRun::BodyReceived(int bytes, int total)
{
    if (!_onPage) {
        Q_EMIT Received(_sink->Bytes(), total);
        return;
    }
    Q_EMIT Received(bytes, total);
    if (bytes > PageLink::kMaxPageBytes && _dayOpen) {
        // The page is kept in memory: a larger one is no day's page.
        _client->Disconnect();
        _sinceAnswer.start();
        DiscardPartFile();
        DayResult answered;
        answered.kind = DayResult::Kind::Ok;
        answered.status = 200;
        answered.bytes = bytes;
        EndDay(answered.Rejected(
            QStringLiteral("the day's page is larger than %1 MiB").arg(PageLink::kMaxPageBytes / (1024 * 1024))));
        NextDayOrFinish();
    }
}

void DownloadRun::NextDayOrFinish()
{
    if (_running && _pacing.stopAfter > 0 && _failuresInRow >= _pacing.stopAfter) {
        Q_EMIT Log(QStringLiteral("Stopped: %1 days in a row failed").arg(_failuresInRow) + EndOfLine());
        Finish(Outcome::Stopped, 0);
        return;
    }
    if (AdvanceDay()) {
        GetFile();
    }
}

void DownloadRun::HTTPSocket1_Error(int code)
{
    if (!_running) {
        return;
    }
    _client->Disconnect();
    if (_dayOpen && _retry < _pacing.retries) {
        if (const std::optional<qint64> wait = Pacing::AfterError(code, _retry)) {
            AskAgainAfter(*wait, QStringLiteral("after Error %1").arg(code));
            return;
        }
    }
    DiscardPartFile();
    EndDay(DayResult::Failed(code));
    Finish(Outcome::TransferError, code);
}

void DownloadRun::DiscardPartFile()
{
    _part.Discard();
}
