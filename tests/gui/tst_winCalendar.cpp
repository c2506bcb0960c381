#include "core/download/DownloadRun.h"
// The Calendar over a folder with some days present, some failed in the history and some never
// tried, on a fixed clock; Fetch missing asks a local server for exactly the days without a file.
#include "core/base/Clock.h"
#include "core/history/History.h"
#include "gui/MenuBar1.h"
#include "gui/winCalendar.h"
#include "gui/winMain.h"
#include "support/DailyFiles.h"
#include "support/LocalServers.h"
#include "support/ScriptedDialogs.h"
#include "support/ScriptedHttpServer.h"
#include "support/TestFolders.h"
#include "support/WindowTest.h"

#include <QAccessible>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QUrl>

using DayStates::State;

namespace {

HistoryEntry Entry(const QDate& day, const QString& folder, bool ok)
{
    HistoryEntry e;
    e.source = QStringLiteral("Daily");
    e.urlTemplate = QStringLiteral("unused");
    e.folder = folder;
    e.day = day;
    e.fileName = DailyFiles::Name(Date(day.year(), day.month(), day.day()));
    e.kind = ok ? QStringLiteral("ok") : QStringLiteral("http-status");
    e.result = ok ? QStringLiteral("OK") : QStringLiteral("404:Not Found");
    e.status = ok ? 200 : 404;
    e.at = QDateTime(QDate(2008, 3, 1), QTime(6, 0));
    return e;
}

QDate Feb(int day)
{
    return QDate(2008, 2, day);
}

} // namespace

class tst_winCalendar : public WindowTest
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void showsEachStateAndFetchesOnlyTheMissingDays();
    void keyboardMovesByDayWeekAndMonth();
    void followsTheFolderAndEveryRun();
    void opensOnTheMonthItWasLeftOn();
    void selectedDaysKeepTheirColour();
    void opensTheDaysFile_data();
    void opensTheDaysFile();

private:
    // The cell of `day` in the month shown.
    QModelIndex Cell(winCalendar& c, const QDate& day) const;
    State StateOf(winCalendar& c, const QDate& day) const;
    QString AccessibleNameOf(winCalendar& c, const QDate& day) const;
    void Key(winCalendar& c, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    // Records `entries` and remembers the downloads folder for "Daily".
    void Record(const QList<HistoryEntry>& entries);
    // The colour drawn inside the cell of `day` (inside the selection mark), and on the mark.
    QColor Inside(winCalendar& c, const QDate& day) const;
    QColor OnTheMark(winCalendar& c, const QDate& day) const;

    QString _downloads;
};

void tst_winCalendar::init()
{
    Begin(QDateTime(QDate(2008, 3, 4), QTime(9, 0)));
    _downloads = _downloadFolder;
}

void tst_winCalendar::cleanup()
{
    End();
}

QModelIndex tst_winCalendar::Cell(winCalendar& c, const QDate& day) const
{
    const qint64 at = c.DayAt(0, 0).daysTo(day);
    return c.Days->model()->index(int(at / 7), int(at % 7));
}

State tst_winCalendar::StateOf(winCalendar& c, const QDate& day) const
{
    const QModelIndex index = Cell(c, day);
    if (index.data(Qt::UserRole).toDate() != day) {
        return State(-1);
    }
    return State(index.data(Qt::UserRole + 1).toInt());
}

QString tst_winCalendar::AccessibleNameOf(winCalendar& c, const QDate& day) const
{
    // As a screen reader gets it: through the table's accessibility interface.
    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(c.Days);
    const QModelIndex index = Cell(c, day);
    QAccessibleInterface* cell = table->tableInterface()->cellAt(index.row(), index.column());
    return cell ? cell->text(QAccessible::Name) : QString();
}

void tst_winCalendar::Key(winCalendar& c, Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    QTest::keyClick(c.Days, key, modifiers);
}

