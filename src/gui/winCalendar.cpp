/*
 * Runs the calendar window, a grid of 6 weeks by 7 days that starts on the Monday of the week
 * holding the month's 1st. Each cell is filled from a CalendarData object with one state per day.
 * Buttons, keys and mouse events, which an event filter on the table and its viewport catches,
 * lead to MoveTo, ShowMonth or SelectSpan. These set _month, _gridStart, _anchor and _current and
 * then call Fill, which rewrites every cell and ends in UpdateSummary. A directory watcher feeds a
 * single-shot settle timer, and a repeating poll compares the history stamp; both end in Refresh,
 * which reloads the data and fills the grid again. Fetch missing only emits FetchRequested, and
 * SetRunning tells the window when a run starts and ends.
 */
#include "gui/winCalendar.h"

#include "gui/CalendarCells.h"
#include "gui/SingleWindow.h"

#include "core/base/Clock.h"
#include "core/base/Dialogs.h"

#include <QFileSystemWatcher>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QUrl>
#include <QVBoxLayout>

using DayStates::State;

namespace {

// Six weeks hold any month. The longest case, 31 days starting on a Sunday, puts the 1st in cell 6
// and the 31st in cell 36, inside the 42 cells.
constexpr int kWeeks = 6;
constexpr int kCells = kWeeks * 7;

// Uppercases only the first character and keeps the rest as written; empty text comes back
// unchanged.
QString Capitalised(const QString& text)
{
    return text.isEmpty() ? text : text.left(1).toUpper() + text.mid(1);
}

// A fixed locale for every date and day name the window shows, so month names and date formats
// never follow the system locale.
QLocale English()
{
    return QLocale(QLocale::English, QLocale::UnitedKingdom);
}

} // namespace

// Returns the single window, making it on first use with the given source, folder and parent.
winCalendar* winCalendar::ShowInstance(const Source& source, const QString& folder, QWidget* parent)
{
    return SingleWindow<winCalendar>::Show([&] { return new winCalendar(source, folder, parent); },
                                           [&](winCalendar* window, bool made) {
                                               // When an existing window is reused (made is false),
                                               // it is switched to the new source and folder. A
                                               // window made on this call already got them from its
                                               // constructor.
                                               if (!made) {
                                                   window->SetSource(source, folder);
                                               }
                                           });
}

winCalendar* winCalendar::Instance()
{
    return SingleWindow<winCalendar>::Instance();
}

// _data is built in the initialiser, before the body runs, because WatchFolder, HistoryStamp and
// ShowOpeningMonth below all read it.
winCalendar::winCalendar(const Source& source, const QString& folder, QWidget* parent)
    : QWidget(parent, Qt::Window), _data(std::make_unique<CalendarData>(source, folder))
{
    setObjectName(QStringLiteral("winCalendar"));
    // Closing destroys the window, so the destructor, and with it RememberMonth, runs on every
    // close.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Calendar"));
    // The layout must exist before ShowOpeningMonth, since Fill writes into the labels and the
    // model that BuildLayout makes.
    BuildLayout();
    _folderWatch = new QFileSystemWatcher(this);
    _folderSettle.setSingleShot(true);
    // A quarter of FollowMilliseconds, 100 ms. Each directory event restarts the timer, so a burst
    // of writes gives one Refresh 100 ms after the last change.
    _folderSettle.setInterval(FollowMilliseconds / 4);
    connect(_folderWatch, &QFileSystemWatcher::directoryChanged, this, [this] { _folderSettle.start(); });
    connect(&_folderSettle, &QTimer::timeout, this, &winCalendar::Refresh);
    // A runner writes to the history from another process: its file and log are looked at often,
    // which costs two stat calls, and read again only when they have changed.
    _historyPoll.setInterval(FollowMilliseconds);
    connect(&_historyPoll, &QTimer::timeout, this, &winCalendar::PollHistory);
    // The stamp is taken before polling starts, so the first tick does not refresh for nothing.
    _historyStamp = _data->HistoryStamp();
    _historyPoll.start();
    WatchFolder();
    ShowOpeningMonth();
}

