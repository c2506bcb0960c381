/*
 * The main window's behaviour: it builds the parameter and log layout, fills both dates with
 * today, loads the settings and sources, and drives download runs through the Fetcher. Start, or
 * the Calendar's FetchDays, sets InProgress, disables the inputs, clears the log and hands one
 * FetchJob to BeginRun. The Fetcher's signals then feed the log and _outcome, and its Finished
 * reaches done(), which cancels, re-enables the inputs and flushes the log. Log text is buffered
 * in _pendingLog and written by FlushLog: at once when idle, or through the single-shot _logFlush
 * timer during a run. The Preferences, Sources and Calendar windows report back through
 * ProxySaved, SourcesEdited and FetchDays, and RunningChanged, HistoryWritten and SourceChanged
 * keep an open Calendar in step.
 */
#include "gui/winMain.h"

#include "core/base/Clock.h"
#include "core/base/Dialogs.h"
#include "core/base/TextUtils.h"
#include "core/download/Placeholders.h"
#include "core/fetch/Fetcher.h"
#include "core/history/History.h"
#include "core/settings/MainSettings.h"
#include "core/settings/SourcesFile.h"
#include "gui/Anchors.h"
#include "gui/Fonts.h"
#include "gui/MenuBar1.h"
#include "gui/MenuCommands.h"
#include "gui/MiscUtilities.h"
#include "gui/ProgressLine.h"
#include "gui/winCalendar.h"
#include "gui/winPrefs.h"
#include "gui/winSources.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTextCursor>

namespace {
// Read only by the constructor, so changing it affects only windows built afterwards.
bool g_keepHistory = true;
}

void winMain::KeepHistoryForTesting(bool keep)
{
    g_keepHistory = keep;
}

winMain::winMain(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("winMain"));
    setWindowTitle(QStringLiteral("Tessaly"));
    setWindowFlag(Qt::WindowMaximizeButtonHint, false);
    menuBar1 = new MenuBar1(this);
    setMenuBar(menuBar1);
    // Made before BuildLayout, which hands it to the progress line.
    fetcher = new Fetcher(this);
    fetcher->setObjectName(QStringLiteral("fetcher"));
    connect(fetcher, &Fetcher::Log, this, [this](const QString&, const QString& text) { LogEvent(text); });
    connect(fetcher, &Fetcher::SourceFinished, this,
            [this](const QString&, DownloadRun::Outcome outcome) { _outcome = outcome; });
    connect(fetcher, &Fetcher::Finished, this, &winMain::DownloadRun_Finished);
    _logFlush.setSingleShot(true);
    _logFlush.setInterval(LogFlushMilliseconds);
    connect(&_logFlush, &QTimer::timeout, this, &winMain::FlushLog);
    // With history off, _historyPath stays empty: RememberedFolder then returns empty and requests
    // carry no history path.
    if (g_keepHistory) {
        _historyPath = History::DefaultPath();
        connect(fetcher, &Fetcher::HistoryUnavailable, this, &winMain::HistoryUnavailable);
        connect(fetcher, &Fetcher::HistoryWritten, this, &winMain::HistoryWritten);
        // Between whole lines of the log, never inside one.
        connect(fetcher, &Fetcher::Line, this, &winMain::LogHistoryNotice);
    }
    connect(fetcher, &Fetcher::Notice, this,
            [this](const QString&, const QString& text) { LogEvent(text + EndOfLine()); });
    // Event_Open comes last because it fills the fields and menu that BuildLayout creates.
    BuildLayout();
    AddMenuHandlers();
    Event_Open();
}

winMain::~winMain()
{
    // Drops the commands that AddMenuHandlers registered under this window; their lambdas capture
    // this.
    MenuCommands::Unregister(this);
}