void tst_winCalendar::showsEachStateAndFetchesOnlyTheMissingDays()
{
    // February 2008 on the server; a source that publishes Monday to Saturday.
    DailyFiles::Serve(_www, Date(2008, 2, 1), Date(2008, 2, 29));
    const QString serverLog = _folders->Work().Path() + QStringLiteral("/server.log");
    PythonHttpServer server(_www, serverLog);
    QVERIFY2(server.IsRunning(), qPrintable(server.Error()));
    TestFolders::WriteFile(_folders->App().Child(QStringLiteral("sources.txt")),
                           "Daily\t" + DailyFiles::Template(server.Url(QString())).toUtf8() + "\t\tdays=mon-sat\n");

    // In the folder: the 1st to the 10th; fetched by Tessaly: the 1st to the 5th and the 13th
    // (removed since); failed: the 11th and the 12th.
    for (int d = 1; d <= 10; ++d) {
        TestFolders::WriteFile(FolderItem(_downloads + QLatin1Char('/') + DailyFiles::Name(Date(2008, 2, d))), "mine");
    }
    {
        History h;
        QVERIFY2(h.Open(History::DefaultPath()), qPrintable(h.Error()));
        QList<HistoryEntry> entries;
        for (int d : {1, 2, 3, 4, 5, 13}) {
            entries << Entry(Feb(d), _downloads, true);
        }
        entries << Entry(Feb(11), _downloads, false) << Entry(Feb(12), _downloads, false);
        QVERIFY(h.Record(entries));
        QVERIFY(h.RememberFolder(QStringLiteral("Daily"), _downloads, QDateTime::currentDateTime()));
    }

    _window = std::make_unique<winMain>();
    _window->menuBar1->Item(QStringLiteral("FileCalendar"))->trigger();
    winCalendar* calendar = winCalendar::Instance();
    QVERIFY(calendar);
    winCalendar& c = *calendar;
    QCOMPARE(c.windowTitle(), QStringLiteral("Calendar"));
    QCOMPARE(c.FolderShown(), _downloads);
    // On the month of the latest day a run decided (the 13th), which has the focus; the grid's
    // last week reaches into March.
    QCOMPARE(c.MonthShown(), QDate(2008, 2, 1));
    QCOMPARE(c.SpanFirst(), Feb(13));
    QCOMPARE(StateOf(c, QDate(2008, 3, 4)), State::NeverTried);
    QCOMPARE(StateOf(c, QDate(2008, 3, 5)), State::NotPublished); // tomorrow
    QCOMPARE(c.labMonth->text(), QStringLiteral("February 2008"));
    const QList<QPair<int, State>> expected{{1, State::Fetched},    {5, State::Fetched},     {6, State::InFolder},
                                            {10, State::InFolder},  {11, State::Failed},     {12, State::Failed},
                                            {13, State::Removed},   {14, State::NeverTried}, {17, State::NotPublished},
                                            {29, State::NeverTried}};
    for (const auto& [day, state] : expected) {
        QCOMPARE(StateOf(c, Feb(day)), state);
    }
    QCOMPARE(Cell(c, Feb(11)).data(Qt::ToolTipRole).toString(),
             QStringLiteral("Monday 11 February 2008, failed: 404:Not Found"));
    QCOMPARE(AccessibleNameOf(c, Feb(17)),
             QStringLiteral("Sunday 17 February 2008, not published: not published on Sundays"));
    QCOMPARE(AccessibleNameOf(c, Feb(6)),
             QStringLiteral("Wednesday 6 February 2008, in the folder, not fetched by Tessaly"));

    // The whole month: Home, then Shift+End.
    Key(c, Qt::Key_Home);
    Key(c, Qt::Key_End, Qt::ShiftModifier);
    QCOMPARE(c.SpanFirst(), Feb(1));
    QCOMPARE(c.SpanLast(), Feb(29));
    QVERIFY(AccessibleNameOf(c, Feb(14)).endsWith(QStringLiteral(", selected")));
    const QList<QDate> missing = [] {
        QList<QDate> days;
        for (int d = 11; d <= 29; ++d) {
            if (d != 17 && d != 24) {
                days << Feb(d);
            }
        }
        return days;
    }();
    QCOMPARE(c.labSummary->text(),
             QStringLiteral("1 February 2008 to 29 February 2008: %1 days to fetch").arg(missing.size()));
    QVERIFY(c.cmdFetch->isEnabled());

    QTest::mouseClick(c.cmdFetch, Qt::LeftButton);
    QVERIFY(_window->InProgressForTesting());
    QVERIFY(!c.cmdFetch->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(!_window->InProgressForTesting(), 60000);

    QString expectedLog;
    for (const QDate& d : missing) {
        expectedLog += DailyFiles::Name(Date(d.year(), d.month(), d.day())) + QStringLiteral(" ... OK\n");
    }
    QCOMPARE(_window->EditField7->toPlainText(), expectedLog);
    QCOMPARE(_dialogs->folderRequests.size(), 0); // the calendar's folder, not asked again
    QByteArray requests;
    QTRY_VERIFY((requests = FolderItem(serverLog).ReadAll()).count("GET ") >= missing.size());
    QCOMPARE(requests.count("GET "), missing.size());
    for (const QDate& d : missing) {
        QVERIFY(requests.contains("GET /puz/" + DailyFiles::Name(Date(d.year(), d.month(), d.day())).toUtf8() + " "));
    }
    // Looked at again after the run: every day that was missing is fetched now; nothing is left
    // to fetch, and the files that were there are untouched.
    // The history is written behind the run: the last day is in once the recorder has said so.
    QTRY_COMPARE(StateOf(c, Feb(29)), State::Fetched);
    QCOMPARE(StateOf(c, Feb(11)), State::Fetched);
    QCOMPARE(StateOf(c, Feb(6)), State::InFolder);
    QCOMPARE(StateOf(c, Feb(17)), State::NotPublished);
    QCOMPARE(FolderItem(_downloads + QStringLiteral("/cs080206.puz")).ReadAll(), QByteArray("mine"));
    QVERIFY(!c.cmdFetch->isEnabled());
    QVERIFY(c.labSummary->text().endsWith(QStringLiteral(": 0 days to fetch")));

    // File > Open Folder shows the folder of the run.
    _window->menuBar1->Item(QStringLiteral("FileOpenFolder"))->trigger();
    QCOMPARE(_dialogs->openedUrls, QStringList{QUrl::fromLocalFile(_downloads).toString()});
}

void tst_winCalendar::keyboardMovesByDayWeekAndMonth()
{
    OpenWindow("Daily\thttp://127.0.0.1:9/cs<YY><MM><DD>.puz\n");
    // No run yet: File > Open Folder has no folder to open, and says so.
    _window->menuBar1->Item(QStringLiteral("FileOpenFolder"))->trigger();
    QCOMPARE(_dialogs->messages, QStringList{QStringLiteral("No run has saved files in a folder yet.")});
    QCOMPARE(_dialogs->openedUrls, QStringList());
    _dialogs->messages.clear();
    winCalendar& c = *_window->ShowCalendar();
    // No folder known yet: nothing to fetch, and the window says why.
    QCOMPARE(c.FolderShown(), QString());
    QVERIFY(!c.cmdFetch->isEnabled());
    QCOMPARE(c.labSummary->text(), QStringLiteral("Choose a folder to see which days are there."));

    struct Step
    {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QDate first;
        QDate last;
    };
    const QDate today(2008, 3, 4);
    const QList<Step> steps{
        {Qt::Key_Right, Qt::NoModifier, today.addDays(1), today.addDays(1)},
        {Qt::Key_Down, Qt::ShiftModifier, today.addDays(1), today.addDays(8)},
        {Qt::Key_Left, Qt::ShiftModifier, today.addDays(1), today.addDays(7)},
        // Across the month's end, the span kept.
        {Qt::Key_PageDown, Qt::ShiftModifier, today.addDays(1), QDate(2008, 4, 11)},
        {Qt::Key_Up, Qt::NoModifier, QDate(2008, 4, 4), QDate(2008, 4, 4)},
        {Qt::Key_PageUp, Qt::NoModifier, QDate(2008, 3, 4), QDate(2008, 3, 4)},
        {Qt::Key_End, Qt::NoModifier, QDate(2008, 3, 31), QDate(2008, 3, 31)},
    };
    for (const Step& s : steps) {
        Key(c, s.key, s.modifiers);
        QCOMPARE(c.SpanFirst(), s.first);
        QCOMPARE(c.SpanLast(), s.last);
        QCOMPARE(c.MonthShown(), QDate(s.last.year(), s.last.month(), 1));
    }
    QCOMPARE(c.Days->currentIndex(), Cell(c, QDate(2008, 3, 31)));

    // Choosing a folder shows its days.
    _dialogs->SetNextFolder(FolderItem(_downloads));
    QTest::mouseClick(c.cmdFolder, Qt::LeftButton);
    QCOMPARE(c.FolderShown(), _downloads);
    QVERIFY(!c.cmdFetch->isEnabled()); // the 31st is not out yet
    Key(c, Qt::Key_Home);
    QVERIFY(c.cmdFetch->isEnabled());
}

void tst_winCalendar::Record(const QList<HistoryEntry>& entries)
{
    History h;
    QVERIFY2(h.Open(History::DefaultPath()), qPrintable(h.Error()));
    QVERIFY(h.Record(entries));
    QVERIFY(h.RememberFolder(QStringLiteral("Daily"), _downloads, QDateTime::currentDateTime()));
}

QColor tst_winCalendar::Inside(winCalendar& c, const QDate& day) const
{
    const QRect cell = c.Days->visualRect(Cell(c, day));
    const QImage image = c.Days->viewport()->grab().toImage();
    return image.pixelColor(cell.left() + 7, cell.top() + 7);
}

QColor tst_winCalendar::OnTheMark(winCalendar& c, const QDate& day) const
{
    const QRect cell = c.Days->visualRect(Cell(c, day));
    const QImage image = c.Days->viewport()->grab().toImage();
    return image.pixelColor(cell.left() + 3, cell.center().y());
}

void tst_winCalendar::followsTheFolderAndEveryRun()
{
    ScriptedHttpServer server;
    server.AddReply("HTTP/1.0 200 OK\r\n\r\nbody");
    const QByteArray line = "Daily\t" + DailyFiles::Template(server.Url(QString())).toUtf8() + "\t\tkind=any\n";
    for (int d : {1, 2}) {
        TestFolders::WriteFile(FolderItem(_downloads + QLatin1Char('/') + DailyFiles::Name(Date(2008, 2, d))), "mine");
    }
    Record({Entry(Feb(1), _downloads, true)});
    OpenWindow(line);
    winCalendar& c = *_window->ShowCalendar();
    QCOMPARE(c.MonthShown(), QDate(2008, 2, 1));
    QCOMPARE(StateOf(c, Feb(1)), State::Fetched);
    QCOMPARE(StateOf(c, Feb(2)), State::InFolder);

    // Files removed and added while it is open: their days change by themselves.
    QVERIFY(QFile::remove(_downloads + QLatin1Char('/') + DailyFiles::Name(Date(2008, 2, 1))));
    QVERIFY(QFile::remove(_downloads + QLatin1Char('/') + DailyFiles::Name(Date(2008, 2, 2))));
    QTRY_COMPARE(StateOf(c, Feb(1)), State::Removed);
    QTRY_COMPARE(StateOf(c, Feb(2)), State::NeverTried);
    TestFolders::WriteFile(FolderItem(_downloads + QLatin1Char('/') + DailyFiles::Name(Date(2008, 2, 3))), "mine");
    QTRY_COMPARE(StateOf(c, Feb(3)), State::InFolder);

    // A runner, another process, fetches a day into the folder and records it in the same history
    // (its data folder is where this test keeps it).
    const QString xdg = _folders->Work().Path() + QStringLiteral("/xdg");
    QVERIFY(QDir().mkpath(xdg));
    QVERIFY(QFile::link(_folders->UserData().Path(), xdg + QStringLiteral("/tessaly")));
    const QString sources = _folders->Work().Path() + QStringLiteral("/runner-sources.txt");
    TestFolders::WriteFile(FolderItem(sources), line);
    QProcess runner;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), _folders->Prefs().Path());
    environment.insert(QStringLiteral("XDG_DATA_HOME"), xdg);
    environment.insert(QStringLiteral("HOME"), _folders->Work().Path());
    runner.setProcessEnvironment(environment);
    runner.start(QStringLiteral(TESSALY_FETCH),
                 {QStringLiteral("-q"), QStringLiteral("--sources"), sources, QStringLiteral("-d"), _downloads,
                  QStringLiteral("Daily"), QStringLiteral("2008-02-04")});
    QVERIFY(runner.waitForFinished(60000));
    QCOMPARE(runner.exitCode(), 0);
    QTRY_COMPARE(StateOf(c, Feb(4)), State::Fetched);
    QCOMPARE(StateOf(c, Feb(3)), State::InFolder);
}