winCalendar::~winCalendar()
{
    // Records the month on view for the source shown, so the next opening of the window for that
    // source can return to it.
    _data->RememberMonth(_month);
}

// When the opening day falls in this month, today gets the focus instead. For example, with today
// 15 March and opening day 2 March, 15 March is focused; with opening day 20 January, 20 January
// is. Anchor and current are set equal, which gives a one-day span.
void winCalendar::ShowOpeningMonth()
{
    const QDate today = Clock::CurrentDateTime().date();
    const QDate opening = _data->OpeningDay(today);
    const bool thisMonth = opening.year() == today.year() && opening.month() == today.month();
    _anchor = _current = thisMonth ? today : opening;
    ShowMonth(_current);
}

// At most one path is watched. The function returns early when that path is already the folder;
// otherwise it drops every watched path and adds the folder. addPath fails for a folder that does
// not exist yet and leaves the list empty, which PollHistory checks for later.
void winCalendar::WatchFolder()
{
    const QStringList watched = _folderWatch->directories();
    if (!watched.isEmpty() && watched.constFirst() == _data->Folder()) {
        return;
    }
    if (!watched.isEmpty()) {
        _folderWatch->removePaths(watched);
    }
    if (!_data->Folder().isEmpty()) {
        _folderWatch->addPath(_data->Folder());
    }
}

// A changed stamp wins. Only when the history is unchanged does the poll retry watching a folder
// that could not be watched before. It refreshes once that watch succeeds, so files already
// written there show.
void winCalendar::PollHistory()
{
    const QString stamp = _data->HistoryStamp();
    if (stamp != _historyStamp) {
        _historyStamp = stamp;
        Refresh();
    } else if (_folderWatch->directories().isEmpty() && !_data->Folder().isEmpty()) {
        // The folder may have been made since (by a run into it).
        WatchFolder();
        if (!_folderWatch->directories().isEmpty()) {
            Refresh();
        }
    }
}

