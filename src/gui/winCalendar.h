#pragma once

#include "core/download/Source.h"
#include "core/history/CalendarData.h"

#include <QDate>
#include <QTimer>
#include <QWidget>

#include <memory>

class QFileSystemWatcher;
class QLabel;
class QPushButton;
class QStandardItemModel;
class QTableView;

// The calendar: the days of the main window's source in its folder, a month at a time, each
// coloured by what is known of it. A span of days is selected with the mouse or with Shift and
// the arrow keys (across months too); Fetch missing asks the main window to fetch the days of the
// span that have no good file. It follows what happens to its folder (files added, removed or
// replaced) and to the history (days any run records, the window's or a runner's) while it is
// open, opens on the month it was last left on for the source (else on the source's latest
// recorded day) and remembers that month when it closes or shows another source. Enter or a
// double-click opens the day's file with the desktop's program for it; Show in Folder opens the
// folder that holds it.
class winCalendar : public QWidget
{
    Q_OBJECT
public:
    // Shows the one Calendar window, made on first use, over `source` in `folder` (empty: no
    // folder chosen yet), on its opening month.
    static winCalendar* ShowInstance(const Source& source, const QString& folder, QWidget* parent);
    // The open Calendar window, or nullptr.
    static winCalendar* Instance();
    ~winCalendar() override;

    // Shows another source (on its own opening month) or another folder (on the same month).
    void SetSource(const Source& source, const QString& folder);
    // Reads the folder and the history again (after a run).
    void Refresh();
    // While a run goes on, Fetch missing is off.
    void SetRunning(bool running);

    void ShowMonth(const QDate& anyDayOfMonth);
    QDate MonthShown() const { return _month; }
    // Selects the days from `anchor` to `current` (in either order); `current` gets the focus.
    void SelectSpan(const QDate& anchor, const QDate& current);
    QDate SpanFirst() const { return qMin(_anchor, _current); }
    QDate SpanLast() const { return qMax(_anchor, _current); }
    // The day shown in a cell of the grid (row 0 is the week of the 1st).
    QDate DayAt(int row, int column) const { return _gridStart.addDays(row * 7 + column); }
    QString FolderShown() const;
    // How soon a change to the folder or the history shows, at most.
    static constexpr int FollowMilliseconds = 400;

    QLabel* labSource = nullptr;
    QLabel* labFolder = nullptr;
    QPushButton* cmdFolder = nullptr;
    QPushButton* cmdPrevious = nullptr;
    QLabel* labMonth = nullptr;
    QPushButton* cmdNext = nullptr;
    // The focused day, and what its file holds: "Mon 4 March 2024 — Monday Themeless, by A. Setter, 15×15".
    QLabel* labDay = nullptr;
    QPushButton* cmdShowInFolder = nullptr;
    QTableView* Days = nullptr;
    QLabel* labSummary = nullptr;
    QPushButton* cmdFetch = nullptr;
    QPushButton* cmdClose = nullptr;

Q_SIGNALS:
    // Fetch missing: the days of the span that want their file, into `folder`.
    void FetchRequested(const Source& source, const QList<QDate>& days, const QString& folder);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    winCalendar(const Source& source, const QString& folder, QWidget* parent);
    void BuildLayout();
    void Fill();
    void UpdateSummary();
    // Moves the focused day; with `extend` the span's other end stays where it is.
    void MoveTo(const QDate& day, bool extend);
    QDate DayAtPoint(const QPoint& viewportPoint) const;
    void cmdFolder_Action();
    void cmdFetch_Action();
    // Shows the opening month of the source shown, with its day as the span.
    void ShowOpeningMonth();
    // Watches the folder shown (again: it may have been made or replaced since).
    void WatchFolder();
    void PollHistory();
    // Opens the file of `day` with the desktop's program for its type.
    void OpenDay(const QDate& day);
    void cmdShowInFolder_Action();

    std::unique_ptr<CalendarData> _data;
    QStandardItemModel* _model = nullptr;
    QDate _month;
    QDate _gridStart;
    QDate _anchor;
    QDate _current;
    bool _running = false;
    bool _dragging = false;
    QFileSystemWatcher* _folderWatch = nullptr;
    // Gathers the many changes of one file's writing into one refresh.
    QTimer _folderSettle;
    QTimer _historyPoll;
    QString _historyStamp;
};