void winMain::BuildLayout()
{
    auto* content = new QWidget(this);
    content->setObjectName(QStringLiteral("content"));
    content->setMinimumSize(LayoutWidth, LayoutHeight);
    // The same upper bound that SetBounds clamps to.
    content->setMaximumSize(32000, 32000);
    setCentralWidget(content);
    content->resize(LayoutWidth, LayoutHeight);
    // Each control below is placed by a rectangle in the LayoutWidth x LayoutHeight design and the
    // edge flags given with it.
    _anchors = new Anchors(content, QSize(LayoutWidth, LayoutHeight));

    auto label = [](QWidget* parent, const char* name, const char* text) {
        auto* l = new QLabel(QString::fromUtf8(text), parent);
        l->setObjectName(QString::fromUtf8(name));
        l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        QPalette palette = l->palette();
        palette.setColor(QPalette::WindowText, Qt::black);
        l->setPalette(palette);
        return l;
    };
    auto dateField = [](QWidget* parent, const char* name, const char* accessibleName) {
        auto* f = new QLineEdit(parent);
        f->setObjectName(QString::fromUtf8(name));
        // Said by screen readers; without it each field would be announced by its group's title.
        f->setAccessibleName(QString::fromUtf8(accessibleName));
        f->setFont(Fonts::System());
        f->setAlignment(Qt::AlignLeft);
        return f;
    };
    using A = Anchors;

    GroupBox1 = new QGroupBox(QStringLiteral("Parameters"), content);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox1->setFont(Fonts::System());
    _anchors->Add(GroupBox1, QRect(20, 14, 246, 193), A::Left | A::Top | A::Right);

    StaticText3 = label(GroupBox1, "StaticText3", "Source:");
    _anchors->Add(StaticText3, QRect(30, 34, 100, 20), A::None);
    PopupMenu1 = new QComboBox(GroupBox1);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    PopupMenu1->setAccessibleName(QStringLiteral("Source"));
    StaticText3->setBuddy(PopupMenu1);
    _anchors->Add(PopupMenu1, QRect(30, 57, 224, 20), A::Left | A::Top | A::Right);
    StaticText1 = label(GroupBox1, "StaticText1", "First Date (MM DD YYYY):");
    _anchors->Add(StaticText1, QRect(30, 89, 200, 22), A::None);
    EditField1 = dateField(GroupBox1, "EditField1", "First date, month");
    _anchors->Add(EditField1, QRect(30, 112, 30, 22), A::None);
    EditField2 = dateField(GroupBox1, "EditField2", "First date, day");
    _anchors->Add(EditField2, QRect(65, 112, 30, 22), A::None);
    EditField3 = dateField(GroupBox1, "EditField3", "First date, year");
    _anchors->Add(EditField3, QRect(100, 112, 60, 22), A::None);
    StaticText2 = label(GroupBox1, "StaticText2", "Last Date (MM DD YYYY):");
    _anchors->Add(StaticText2, QRect(30, 151, 200, 22), A::None);
    EditField4 = dateField(GroupBox1, "EditField4", "Last date, month");
    _anchors->Add(EditField4, QRect(30, 174, 30, 22), A::None);
    EditField5 = dateField(GroupBox1, "EditField5", "Last date, day");
    _anchors->Add(EditField5, QRect(65, 174, 30, 22), A::None);
    EditField6 = dateField(GroupBox1, "EditField6", "Last date, year");
    _anchors->Add(EditField6, QRect(100, 174, 60, 22), A::None);
    PushButton1 = new QPushButton(QStringLiteral("Start"), GroupBox1);
    PushButton1->setObjectName(QStringLiteral("PushButton1"));
    PushButton1->setDefault(true);
    _anchors->Add(PushButton1, QRect(185, 174, 69, 20), A::Top | A::Right);

    GroupBox2 = new QGroupBox(QStringLiteral("Status"), content);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    GroupBox2->setFont(Fonts::System());
    // The only group anchored on all four edges, together with the log inside it.
    _anchors->Add(GroupBox2, QRect(20, 219, 246, 202), A::Left | A::Top | A::Right | A::Bottom);
    EditField7 = new QPlainTextEdit(GroupBox2);
    EditField7->setObjectName(QStringLiteral("EditField7"));
    EditField7->setAccessibleName(QStringLiteral("Log"));
    EditField7->setReadOnly(true);
    EditField7->setFont(Fonts::SmallSystem());
    EditField7->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Without this, Tab would stay in the log instead of leaving it.
    EditField7->setTabChangesFocus(true);
    EditField7->setUndoRedoEnabled(false);
    // Rectangles are in content coordinates, not relative to the parent group box: the log at (31,
    // 249) lies 11 and 30 pixels inside GroupBox2 at (20, 219), and relative to the box it would
    // overrun its width of 246.
    _anchors->Add(EditField7, QRect(31, 249, 223, 160), A::Left | A::Top | A::Right | A::Bottom);

    // Tab order inside the parameters: the first date, the last date, Start, then the source.
    QWidget::setTabOrder(EditField1, EditField2);
    QWidget::setTabOrder(EditField2, EditField3);
    QWidget::setTabOrder(EditField3, EditField4);
    QWidget::setTabOrder(EditField4, EditField5);
    QWidget::setTabOrder(EditField5, EditField6);
    QWidget::setTabOrder(EditField6, PushButton1);
    QWidget::setTabOrder(PushButton1, PopupMenu1);
    QWidget::setTabOrder(PopupMenu1, EditField7);

    for (QLineEdit* field : {EditField1, EditField2, EditField3, EditField4, EditField5, EditField6}) {
        MiscUtilities::RegisterEditField(field);
        // Return in a date field presses the default button, as in a dialog.
        connect(field, &QLineEdit::returnPressed, PushButton1, &QPushButton::click);
    }
    MiscUtilities::RegisterEditField(EditField7);
    connect(PushButton1, &QPushButton::clicked, this, &winMain::PushButton1_Action);
    // Also fires while LoadSources clears and refills the menu, so an open Calendar gets
    // SourceChanged then too.
    connect(PopupMenu1, &QComboBox::currentIndexChanged, this, &winMain::PopupMenu1_Change);

    // Below the layout, so that the log keeps its place and size.
    labProgress = new ProgressLine(this);
    labProgress->Follow(fetcher);
    labProgress->setObjectName(QStringLiteral("labProgress"));
    labProgress->setAccessibleName(QStringLiteral("Progress"));
    statusBar()->setSizeGripEnabled(false);
    statusBar()->addWidget(labProgress, 1);
    // Fixing the minimum keeps FrameHeight, which reads it, the same however the bar's contents
    // change.
    statusBar()->setMinimumHeight(statusBar()->sizeHint().height());

    setMinimumSize(minimumSizeHint());
    resize(sizeHint());
}