// Builds the widgets top to bottom: source and folder rows, month bar, focused-day line, day grid,
// colour legend, span summary and the button row. It ends by wiring the buttons and giving the
// grid the focus.
void winCalendar::BuildLayout()
{
    auto* top = new QVBoxLayout(this);

    auto* where = new QGridLayout;
    auto* sourceCaption = new QLabel(QStringLiteral("Source:"), this);
    labSource = new QLabel(this);
    labSource->setObjectName(QStringLiteral("labSource"));
    labSource->setAccessibleName(QStringLiteral("Source"));
    auto* folderCaption = new QLabel(QStringLiteral("Folder:"), this);
    labFolder = new QLabel(this);
    labFolder->setObjectName(QStringLiteral("labFolder"));
    labFolder->setAccessibleName(QStringLiteral("Folder"));
    labFolder->setTextInteractionFlags(Qt::TextSelectableByMouse);
    labFolder->setWordWrap(true);
    cmdFolder = new QPushButton(QStringLiteral("Folder..."), this);
    cmdFolder->setObjectName(QStringLiteral("cmdFolder"));
    cmdFolder->setAccessibleName(QStringLiteral("Choose the folder"));
    where->addWidget(sourceCaption, 0, 0);
    where->addWidget(labSource, 0, 1, 1, 2);
    where->addWidget(folderCaption, 1, 0);
    where->addWidget(labFolder, 1, 1);
    where->addWidget(cmdFolder, 1, 2);
    where->setColumnStretch(1, 1);
    top->addLayout(where);

    auto* months = new QHBoxLayout;
    cmdPrevious = new QPushButton(QStringLiteral("<"), this);
    cmdPrevious->setObjectName(QStringLiteral("cmdPrevious"));
    cmdPrevious->setAccessibleName(QStringLiteral("Previous month"));
    cmdPrevious->setToolTip(QStringLiteral("Previous month (Page Up)"));
    labMonth = new QLabel(this);
    labMonth->setObjectName(QStringLiteral("labMonth"));
    labMonth->setAccessibleName(QStringLiteral("Month"));
    labMonth->setAlignment(Qt::AlignCenter);
    QFont bold = labMonth->font();
    bold.setBold(true);
    labMonth->setFont(bold);
    cmdNext = new QPushButton(QStringLiteral(">"), this);
    cmdNext->setObjectName(QStringLiteral("cmdNext"));
    cmdNext->setAccessibleName(QStringLiteral("Next month"));
    cmdNext->setToolTip(QStringLiteral("Next month (Page Down)"));
    // Tab focus only: a click on these buttons does not take the keyboard focus from the grid, so
    // the arrow keys keep working after turning the month.
    for (QPushButton* b : {cmdPrevious, cmdNext}) {
        b->setFocusPolicy(Qt::TabFocus);
        b->setFixedWidth(36);
    }
    months->addWidget(cmdPrevious);
    months->addWidget(labMonth, 1);
    months->addWidget(cmdNext);
    top->addLayout(months);
    labDay = new QLabel(this);
    labDay->setObjectName(QStringLiteral("labDay"));
    labDay->setAccessibleName(QStringLiteral("Day"));
    labDay->setAlignment(Qt::AlignCenter);
    labDay->setWordWrap(true);
    top->addWidget(labDay);

    // The model has kWeeks rows by 7 columns. Its items are made once here, and Fill only rewrites
    // them.
    _model = new QStandardItemModel(kWeeks, 7, this);
    for (int column = 0; column < 7; ++column) {
        // Day name 1 is Monday, which matches the grid's Monday start set in ShowMonth.
        _model->setHorizontalHeaderItem(column, new QStandardItem(English().dayName(column + 1, QLocale::ShortFormat)));
    }
    // Cell i sits at row i / 7, column i % 7. For example, i = 9 gives row 1, column 2; Fill and
    // DayAt use the same mapping.
    for (int i = 0; i < kCells; ++i) {
        auto* item = new QStandardItem;
        item->setEditable(false);
        item->setTextAlignment(Qt::AlignCenter);
        _model->setItem(i / 7, i % 7, item);
    }
    Days = new QTableView(this);
    Days->setObjectName(QStringLiteral("Days"));
    Days->setModel(_model);
    Days->setItemDelegate(new DayDelegate(Days));
    // The window picks the span itself, so that it runs from day to day (not as a rectangle of
    // the grid) and may reach into other months.
    Days->setSelectionMode(QAbstractItemView::NoSelection);
    Days->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Days->verticalHeader()->hide();
    Days->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    Days->verticalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // Each column is at least 44 px wide and each row 30 px tall, plus the header's height.
    Days->setMinimumSize(7 * 44, kWeeks * 30 + Days->horizontalHeader()->sizeHint().height());
    // With key navigation off, Tab leaves the grid and follows the tab order set below.
    Days->setTabKeyNavigation(false);
    // Key presses arrive at the table, while mouse events arrive at its viewport, so both get the
    // filter.
    Days->installEventFilter(this);
    Days->viewport()->installEventFilter(this);
    top->addWidget(Days, 1);

    auto* legend = new QGridLayout;
    const QList<State> states{State::Fetched, State::InFolder,     State::Failed,
                              State::Removed, State::NotPublished, State::NeverTried};
    // The legend has two entries per row: the swatch in column (i % 2) * 2 and its words beside
    // it. For example, i = 3 goes to row 1, columns 2 and 3, and six states fill rows 0 to 2.
    for (int i = 0; i < states.size(); ++i) {
        auto* swatch = new QLabel(this);
        swatch->setFixedSize(16, 16);
        swatch->setStyleSheet(
            QStringLiteral("background: %1; border: 1px solid #808080;").arg(StateColor(states.at(i)).name()));
        swatch->setAccessibleName(QStringLiteral("Colour of the days %1").arg(DayStates::Name(states.at(i))));
        auto* words = new QLabel(Capitalised(DayStates::Name(states.at(i))), this);
        words->setObjectName(QStringLiteral("legend%1").arg(i));
        legend->addWidget(swatch, i / 2, (i % 2) * 2);
        legend->addWidget(words, i / 2, (i % 2) * 2 + 1);
    }
    auto* selectedSwatch = new SelectionSwatch(this);
    selectedSwatch->setObjectName(QStringLiteral("legendSelectedMark"));
    selectedSwatch->setAccessibleName(QStringLiteral("Mark of the selected days"));
    auto* selectedWords = new QLabel(QStringLiteral("Selected (framed, in the colour of its state)"), this);
    selectedWords->setObjectName(QStringLiteral("legend%1").arg(states.size()));
    // The selection mark goes on the row after the states, 6 / 2 = row 3, and its words span
    // columns 1 to 3.
    legend->addWidget(selectedSwatch, int(states.size()) / 2, 0);
    legend->addWidget(selectedWords, int(states.size()) / 2, 1, 1, 3);
    legend->setColumnStretch(1, 1);
    legend->setColumnStretch(3, 1);
    top->addLayout(legend);

    labSummary = new QLabel(this);
    labSummary->setObjectName(QStringLiteral("labSummary"));
    labSummary->setAccessibleName(QStringLiteral("Selected days"));
    labSummary->setWordWrap(true);
    top->addWidget(labSummary);

    auto* buttons = new QHBoxLayout;
    cmdFetch = new QPushButton(QStringLiteral("Fetch missing"), this);
    cmdFetch->setObjectName(QStringLiteral("cmdFetch"));
    cmdFetch->setAccessibleName(QStringLiteral("Fetch missing"));
    cmdClose = new QPushButton(QStringLiteral("Close"), this);
    cmdClose->setObjectName(QStringLiteral("cmdClose"));
    cmdShowInFolder = new QPushButton(QStringLiteral("Show in Folder"), this);
    cmdShowInFolder->setObjectName(QStringLiteral("cmdShowInFolder"));
    cmdShowInFolder->setAccessibleName(QStringLiteral("Show the day's file in its folder"));
    buttons->addWidget(cmdShowInFolder);
    buttons->addStretch(1);
    buttons->addWidget(cmdFetch);
    buttons->addWidget(cmdClose);
    top->addLayout(buttons);

    connect(cmdFolder, &QPushButton::clicked, this, &winCalendar::cmdFolder_Action);
    // _month is always a 1st, so addMonths never has to clamp a day here.
    connect(cmdPrevious, &QPushButton::clicked, this, [this] { ShowMonth(_month.addMonths(-1)); });
    connect(cmdNext, &QPushButton::clicked, this, [this] { ShowMonth(_month.addMonths(1)); });
    connect(cmdFetch, &QPushButton::clicked, this, &winCalendar::cmdFetch_Action);
    connect(cmdShowInFolder, &QPushButton::clicked, this, &winCalendar::cmdShowInFolder_Action);
    connect(cmdClose, &QPushButton::clicked, this, &QWidget::close);
    // Chains the focus from the grid through the lower buttons to the folder button.
    setTabOrder(Days, cmdShowInFolder);
    setTabOrder(cmdShowInFolder, cmdFetch);
    setTabOrder(cmdFetch, cmdClose);
    setTabOrder(cmdClose, cmdFolder);
    Days->setFocus();
}