void tst_winCalendar::opensOnTheMonthItWasLeftOn()
{
    Record({Entry(Feb(13), _downloads, true)});
    OpenWindow("Daily\thttp://127.0.0.1:9/cs<YY><MM><DD>.puz\nOther\thttp://127.0.0.1:9/o<YY><MM><DD>.puz\n");
    winCalendar* c = _window->ShowCalendar();
    QCOMPARE(c->MonthShown(), QDate(2008, 2, 1));
    Key(*c, Qt::Key_PageUp);
    Key(*c, Qt::Key_PageUp);
    QCOMPARE(c->MonthShown(), QDate(2007, 12, 1));
    c->close();
    QTRY_VERIFY(!winCalendar::Instance());

    c = _window->ShowCalendar();
    QCOMPARE(c->MonthShown(), QDate(2007, 12, 1));
    // Another source, with no history: today's month; back again, the month it was left on.
    _window->PopupMenu1->setCurrentIndex(1);
    QCOMPARE(c->MonthShown(), QDate(2008, 3, 1));
    QCOMPARE(c->SpanFirst(), QDate(2008, 3, 4));
    Key(*c, Qt::Key_PageDown);
    _window->PopupMenu1->setCurrentIndex(0);
    QCOMPARE(c->MonthShown(), QDate(2007, 12, 1));
    _window->PopupMenu1->setCurrentIndex(1);
    QCOMPARE(c->MonthShown(), QDate(2008, 4, 1));
}

