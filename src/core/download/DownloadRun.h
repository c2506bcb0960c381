#pragma once

#include "core/base/Date.h"
#include "core/base/FolderItem.h"
#include "core/download/AheadRequests.h"
#include "core/download/DayResult.h"
#include "core/download/PartFile.h"
#include "core/download/RunPacing.h"
#include "core/download/Source.h"
#include "core/download/SourceOptions.h"
#include "core/http/CookieFile.h"
#include "core/http/RequestSettings.h"
#include "core/settings/ProxySettings.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>

class DaySink;
class HTTPSocket;
class InternetHeaders;

// One run of one source over a span of days into a folder: fetches each day's file in turn,
// judges it and says what became of it, one log text at a time. No widgets; the main window and
// the command-line runner each drive one.
//
// Every day's line is logged in two texts: "NAME ... " when the day starts, then its result and
// a line end; DayDone then reports the finished day as a value. A day is downloaded into a hidden temporary file beside
// its target (a PartFile, held under a lock while the run writes it); only a day judged good replaces the target, so a
// failed or cancelled day never harms a file already there. A day whose temporary file another live run holds is
// being fetched by that run: it is skipped, "Skipped (being fetched by another run)".
//
// The source's options shape the run: days its schedule leaves out are skipped without a request
// ("Skipped (not published on Sundays)"), a body that is not the kind of file the source publishes
// is rejected before it may replace anything ("Rejected (empty file)"), requests are paced (a pause
// between files, a day asked again after a "not now" answer or a failure that may pass, redirects
// followed when asked), and a run whose days only fail stops ("Stopped: N days in a row failed").
// While the run waits it says why and for how long (Waiting); a day's line shows only its final
// result.
//
// A source whose URL template names the day's page (link= or json=) asks for the page first, in
// memory (at most PageLink::kMaxPageBytes), then for the file found on it, over the same kept
// connection when both are on one server; pauses between days, redirects, cookies and header lines
// apply to both requests. Without name= the day's line starts once the file's name is known (a day
// whose page fails is logged under the page's name): "Rejected (no link on the day's page)".
//
// A saved file takes its answer's Last-Modified time as its modification time.
//
// Finished is raised exactly once per started run, after the last log text.
class DownloadRun : public QObject
{
    Q_OBJECT
public:
    enum class Outcome
    {
        // Every day was fetched and judged (some may have failed; see DaysNotOk()).
        AllDaysDone,
        // A transfer error ended the run; the code is in Finished's second argument.
        TransferError,
        // Cancel() ended the run.
        Cancelled,
        // The URL of the day names no file to save it as; nothing was logged for that day.
        NoFileName,
        // So many days in a row failed that the run stopped (the source's "stop" option).
        Stopped,
    };
    Q_ENUM(Outcome)

    // Gives the proxy settings for the next day's URL; asked afresh for each day, so a change made
    // while a run goes on applies from the next day.
    using ProxySource = std::function<ProxySettings(const QString& url)>;

    explicit DownloadRun(QObject* parent = nullptr);
    ~DownloadRun() override;

    void SetProxySource(ProxySource source) { _proxySource = std::move(source); }
    // A day whose file is already in the folder is logged "Skipped (exists)" and not requested.
    // A long stretch of skipped days gives the event loop its turn every few milliseconds.
    void SetSkipExisting(bool skip) { _skipExisting = skip; }

    // What the runner's command line sets over a source's options for one run.
    struct Overrides
    {
        std::optional<qint64> waitMilliseconds;
        std::optional<int> retries;
        std::optional<int> stopAfter;
        bool followRedirects = false;
    };
    void SetOverrides(const Overrides& overrides) { _overrides = overrides; }

    // Runs `source` from `first` to `last` into `folder`. The first day is always fetched, even when
    // it lies after `last` (unless its schedule leaves it out). Options of the source that cannot be
    // read keep their defaults: callers check them first (ParseSourceOptions). A run already going
    // is cancelled first.
    void Start(const Source& source, const Date& first, const Date& last, const FolderItem& folder);
    // Stops the run at once: the connection goes, the day's temporary file is removed and the
    // day's line ends in "Cancelled". Does nothing when no run is going.
    void Cancel();

    bool IsRunning() const { return _running; }
    // The day being fetched (the run's cursor) and how many days the run has.
    Date CurrentDay() const { return _day; }
    qint64 DayNumber() const { return _dayNumber; }
    qint64 DayCount() const { return _dayCount; }
    // Days of the last run that ended in anything but "OK" or a skip.
    int DaysNotOk() const { return _daysNotOk; }

    // How long a day's transfer may go without a byte before it fails with error 3; 0 or less
    // waits for ever.
    void SetTimeout(int milliseconds) { _timeoutMs = milliseconds; }