// With the same source name, only the folder changes, so the month and the span stay and the grid
// is just filled again. With another source, the old data remembers its month before _data is
// replaced, and then the new source's opening month is shown.
void winCalendar::SetSource(const Source& source, const QString& folder)
{
    const bool otherSource = source.name != _data->GetSource().name;
    if (otherSource) {
        _data->RememberMonth(_month);
    }
    _data = std::make_unique<CalendarData>(source, folder);
    _historyStamp = _data->HistoryStamp();
    WatchFolder();
    if (otherSource) {
        ShowOpeningMonth();
    } else {
        Fill();
    }
}

// Stopping the settle timer keeps a pending directory event from causing a second reload. Saving
// the new stamp keeps the next poll from reloading again.
void winCalendar::Refresh()
{
    _folderSettle.stop();
    WatchFolder();
    _data->Reload();
    _historyStamp = _data->HistoryStamp();
    Fill();
}

// Only a change from running to not running counts as the end of a run. Any other call just
// updates the summary and the Fetch button.
void winCalendar::SetRunning(bool running)
{
    const bool ended = _running && !running;
    _running = running;
    if (ended) {
        // What the run did to the folder shows at once.
        Refresh();
    } else {
        UpdateSummary();
    }
}

QString winCalendar::FolderShown() const
{
    return _data->Folder();
}