void winMain::AddMenuHandlers()
{
    MenuCommands::Register(this, QStringLiteral("FilePreferences"), [this] { return FilePreferences_Action(); });
    MenuCommands::Register(this, QStringLiteral("FileSources"), [this] { return FileSources_Action(); });
    MenuCommands::Register(this, QStringLiteral("FileCalendar"), [this] { return FileCalendar_Action(); });
    MenuCommands::Register(this, QStringLiteral("FileOpenFolder"), [this] {
        // The folder chosen this session wins; otherwise the selected source's remembered folder
        // is opened.
        return MiscUtilities::OpenFolder(folder.IsValid() ? folder.Path() : RememberedFolder(SelectedSource()));
    });
}

void winMain::Event_Open()
{
    // One reading of the clock for all six fields, so both dates start as the same day.
    const Date now = Clock::Now();
    // Settings first, so the window has its stored bounds and proxy before the sources are loaded.
    ReadPrefs();
    for (QLineEdit* field : {EditField1, EditField4}) {
        field->setText(QString::number(now.Month()));
    }
    for (QLineEdit* field : {EditField2, EditField5}) {
        field->setText(QString::number(now.Day()));
    }
    for (QLineEdit* field : {EditField3, EditField6}) {
        field->setText(QString::number(now.Year()));
    }
    // start parses the fields again, so these only matter until the first run.
    FirstDate = now;
    LastDate = now;
    LoadSources();
}

void winMain::Event_Close()
{
    WritePrefs();
}

void winMain::closeEvent(QCloseEvent* event)
{
    // The guard makes a second close event neither stop a run again nor write the settings twice.
    if (!_closed) {
        _closed = true;
        // A run still going is stopped first, so no half-fetched file stays behind.
        if (InProgress) {
            done();
        }
        Event_Close();
    }
    event->accept();
}

int winMain::Left() const
{
    return geometry().x();
}

int winMain::Top() const
{
    return geometry().y();
}

int winMain::MenuBarHeight() const
{
    // A menu bar shown outside the window (a desktop's global menu) takes no room in it.
    return menuBar1->isNativeMenuBar() ? 0 : menuBar1->sizeHint().height();
}

// Derived from the window's geometry rather than the content widget's, so the size is right
// as soon as it is set, before the window has been shown and laid out.
int winMain::Width() const
{
    return geometry().width();
}