    // Lets a test change how every run paces itself (pauses, retries), after the options and the
    // overrides have had their say; an empty function ends that.
    static void SetPacingForTesting(std::function<void(RunPacing&)> change);

Q_SIGNALS:
    void Log(const QString& text);
    // A day's request went out: its number (from 1) of the run's count, and its file name.
    void DayStarted(qint64 number, qint64 count, const QString& fileName);
    // Body bytes of the day so far, and the announced total (0 when none).
    void Received(qint64 bytes, qint64 total);
    // The day's body, in the temporary file at `path`, is to be followed there: it has grown past
    // what is held in memory (DaySink::kHeldMax). The file holds no bytes of an earlier attempt by
    // then and is only appended to until the next BodyStarted or DayDone. A smaller body comes in
    // DayDone's report with its hash (up to DaySink::kHashedAtOnce bytes) or its content.
    void BodyStarted(const QString& path);
    // A day's line is complete; raised after its last log text.
    void DayDone(const DayReport& report);
    // The run waits `milliseconds` before its next request, for the reason `why` ("pause between
    // files", "the server asked to wait (429)", "after Error 102"); ends with the next DayStarted,
    // Received or the day's end.
    void Waiting(const QString& why, qint64 milliseconds);
    // Something the user should know that is no day's result (a cookies file that cannot be read):
    // one line of text without a line end.
    void Notice(const QString& text);
    void Finished(DownloadRun::Outcome outcome, int errorCode);

private:
    void GetFile();
    // Why the day in `_day` is not asked for; empty when it is.
    QString SkipReason(const FolderItem& target);
    // Asks for the day (after the pause between files, when one is due).
    void Request();
    void AskNow();
    // Sends the requests of the next days that will be asked for, up to the depth of the moment.
    void AskAhead();
    // Requests sent ahead went unanswered: pipelining ends for the run.
    void NoteLostAhead();
    // Asks for the day again after `milliseconds`, saying why.
    void AskAgainAfter(qint64 milliseconds, const QString& why);
    // A good answer's body checked against the source's kind, size and the previous day's file.
    DayResult Inspect(const DayResult& judged) const;
    void HTTPSocket1_DownloadComplete(const QString& url, int httpStatus, const InternetHeaders* headers,
                                      const FolderItem& file);
    void HTTPSocket1_Error(int code);
    // The day's page, in memory: the file's address is found in it.
    void HTTPSocket1_PageReceived(const QString& url, int httpStatus, const InternetHeaders* headers,
                                  const QByteArray& content);
    // Asks again after a "not now" answer or follows a redirect, as the source's pacing says; true
    // when it did, and the answer ends nothing.
    bool AskedAgain(int httpStatus, const InternetHeaders* headers, const DayResult& answered);
    // The file's address was found on the day's page: names the day (when name= did not) and asks
    // for the file.
    void FileFound(const QString& url);
    // Logs "NAME ... " for the day, once; under the page's name while the file's is not known.
    void OpenLine();
    // Logs the day's result, reports it and closes the day.
    void EndDay(const DayResult& result, const QString& savedPath = QString());
    // Moves to the next day; false, with the run finished, after the last.
    bool AdvanceDay();
    void BodyReceived(int bytes, int total);
    void NextDayOrFinish();
    void Finish(Outcome outcome, int code);
    void DiscardPartFile();
    // The day's request of `url`: one connection for the whole run unless the source's server wants
    // a connection per file, the proxy of the moment, the source's header lines.
    RequestSettings RequestFor(const QString& url) const;
    void LoadCookies();

    HTTPSocket* _client;
    ProxySource _proxySource;
    bool _skipExisting = false;
    int _timeoutMs = 60000;

    Source _source;
    SourceOptions _options;
    RunPacing _pacing;
    Overrides _overrides;
    // The cookies.txt of the source, read at the start of the run.
    QList<CookieFile::Cookie> _cookies;
    Date _day;
    Date _last;
    FolderItem _folder;
    bool _running = false;
    qint64 _dayNumber = 0;
    qint64 _dayCount = 0;
    int _daysNotOk = 0;
    // The day in flight: its file name, the file it is saved as, and the temporary file it is
    // downloaded into.
    QString _name;
    FolderItem _target;
    // The day's request now asks for its page (link= or json=), not yet for its file.
    bool _onPage = false;
    bool _lineOpen = false;
    bool _dayStarted = false;
    // Header lines a source of this run object set, removed from the requests of later sources.
    QList<QByteArray> _headerNames;
    // The Last-Modified time of the day's file's answer.
    QDateTime _lastModified;
    // The last day this run saved, and its file's name.
    QDate _savedDay;
    QString _savedName;
    // The content of the file saved for _savedDay, when it was held in memory; else empty.
    QByteArray _savedBody;
    // The URL asked now (a redirect's target after one), how often the day was asked again and
    // how many redirects it followed.
    QString _requestUrl;
    int _retry = 0;
    int _hops = 0;
    // A request went out in this run; the last answer ended this long ago.
    bool _requested = false;
    QElapsedTimer _sinceAnswer;
    // Days in a row that were neither OK nor skipped.
    int _failuresInRow = 0;
    // Sends the day's request once a pause or a retry's wait is over.
    QTimer _wait;
    PartFile _part;
    bool _dayOpen = false;
    // What the day's body goes into: it knows the body's size and first line.
    std::unique_ptr<DaySink> _sink;
    // Temporary files that an earlier run, killed before it could clean up, left in the folder.
    LeftoverParts _leftovers;
    // How long a name the folder takes, in bytes.
    int _nameMax = 255;
    // Goes on with a stretch of skipped days after the event loop had its turn.
    QTimer _resume;
    // The days whose requests went out ahead of the day in flight.
    AheadRequests _ahead;
};