// Moves the grid to the Monday on or before the 1st. For March 2024, the 1st is a Friday
// (dayOfWeek 5), so the grid starts 4 days earlier, on Monday 26 February. The span is not
// touched.
void winCalendar::ShowMonth(const QDate& anyDayOfMonth)
{
    _month = QDate(anyDayOfMonth.year(), anyDayOfMonth.month(), 1);
    _gridStart = _month.addDays(1 - _month.dayOfWeek());
    Fill();
}

// Rewrites the labels and all 42 cells. States is asked for the days from _gridStart to the last
// cell and is read by cell index, so it relies on one entry per day, in order.
void winCalendar::Fill()
{
    labSource->setText(_data->GetSource().name);
    labFolder->setText(_data->Folder().isEmpty() ? QStringLiteral("none chosen yet") : _data->Folder());
    labMonth->setText(English().toString(_month, QStringLiteral("MMMM yyyy")));
    Days->setAccessibleName(QStringLiteral("Days of %1").arg(labMonth->text()));
    const QDateTime now = Clock::CurrentDateTime();
    const QList<DayStates::DayState> states = _data->States(_gridStart, _gridStart.addDays(kCells - 1), now);
    const QDate first = SpanFirst();
    const QDate last = SpanLast();
    for (int i = 0; i < kCells; ++i) {
        const QDate day = _gridStart.addDays(i);
        const DayStates::DayState& s = states.at(i);
        QStandardItem* item = _model->item(i / 7, i % 7);
        QString words = DayStates::Name(s.state);
        // For good states the reason is labelled as the last try's; for the others it follows as
        // the cause.
        if (!s.reason.isEmpty()) {
            words += (s.state == State::Fetched || s.state == State::InFolder ? QStringLiteral("; last try: ")
                                                                              : QStringLiteral(": ")) +
                     s.reason;
        }
        if (s.puzzle) {
            words += QStringLiteral(", ") + PuzzleSummary(*s.puzzle);
        }
        // Selection goes by date, not by grid position, so grey days of the next or previous month
        // inside the span show as selected too.
        const bool selected = day >= first && day <= last;
        const QString name = English().toString(day, QStringLiteral("dddd d MMMM yyyy")) + QStringLiteral(", ") +
                             words + (selected ? QStringLiteral(", selected") : QString());
        // Only the focused day writes the line above the grid.
        if (day == _current) {
            QString line = English().toString(day, QStringLiteral("ddd d MMMM yyyy")) + QStringLiteral(" \u2014 ");
            line += s.puzzle ? PuzzleSummary(*s.puzzle) : words;
            labDay->setText(line);
        }
        item->setText(QString::number(day.day()));
        // The date and the state, as an int, are kept under user roles beside the text.
        item->setData(day, Qt::UserRole);
        item->setData(int(s.state), Qt::UserRole + 1);
        item->setData(name, Qt::AccessibleTextRole);
        item->setToolTip(name);
        // A selected day keeps its state's colour, as the legend shows it; the delegate frames it,
        // and its number turns bold.
        item->setBackground(StateColor(s.state));
        item->setData(selected, kSelectedRole);
        QFont font = item->font();
        font.setBold(selected);
        item->setFont(font);
        // Days outside the month shown are drawn in grey.
        item->setForeground(day.month() == _month.month() ? QColor(Qt::black) : QColor(0x70, 0x70, 0x70));
    }
    // The focused cell comes from the day offset. For example, 4 March with the grid starting 26
    // February gives 7, which is row 1, column 0. A focused day outside the grid leaves the
    // table's current index as it was.
    const qint64 at = _gridStart.daysTo(_current);
    if (at >= 0 && at < kCells) {
        Days->setCurrentIndex(_model->index(int(at / 7), int(at % 7)));
    }
    UpdateSummary();
}