int winMain::FrameHeight() const
{
    // For example, a 22-pixel menu bar and a 20-pixel status bar give 42, so a geometry height of
    // 483 yields Height() 441.
    return MenuBarHeight() + statusBar()->minimumHeight();
}

int winMain::Height() const
{
    return geometry().height() - FrameHeight();
}

void winMain::SetBounds(int left, int top, int width, int height)
{
    // A width of 200 becomes 287 and a height of 0 becomes 441; FrameHeight is added back so that
    // Height() returns the clamped value.
    width = qBound(LayoutWidth, width, 32000);
    height = qBound(LayoutHeight, height, 32000);
    setGeometry(left, top, width, height + FrameHeight());
}

QRect winMain::WindowRectForTesting(const QWidget* control) const
{
    return _anchors->WindowRect(control);
}

void winMain::LogEvent(const QString& text)
{
    _pendingLog += text;
    // During a run the texts come far faster than a display can show them: they are gathered
    // and shown together, at most once per frame, and all of them when the run ends.
    if (!InProgress) {
        FlushLog();
    } else if (!_logFlush.isActive()) {
        // The timer is started, not restarted, so a steady stream of texts cannot keep pushing the
        // flush back.
        _logFlush.start();
    }
}

void winMain::FlushLog()
{
    // Stopped because done() also calls this directly; a timeout still pending would then find
    // nothing to write.
    _logFlush.stop();
    if (_pendingLog.isEmpty()) {
        return;
    }
    // Appending through a cursor at the end costs the same however long the log is.
    QTextCursor cursor(EditField7->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(_pendingLog);
    _pendingLog.clear();
    QScrollBar* bar = EditField7->verticalScrollBar();
    // Keeps the newest lines in view after each flush.
    bar->setValue(bar->maximum());
}

QList<QWidget*> winMain::InputControls() const
{
    // Start/Cancel and the log are left out, so the button stays usable as Cancel during a run.
    return {EditField1, EditField2,  EditField3,  EditField4,  EditField5,
            EditField6, StaticText1, StaticText2, StaticText3, PopupMenu1};
}

void winMain::EnableGUI()
{
    PushButton1->setText(QStringLiteral("Start"));
    for (QWidget* control : InputControls()) {
        control->setEnabled(true);
    }
}

void winMain::DisableGUI()
{
    // Only the label changes; PushButton1_Action chooses by InProgress, not by this text.
    PushButton1->setText(QStringLiteral("Cancel"));
    for (QWidget* control : InputControls()) {
        control->setEnabled(false);
    }
}

void winMain::ReadPrefs()
{
    MainWindowSettings settings;
    settings.width = Width();
    // Prefilled with the current size; left and top keep the defaults of MainWindowSettings.
    settings.height = Height();
    // A file that cannot be read must not stop the program at every start, nor be lost.
    QString notice;
    ReadMainSettings(settings, UserFiles::Unreadable::SetAside, &notice);
    SetBounds(settings.left, settings.top, settings.width, settings.height);
    proxy = settings.proxy;
    if (!notice.isEmpty()) {
        // Shown after the bounds are applied, so the message does not delay the window's
        // placement.
        Dialogs::MsgBox(notice);
    }
}

void winMain::WritePrefs()
{
    MainWindowSettings settings;
    settings.left = Left();
    settings.top = Top();
    settings.width = Width();
    settings.height = Height();
    settings.proxy = proxy;
    WriteMainSettings(settings);
}

QString winMain::GetMStr(int month) const
{
    // Forwards to the free function of the same name.
    return ::GetMStr(month);
}

void winMain::LoadSources()
{
    QStringList loaded;
    QString notice;
    // The notice is shown whether or not the read succeeded; on failure the menu and sources stay
    // as they were.
    const bool read = LoadSourcesFile(loaded, UserFiles::Unreadable::SetAside, &notice);
    if (!notice.isEmpty()) {
        Dialogs::MsgBox(notice);
    }
    if (!read) {
        return;
    }
    sources = SourcesFromLines(loaded);
    // Clearing and adding items fire currentIndexChanged, which runs PopupMenu1_Change.
    PopupMenu1->clear();
    for (const Source& source : std::as_const(sources)) {
        PopupMenu1->addItem(source.name);
    }
    if (PopupMenu1->count() > 0) {
        // The first source is selected whenever any exists.
        PopupMenu1->setCurrentIndex(0);
    }
}

void winMain::SaveSources()
{
    SaveSourcesFile(LinesFromSources(sources));
}

void winMain::PushButton1_Action()
{
    if (InProgress) {
        done();
    } else {
        start();
    }
}

void winMain::start()
{
    // Only checks that sources exist; GetFile checks that a row is actually selected.
    if (sources.isEmpty()) {
        Dialogs::MsgBox(QStringLiteral("No source selected"));
        return;
    }
    // InProgress is set before any check below, so each early exit through done() restores the
    // inputs.
    InProgress = true;
    DisableGUI();
    _pendingLog.clear();
    EditField7->clear();

    const QString slash = QStringLiteral("/");
    // The three fields are joined with slashes as month/day/year for ParseDate.
    const QString first = EditField1->text() + slash + EditField2->text() + slash + EditField3->text();
    const QString last = EditField4->text() + slash + EditField5->text() + slash + EditField6->text();
    if (!ParseDate(first, FirstDate)) {
        Dialogs::MsgBox(QStringLiteral("Invalid Frist Date"));
        done();
        return;
    }
    if (!ParseDate(last, LastDate)) {
        Dialogs::MsgBox(QStringLiteral("Invalid Last Date"));
        done();
        return;
    }
    // Both dates are set to midnight, whatever time ParseDate left in them.
    for (Date* date : {&FirstDate, &LastDate}) {
        date->SetHour(0);
        date->SetMinute(0);
        date->SetSecond(0);
    }

    // The folder this source's files went to last comes first, then the one of this session.
    const QString remembered = RememberedFolder(SelectedSource());
    // When no folder is remembered, the chooser starts from the folder picked earlier this
    // session.
    folder = Dialogs::SelectFolder(QStringLiteral("Select"), remembered.isEmpty() ? folder : FolderItem(remembered));
    // The user may have pressed Cancel (or closed the window) while the chooser was open.
    if (folder.IsValid() && InProgress) {
        GetFile();
    } else {
        done();
    }
}

void winMain::GetFile()
{
    const int row = PopupMenu1->currentIndex();
    if (row < 0 || row >= sources.size()) {
        Dialogs::MsgBox(QStringLiteral("No source selected"));
        done();
        return;
    }
    // The empty day list means the job covers the span from FirstDate to LastDate.
    BeginRun(FetchJob{sources.at(row), folder.Path(), FirstDate, LastDate, {}});
}

void winMain::BeginRun(const FetchJob& job)
{
    if (!job.source.OptionsOk()) {
        Dialogs::MsgBox(QStringLiteral("The options of the source \"%1\" cannot be read: %2. Correct them with "
                                       "File > Sources..., Options...")
                            .arg(job.source.name, job.source.OptionsProblem()));
        done();
        return;
    }
    // Emitted only after the options check, so a refused job never announces a run.
    Q_EMIT RunningChanged(true);
    FetchRequest request;
    request.jobs = {job};
    // The lambda reads proxy each time it is called, not when the run starts, so a proxy saved
    // mid-run reaches later calls.
    request.settings.proxy = [this](const QString&) { return proxy; };
    request.historyPath = _historyPath;
    // Reset for each run, so a run that never reports SourceFinished counts as AllDaysDone.
    _outcome = DownloadRun::Outcome::AllDaysDone;
    fetcher->Start(request);
}

void winMain::FetchDays(const Source& source, const QList<QDate>& days, const QString& folderPath)
{
    // Refused without a message: while a run goes on, with no days, or with no folder.
    if (InProgress || days.isEmpty() || folderPath.isEmpty()) {
        return;
    }
    InProgress = true;
    DisableGUI();
    _pendingLog.clear();
    EditField7->clear();
    // Kept as this session's folder, so Open Folder and CalendarFolder use it afterwards.
    folder = FolderItem(folderPath);
    // Empty dates; the job is defined by its list of days instead.
    BeginRun(FetchJob{source, folderPath, Date(), Date(), days});
}

void winMain::DownloadRun_Finished()
{
    // Only the missing-file-name outcome gets a message; done() runs for every outcome.
    if (_outcome == DownloadRun::Outcome::NoFileName) {
        Dialogs::MsgBox(QStringLiteral("Error extracting file name from URL"));
    }
    done();
}

void winMain::done()
{
    // Cancelling a run that is still going ends its open day's line and lands back here.
    const bool wasRunning = InProgress;
    // Cancel is called even when no run is active, as when done() follows a failed date check.
    fetcher->Cancel();
    EnableGUI();
    InProgress = false;
    // A history notice held back during the run is logged now that its lines are complete.
    LogHistoryNotice();
    FlushLog();
    labProgress->Reset();
    if (wasRunning) {
        // Only a running window announces the end, so done() after a refused or idle start emits
        // nothing.
        Q_EMIT RunningChanged(false);
    }
}

QString winMain::RememberedFolder(const Source& source) const
{
    // An empty path means history is off for this window.
    if (_historyPath.isEmpty()) {
        return QString();
    }
    History history;
    // A read-only history is opened for each call; an empty result means no folder is known.
    history.Open(_historyPath, History::Mode::ReadOnly);
    return history.RememberedFolder(source.name);
}

void winMain::HistoryUnavailable(const QString& reason)
{
    // Held until the current line is complete: logged at once when idle, otherwise on the next
    // Line signal or in done().
    _historyNotice = QStringLiteral("History is not kept: ") + reason + EndOfLine();
    if (!InProgress) {
        LogHistoryNotice();
    }
}

void winMain::LogHistoryNotice()
{
    if (!_historyNotice.isEmpty()) {
        LogEvent(_historyNotice);
        _historyNotice.clear();
    }
}

Source winMain::SelectedSource() const
{
    const int row = PopupMenu1->currentIndex();
    // An out-of-range row, such as -1 on an empty menu, gives a default Source.
    return row >= 0 && row < sources.size() ? sources.at(row) : Source();
}

QString winMain::CalendarFolder(const Source& source) const
{
    const QString remembered = RememberedFolder(source);
    // The remembered folder first, then this session's valid folder, otherwise the empty
    // remembered string.
    return remembered.isEmpty() && folder.IsValid() ? folder.Path() : remembered;
}

winCalendar* winMain::ShowCalendar()
{
    const Source source = SelectedSource();
    winCalendar* calendar = winCalendar::ShowInstance(source, CalendarFolder(source), this);
    calendar->SetRunning(InProgress);
    // ShowInstance may return the window already open, so each connection is made unique rather
    // than repeated on every call.
    connect(calendar, &winCalendar::FetchRequested, this, &winMain::FetchDays, Qt::UniqueConnection);
    connect(this, &winMain::RunningChanged, calendar, &winCalendar::SetRunning, Qt::UniqueConnection);
    connect(this, &winMain::HistoryWritten, calendar, &winCalendar::Refresh, Qt::UniqueConnection);
    connect(this, &winMain::SourceChanged, calendar, &winCalendar::SetSource, Qt::UniqueConnection);
    return calendar;
}

void winMain::PopupMenu1_Change()
{
    // An open calendar follows the source menu, without taking the focus from this window.
    const Source source = SelectedSource();
    Q_EMIT SourceChanged(source, CalendarFolder(source));
}

bool winMain::FileCalendar_Action()
{
    ShowCalendar();
    // The true result is what the menu command's lambda returns.
    return true;
}

winPrefs* winMain::ShowPreferences()
{
    winPrefs* window = winPrefs::ShowInstance(proxy, this);
    // Unique for the same reason as the Calendar's connections: the window may be the one already
    // open.
    connect(window, &winPrefs::Saved, this, &winMain::ProxySaved, Qt::UniqueConnection);
    return window;
}

void winMain::ProxySaved(const ProxySettings& saved)
{
    proxy = saved;
    // Written at once, so the new proxy survives even if the program does not close normally.
    WritePrefs();
}

winSources* winMain::NewSourcesWindow()
{
    auto* window = new winSources(sources, this);
    window->proxy = proxy;
    connect(window, &winSources::Confirmed, this, &winMain::SourcesEdited);
    return window;
}

void winMain::SourcesEdited(const QList<Source>& edited)
{
    // Saved, then read back, so the menu shows the file as it now reads; the reload also selects
    // the first source again.
    sources = edited;
    SaveSources();
    LoadSources();
}

bool winMain::FilePreferences_Action()
{
    ShowPreferences();
    return true;
}

bool winMain::FileSources_Action()
{
    winSources* window = NewSourcesWindow();
    // The window deletes itself once exec returns with it closed.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->exec();
    return true;
}