void tst_winCalendar::selectedDaysKeepTheirColour()
{
    // Sundays not published; the 6th in the folder; the 1st fetched; the 11th failed.
    TestFolders::WriteFile(FolderItem(_downloads + QLatin1Char('/') + DailyFiles::Name(Date(2008, 2, 1))), "x");
    TestFolders::WriteFile(FolderItem(_downloads + QLatin1Char('/') + DailyFiles::Name(Date(2008, 2, 6))), "x");
    Record({Entry(Feb(1), _downloads, true), Entry(Feb(11), _downloads, false)});
    OpenWindow("Daily\thttp://127.0.0.1:9/cs<YY><MM><DD>.puz\t\tdays=mon-sat\n");
    winCalendar& c = *_window->ShowCalendar();
    c.resize(520, 480);
    c.show();
    QVERIFY(QTest::qWaitForWindowExposed(&c));
    // Unselected, each day in its legend's colour.
    const auto legendColour = [&c](State state) {
        for (QLabel* swatch : c.findChildren<QLabel*>()) {
            if (swatch->accessibleName() == QStringLiteral("Colour of the days %1").arg(DayStates::Name(state))) {
                const QImage image = swatch->grab().toImage();
                return image.pixelColor(image.width() / 2, image.height() / 2);
            }
        }
        return QColor();
    };
    const QList<QPair<QDate, State>> days{{Feb(17), State::NotPublished},
                                          {Feb(6), State::InFolder},
                                          {Feb(1), State::Fetched},
                                          {Feb(11), State::Failed},
                                          {Feb(12), State::NeverTried}};
    // The span is one day at first (the focused one): away from the days looked at.
    c.SelectSpan(Feb(26), Feb(26));
    QMap<QDate, QColor> plain;
    for (const auto& [day, state] : days) {
        QCOMPARE(StateOf(c, day), state);
        QVERIFY(legendColour(state).isValid());
        QCOMPARE(Inside(c, day), legendColour(state));
        plain[day] = OnTheMark(c, day);
    }
    // Selected from the 1st to the 18th, the focus on the 18th: the same colours, and a mark in
    // the highlight colour that the unselected days do not have.
    c.SelectSpan(Feb(1), Feb(18));
    const QColor highlight = c.Days->palette().color(QPalette::Highlight);
    for (const auto& [day, state] : days) {
        QCOMPARE(Inside(c, day), legendColour(state));
        QCOMPARE(OnTheMark(c, day), highlight);
        QVERIFY(plain[day] != highlight);
    }
    QCOMPARE(Inside(c, Feb(19)), legendColour(State::NeverTried));
    QVERIFY(OnTheMark(c, Feb(19)) != highlight);
    // The legend shows the mark as the grid draws it.
    QWidget* mark = c.findChild<QWidget*>(QStringLiteral("legendSelectedMark"));
    QVERIFY(mark);
    const QImage sample = mark->grab().toImage();
    QCOMPARE(sample.pixelColor(1, sample.height() / 2), highlight);
}