// Counts the span's days that want a file, as of now. For example, 1 to 3 March with 2 wanting
// gives "1 March 2024 to 3 March 2024: 2 days to fetch"; a one-day span names its date once.
void winCalendar::UpdateSummary()
{
    const QDate first = SpanFirst();
    const QDate last = SpanLast();
    const int wanted = int(_data->WantingFetch(first, last, Clock::CurrentDateTime()).size());
    const QString span = first == last
                             ? English().toString(first, QStringLiteral("d MMMM yyyy"))
                             : English().toString(first, QStringLiteral("d MMMM yyyy")) + QStringLiteral(" to ") +
                                   English().toString(last, QStringLiteral("d MMMM yyyy"));
    QString text = QStringLiteral("%1: %2 to fetch")
                       .arg(span, wanted == 1 ? QStringLiteral("1 day") : QStringLiteral("%1 days").arg(wanted));
    // Without a folder, the whole text is replaced by a prompt, and the count is not shown.
    if (_data->Folder().isEmpty()) {
        text = QStringLiteral("Choose a folder to see which days are there.");
    } else if (_running) {
        text += QStringLiteral(" (a run is going on)");
    }
    labSummary->setText(text);
    // Fetch is enabled only when no run is going on, at least one day wants a file, and a folder
    // is chosen.
    cmdFetch->setEnabled(!_running && wanted > 0 && !_data->Folder().isEmpty());
}

void winCalendar::SelectSpan(const QDate& anchor, const QDate& current)
{
    _anchor = anchor;
    _current = current;
    // Shows the month of current, which may hide the anchor's month; the span still reaches across
    // months.
    ShowMonth(current);
}

void winCalendar::MoveTo(const QDate& day, bool extend)
{
    // An invalid date, such as a click off the cells, changes nothing.
    if (!day.isValid()) {
        return;
    }
    // Without extend, the anchor jumps to the day as well, which collapses the span to that one
    // day.
    const QDate anchor = extend ? _anchor : day;
    _anchor = anchor;
    _current = day;
    // A day outside the month shown moves the grid, even when the day is visible as a grey cell.
    if (day.year() != _month.year() || day.month() != _month.month()) {
        ShowMonth(day);
    } else {
        Fill();
    }
}

QDate winCalendar::DayAtPoint(const QPoint& viewportPoint) const
{
    const QModelIndex index = Days->indexAt(viewportPoint);
    return index.isValid() ? DayAt(index.row(), index.column()) : QDate();
}

