#pragma once

#include "core/base/Date.h"
#include "core/base/FolderItem.h"
#include "core/download/DownloadRun.h"
#include "core/download/Source.h"
#include "core/settings/ProxySettings.h"

#include <QMainWindow>
#include <QStringList>
#include <QTimer>

class Anchors;
class Fetcher;
class ProgressLine;
class winCalendar;
class winPrefs;
class winSources;
class MenuBar1;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// The main window: the source, the two dates, Start/Cancel and the log of a download run.
struct FetchJob;

class winMain : public QMainWindow
{
    Q_OBJECT
public:
    explicit winMain(QWidget* parent = nullptr);
    ~winMain() override;

    // Size of the window's content, the area below the menu bar.
    static constexpr int LayoutWidth = 287;
    static constexpr int LayoutHeight = 441;

    // The sources as read from the file; row i of the source menu shows entry i.
    QList<Source> sources;
    // The web proxy of the next day fetched (the password in the clear in memory; it is stored
    // scrambled).
    ProxySettings proxy;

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
    ProxySettings CurrentProxySettings() const { return proxy; }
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
    QString HistoryPath() const { return _historyPath; }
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
    // Fetches the window's runs, and the calendar's missing days.
    Fetcher* fetcher = nullptr;

Q_SIGNALS:
    // A run began or ended.
    void RunningChanged(bool running);
    // Days were written to the history.
    void HistoryWritten();
    // The source menu shows another source; `folder` is where its files are.
    void SourceChanged(const Source& source, const QString& folder);

public Q_SLOTS:
    void PushButton1_Action();
    void DownloadRun_Finished();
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
    void ProxySaved(const ProxySettings& saved);
    QList<QWidget*> InputControls() const;
    int MenuBarHeight() const;
    // Room the window takes outside its layout: the menu bar and the status bar.
    int FrameHeight() const;
    void done();
    void GetFile();
    void start();
    void FlushLog();
    // Runs `job` into the log; refused when its source's options cannot be read (said, and done).
    void BeginRun(const FetchJob& job);
    void HistoryUnavailable(const QString& reason);
    void LogHistoryNotice();
    void PopupMenu1_Change();
    Source SelectedSource() const;
    // The folder the Calendar shows for `source`: its remembered one, else this session's.
    QString CalendarFolder(const Source& source) const;

    Date FirstDate;
    Date LastDate;
    FolderItem folder;
    bool InProgress = false;
    Anchors* _anchors = nullptr;
    bool _closed = false;
    QString _pendingLog;
    QTimer _logFlush;
    // Where the history is kept; empty when none is.
    QString _historyPath;
    // Said once the line in progress is complete.
    QString _historyNotice;
    // How the run's one job ended.
    DownloadRun::Outcome _outcome = DownloadRun::Outcome::AllDaysDone;
};
