#pragma once

#include "core/base/Date.h"
#include "core/base/FolderItem.h"
#include "core/download/DownloadRun.h"

#include <QMainWindow>
#include <QStringList>
#include <QTimer>

class Anchors;
class HistoryRecorder;
class ProgressLine;
class SourceFetch;
class winCalendar;
class winPrefs;
class winSources;
class HTTPSocket;
class MenuBar1;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// The main window: the source, the two dates, Start/Cancel and the log of a download run.
class winMain : public QMainWindow
{
    Q_OBJECT
public:
    explicit winMain(QWidget* parent = nullptr);
    ~winMain() override;

    // Size of the window's content, the area below the menu bar.
    static constexpr int LayoutWidth = 287;
    static constexpr int LayoutHeight = 441;

    QStringList sources;
    bool Proxy = false;
    bool ProxyAuth = false;
    QString Proxy_IP;
    qint32 Proxy_Port = 0;
    QString ProxyUsername;
    QString ProxyPassword;

    // Position of the content area on the screen and its size.
    int Left() const;
    int Top() const;
    int Width() const;
    int Height() const;
    void SetBounds(int left, int top, int width, int height);

    // Appends to the log. While a run goes on the text reaches the field within one display
    // frame (LogFlushMilliseconds), together with whatever else came in that frame.
    void LogEvent(const QString& text);
    static constexpr int LogFlushMilliseconds = 16;
    void EnableGUI();
    void DisableGUI();
    void WritePrefs();
    void ReadPrefs();
    QString GetMStr(int month) const;
    void LoadSources();
    void SaveSources();

    // The proxy settings of the next day fetched.
    ProxySettings CurrentProxySettings() const;
    // Shows the one Preferences window, filled from this window; its Save comes back here.
    winPrefs* ShowPreferences();
    // A Sources window over this window, filled with its sources; its OK comes back here.
    winSources* NewSourcesWindow();
    // Shows the Calendar over the selected source and its remembered folder; its Fetch missing
    // comes back here.
    winCalendar* ShowCalendar();
    // The folder the source's files went to last, from the history; empty when none is known.
    QString RememberedFolder(const Source& source) const;

    // Switches the history off for windows made from now on (a comparison run in a benchmark).
    static void KeepHistoryForTesting(bool keep);
    // Where this window keeps its history; empty when it keeps none.
    QString HistoryPath() const;
    // How often at most the progress line changes while a run goes on.

    bool InProgressForTesting() const { return InProgress; }
    // Rectangle of a control in content coordinates.
    QRect WindowRectForTesting(const QWidget* control) const;

    QGroupBox* GroupBox1 = nullptr;
    QLabel* StaticText3 = nullptr;
    QComboBox* PopupMenu1 = nullptr;
    QLabel* StaticText1 = nullptr;
    QLineEdit* EditField1 = nullptr;
    QLineEdit* EditField2 = nullptr;
    QLineEdit* EditField3 = nullptr;
    QLabel* StaticText2 = nullptr;
    QLineEdit* EditField4 = nullptr;
    QLineEdit* EditField5 = nullptr;
    QLineEdit* EditField6 = nullptr;
    QPushButton* PushButton1 = nullptr;
    QGroupBox* GroupBox2 = nullptr;
    QPlainTextEdit* EditField7 = nullptr;
    // The run's progress, in the status bar below the window's layout: "Day 3 of 31: NAME, ...".
    // Below the layout: the day being fetched and its bytes, or why the run waits.
    ProgressLine* labProgress = nullptr;
    MenuBar1* menuBar1 = nullptr;
    DownloadRun* downloadRun = nullptr;
    // The run's HTTP client.
    HTTPSocket* HTTPSocket1 = nullptr;

public Q_SLOTS:
    void PushButton1_Action();
    void DownloadRun_Finished(DownloadRun::Outcome outcome, int errorCode);
    // Fetch missing from the Calendar: `days` of `source` into `folder`, one run per span of
    // consecutive days, into one log. Does nothing while a run goes on.
    void FetchDays(const Source& source, const QList<QDate>& days, const QString& folder);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildLayout();
    void AddMenuHandlers();
    void Event_Open();
    void Event_Close();
    bool FilePreferences_Action();
    bool FileSources_Action();
    bool FileCalendar_Action();
    // What the Sources window's OK and the Preferences window's Save give back.
    void SourcesEdited(const QList<Source>& edited);
    void ProxySaved(const ProxySettings& proxy);
    void SetProxyFields(const ProxySettings& proxy);
    QList<QWidget*> InputControls() const;
    int MenuBarHeight() const;
    // Room the window takes outside its layout: the menu bar and the status bar.
    int FrameHeight() const;
    void done();
    void GetFile();
    void start();
    void FlushLog();
    // Gets the window ready to run `source`; false when its options cannot be read (said, and done).
    bool BeginRun(const Source& source);
    void HistoryUnavailable(const QString& reason);
    void LogHistoryNotice();
    void PopupMenu1_Change();
    Source SelectedSource() const;
    // The folder the Calendar shows for `source`: its remembered one, else this session's.
    QString CalendarFolder(const Source& source) const;

    // The sources as read from the file, one per entry of `sources`.
    QList<Source> _sourceList;
    Date FirstDate;
    Date LastDate;
    FolderItem folder;
    bool InProgress = false;
    Anchors* _anchors = nullptr;
    bool _closed = false;
    QString _pendingLog;
    QTimer _logFlush;
    // Runs the window's days through its DownloadRun, a span of consecutive days at a time.
    SourceFetch* _fetch = nullptr;
    // Days of the runs before the current one, and of all of them.
    HistoryRecorder* _history = nullptr;
    // Said once the line in progress is complete.
    QString _historyNotice;
    // The progress to show: day number, file name, bytes received and announced.
};