void tst_winCalendar::opensTheDaysFile_data()
{
    QTest::addColumn<QString>("action"); // "enter", "double-click" or "show in folder"
    QTest::addColumn<int>("day");        // of February 2008
    QTest::addColumn<QString>("opened"); // the path opened, relative to the folder; empty: none
    QTest::addColumn<QString>("message");
    QTest::newRow("Enter on a fetched puzzle") << "enter" << 1 << "cs080201.puz"
                                               << "";
    QTest::newRow("double-click on a fetched puzzle") << "double-click" << 1 << "cs080201.puz"
                                                      << "";
    QTest::newRow("Enter on a file not fetched by Tessaly") << "enter" << 2 << "cs080202.puz"
                                                            << "";
    QTest::newRow("Enter on a day without a file") << "enter" << 3 << ""
                                                   << "There is no file of 3 February 2008 in the folder.";
    QTest::newRow("double-click on a day without a file") << "double-click" << 3 << ""
                                                          << "There is no file of 3 February 2008 in the folder.";
    QTest::newRow("Show in Folder with a file") << "show in folder" << 1 << "."
                                                << "";
    QTest::newRow("Show in Folder without a file") << "show in folder" << 3 << "."
                                                   << "";
}

void tst_winCalendar::opensTheDaysFile()
{
    QFETCH(QString, action);
    QFETCH(int, day);
    QFETCH(QString, opened);
    QFETCH(QString, message);
    const QString subfolder = _downloads + QStringLiteral("/puzzles");
    QDir().mkpath(subfolder);
    for (int d : {1, 2}) {
        TestFolders::WriteFile(FolderItem(subfolder + QLatin1Char('/') + DailyFiles::Name(Date(2008, 2, d))), "x");
    }
    {
        History h;
        QVERIFY2(h.Open(History::DefaultPath()), qPrintable(h.Error()));
        HistoryEntry e = Entry(Feb(1), subfolder, true);
        e.puzzle = PuzzleDetails{QStringLiteral("Friday Themeless"), QStringLiteral("A. Setter"), QString(), 15, 15};
        QVERIFY(h.Record({e}));
        QVERIFY(h.RememberFolder(QStringLiteral("Daily"), subfolder, QDateTime::currentDateTime()));
    }
    OpenWindow("Daily\thttp://127.0.0.1:9/cs<YY><MM><DD>.puz\n");
    winCalendar& c = *_window->ShowCalendar();
    QCOMPARE(c.FolderShown(), subfolder);
    c.SelectSpan(Feb(day), Feb(day));
    // What the day's file holds, in its tooltip and on the line under the month.
    QCOMPARE(Cell(c, Feb(1)).data(Qt::ToolTipRole).toString(),
             QStringLiteral("Friday 1 February 2008, fetched, Friday Themeless, by A. Setter, 15\u00d715") +
                 (day == 1 ? QStringLiteral(", selected") : QString()));
    QCOMPARE(c.labDay->text(),
             day == 1 ? QStringLiteral("Fri 1 February 2008 \u2014 Friday Themeless, by A. Setter, 15\u00d715")
                      : QStringLiteral("%1 \u2014 ")
                                .arg(QLocale(QLocale::English).toString(Feb(day), QStringLiteral("ddd d MMMM yyyy"))) +
                            (day == 2 ? QStringLiteral("in the folder, not fetched by Tessaly")
                                      : QStringLiteral("never tried")));
    if (action == QLatin1String("enter")) {
        Key(c, Qt::Key_Return);
    } else if (action == QLatin1String("double-click")) {
        const QRect cell = c.Days->visualRect(Cell(c, Feb(day)));
        QTest::mouseDClick(c.Days->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    } else {
        QTest::mouseClick(c.cmdShowInFolder, Qt::LeftButton);
    }
    const QStringList expectedUrls =
        opened.isEmpty()
            ? QStringList()
            : QStringList{QUrl::fromLocalFile(QDir::cleanPath(subfolder + QLatin1Char('/') + opened)).toString()};
    QCOMPARE(_dialogs->openedUrls, expectedUrls);
    QCOMPARE(_dialogs->messages, message.isEmpty() ? QStringList() : QStringList{message});
}

QTEST_MAIN(tst_winCalendar)
#include "tst_winCalendar.moc"