// Arrow, page, Home and End keys all go through MoveTo, and Shift keeps the anchor. Mouse presses
// and drags pick the span; double-clicks and Enter open a day's file.
bool winCalendar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Days && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool extend = key->modifiers() & Qt::ShiftModifier;
        QDate to;
        switch (key->key()) {
        case Qt::Key_Left:
            to = _current.addDays(-1);
            break;
        case Qt::Key_Right:
            to = _current.addDays(1);
            break;
        case Qt::Key_Up:
            to = _current.addDays(-7);
            break;
        case Qt::Key_Down:
            to = _current.addDays(7);
            break;
        // addMonths clamps to the end of a shorter month, so Page Up from 31 March 2024 gives 29
        // February.
        case Qt::Key_PageUp:
            to = _current.addMonths(-1);
            break;
        case Qt::Key_PageDown:
            to = _current.addMonths(1);
            break;
        case Qt::Key_Home:
            to = QDate(_current.year(), _current.month(), 1);
            break;
        case Qt::Key_End:
            to = QDate(_current.year(), _current.month(), _current.daysInMonth());
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            OpenDay(_current);
            return true;
        // Any other key goes on to the table.
        default:
            return false;
        }
        MoveTo(to, extend);
        return true;
    }
    if (watched == Days->viewport()) {
        switch (event->type()) {
        // A left press takes the focus, starts a drag and moves to the cell pressed (Shift extends
        // the span). The event is consumed so the table does not handle it itself.
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton) {
                Days->setFocus(Qt::MouseFocusReason);
                _dragging = true;
                MoveTo(DayAtPoint(mouse->position().toPoint()), mouse->modifiers() & Qt::ShiftModifier);
                return true;
            }
            break;
        }
        case QEvent::MouseMove:
            if (_dragging) {
                const QDate day = DayAtPoint(static_cast<QMouseEvent*>(event)->position().toPoint());
                // Only _current moves while dragging, so the anchor set at the press stays as the
                // span's other end.
                if (day.isValid() && day != _current) {
                    // Within the grid shown: dragging never turns the month.
                    _current = day;
                    Fill();
                }
                return true;
            }
            break;
        case QEvent::MouseButtonRelease:
            // The release ends the drag but is not consumed.
            _dragging = false;
            break;
        // The double-click is consumed even off the cells, and a valid day opens its file.
        case QEvent::MouseButtonDblClick: {
            const QDate day = DayAtPoint(static_cast<QMouseEvent*>(event)->position().toPoint());
            if (day.isValid()) {
                OpenDay(day);
            }
            return true;
        }
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// The dialog starts at the current folder when there is one. A valid choice keeps the same source,
// so SetSource keeps the month and the span.
void winCalendar::cmdFolder_Action()
{
    const QString current = _data->Folder();
    const FolderItem chosen =
        Dialogs::SelectFolder(QStringLiteral("Select"), current.isEmpty() ? FolderItem() : FolderItem(current));
    if (chosen.IsValid()) {
        SetSource(_data->GetSource(), chosen.Path());
    }
}

void winCalendar::cmdFetch_Action()
{
    // The list is worked out again at click time with the current clock. The running check repeats
    // the one that enables the button.
    const QList<QDate> days = _data->WantingFetch(SpanFirst(), SpanLast(), Clock::CurrentDateTime());
    if (!days.isEmpty() && !_running) {
        Q_EMIT FetchRequested(_data->GetSource(), days, _data->Folder());
    }
}

void winCalendar::OpenDay(const QDate& day)
{
    // An empty path means the day has no file in the folder, and the user is told so with the
    // day's date.
    const QString path = _data->FileOf(day).path;
    if (path.isEmpty()) {
        Dialogs::MsgBox(QStringLiteral("There is no file of %1 in the folder.")
                            .arg(English().toString(day, QStringLiteral("d MMMM yyyy"))));
        return;
    }
    // The local path is opened through a file URL, which the desktop hands to the program for the
    // file's type.
    if (!Dialogs::OpenURL(QUrl::fromLocalFile(path).toString())) {
        Dialogs::MsgBox(QStringLiteral("No program could open %1.").arg(path));
    }
}

void winCalendar::cmdShowInFolder_Action()
{
    // Opens the folder that holds the focused day's file, or the chosen folder when that day has
    // no file.
    const QString path = _data->FileOf(_current).path;
    const QString folder = path.isEmpty() ? _data->Folder() : QFileInfo(path).absolutePath();
    if (folder.isEmpty()) {
        Dialogs::MsgBox(QStringLiteral("Choose a folder first."));
        return;
    }
    if (!Dialogs::OpenURL(QUrl::fromLocalFile(folder).toString())) {
        Dialogs::MsgBox(QStringLiteral("No program could open %1.").arg(folder));
    }
}
