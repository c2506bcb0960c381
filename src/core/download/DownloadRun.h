#pragma once

#include "core/base/Date.h"
#include "core/base/FolderItem.h"
#include "core/download/DayResult.h"
#include "core/download/PartFile.h"
#include "core/download/Source.h"
#include "core/settings/ProxySettings.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>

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

    // Runs `source` from `first` to `last` into `folder`. The first day is always fetched, even when
    // it lies after `last`. A run already going is cancelled first.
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

    // The HTTP client the run fetches with, for settings such as time-outs.
    HTTPSocket* Client() const { return _client; }

Q_SIGNALS:
    void Log(const QString& text);
    // A day's request went out: its number (from 1) of the run's count, and its file name.
    void DayStarted(qint64 number, qint64 count, const QString& fileName);
    // Body bytes of the day so far, and the announced total (0 when none).
    void Received(qint64 bytes, qint64 total);
    // The day's body starts (again) in the temporary file at `path`, which holds no bytes of an
    // earlier attempt by then (or does not exist yet); it is only appended to until the next
    // BodyStarted or DayDone.
    void BodyStarted(const QString& path);
    // A day's line is complete; raised after its last log text.
    void DayDone(const DayReport& report);
    void Finished(DownloadRun::Outcome outcome, int errorCode);

private:
    void GetFile();
    void DownloadComplete(const QString& url, int httpStatus, const InternetHeaders* headers, const FolderItem& file);
    void TransferFailed(int code);
    // Logs the day's result, reports it and closes the day.
    void EndDay(const DayResult& result, const QString& savedPath = QString());
    // Moves to the next day; false, with the run finished, after the last.
    bool AdvanceDay();
    void BodyReceived(int bytes, int total);
    void NextDayOrFinish();
    void Finish(Outcome outcome, int code);
    void DiscardPartFile();
    void ApplyRequestHeaders(const QString& url);
    void FindStalePartFiles();
    void RemoveStalePartFiles(const QString& name);

    HTTPSocket* _client;
    ProxySource _proxySource;
    bool _skipExisting = false;

    Source _source;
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
    PartFile _part;
    bool _dayOpen = false;
    // What the day's body goes into: it knows the body's size and first line.
    class DaySink;
    std::unique_ptr<DaySink> _sink;
    // Temporary files that an earlier run, killed before it could clean up, left in the folder,
    // by the (cut) name of the file they were to become.
    QHash<QString, QStringList> _staleParts;
    // How long a name the folder takes, in bytes.
    int _nameMax = 255;
    // Goes on with a stretch of skipped days after the event loop had its turn.
    QTimer _resume;
};
