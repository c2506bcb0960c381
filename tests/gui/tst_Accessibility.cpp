/*
 * Accessibility checks over six windows, each opened by name through OpenWindow. init writes a
 * sources file with a single source called "Daily" and then builds the main window, and cleanup
 * tears down in the reverse order. One test walks the accessibility tree of each window and
 * requires every visible control to have a name, and to find at least one control. The other looks
 * up a control by its objectName and compares the name a screen reader would get with the expected
 * wording.
 */
#include "gui/AboutWindow.h"
#include "gui/winCalendar.h"
#include "gui/winHelp.h"
#include "gui/winMain.h"
#include "gui/winPrefs.h"
#include "gui/winSources.h"
#include "support/TestFolders.h"

#include <QAccessible>
#include <QTest>

// What a screen reader is told about each control of each window.
class tst_Accessibility : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void everyControlIsNamed_data();
    void everyControlIsNamed();
    void namesSayWhatTheControlIs_data();
    void namesSayWhatTheControlIs();

private:
    QWidget* OpenWindow(const QString& window);

    std::unique_ptr<TestFolders> _folders;
    std::unique_ptr<winMain> _main;
    winSources* _sources = nullptr;
};

namespace {

// The name a screen reader says. On Linux a combo box's name is its current text, and the label
// it is labelled by says what it is.
QString Name(QObject* object)
{
    // With no accessibility interface for the object, the name is empty.
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(object);
    if (!iface) {
        return QString();
    }
    if (iface->role() == QAccessible::ComboBox) {
        const auto labels = iface->relations(QAccessible::Label);
        // relations returns pairs of an interface and a relation type. The first pair's interface
        // is the label, and its name is what says what the combo box is. With no label the name is
        // empty.
        return labels.isEmpty() ? QString() : labels.first().first->text(QAccessible::Name);
    }
    return iface->text(QAccessible::Name);
}

// Roles counted as controls that need a name. Other roles, such as plain containers, are still
// walked through but are not counted or named.
bool IsControl(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::EditableText:
    case QAccessible::StaticText:
    case QAccessible::PushButton:
    case QAccessible::CheckBox:
    case QAccessible::ComboBox:
    case QAccessible::List:
    case QAccessible::Tree:
    case QAccessible::Table:
    case QAccessible::Grouping:
    case QAccessible::Graphic:
    case QAccessible::Canvas:
    case QAccessible::Link:
    case QAccessible::Document:
        return true;
    default:
        return false;
    }
}

// Every visible control below `iface` (widgets only: a list's rows and cells are its own business).
void CollectUnnamed(QAccessibleInterface* iface, QStringList& unnamed, int& controls)
{
    for (int i = 0; i < iface->childCount(); ++i) {
        QAccessibleInterface* child = iface->child(i);
        // Null, invisible and non-widget children are skipped together with everything below them.
        // That is how a list's item rows, which are not widgets, stay out of the count.
        if (!child || child->state().invisible || !child->object() || !child->object()->isWidgetType()) {
            continue;
        }
        if (IsControl(child->role())) {
            ++controls;
            if (child->text(QAccessible::Name).trimmed().isEmpty()) {
                // An unnamed control is reported as "objectName (ClassName)" so the failure
                // message says which widget it is.
                unnamed << child->object()->objectName() + QStringLiteral(" (") +
                               QString::fromLatin1(child->object()->metaObject()->className()) + QLatin1Char(')');
            }
        }
        // The walk goes down through every widget child, control or not, so controls inside group
        // boxes and panes are reached.
        CollectUnnamed(child, unnamed, controls);
    }
}

} // namespace

void tst_Accessibility::init()
{
    _folders = std::make_unique<TestFolders>();
    // The sources file has to exist before winMain is built, so the main and sources windows have
    // a source to show.
    TestFolders::WriteFile(_folders->App().Child(QStringLiteral("sources.txt")), "Daily\thttp://a/<D>.puz\n");
    _main = std::make_unique<winMain>();
}

void tst_Accessibility::cleanup()
{
    // Set back to null so that a later cleanup, after a row that did not open the sources window,
    // does not delete it again.
    delete _sources;
    _sources = nullptr;
    _main.reset();
    _folders.reset();
}

// The main window only needs showing. The others are opened through their own entry points, with
// the main window as owner. A name not listed here returns null, which fails the QVERIFY in the
// caller.
QWidget* tst_Accessibility::OpenWindow(const QString& window)
{
    QWidget* w = nullptr;
    if (window == QLatin1String("winMain")) {
        w = _main.get();
        w->show();
    } else if (window == QLatin1String("winSources")) {
        _sources = _main->NewSourcesWindow();
        _sources->show();
        w = _sources;
    } else if (window == QLatin1String("winPrefs")) {
        w = _main->ShowPreferences();
    } else if (window == QLatin1String("winHelp")) {
        w = winHelp::ShowInstance(_main.get());
    } else if (window == QLatin1String("winCalendar")) {
        w = _main->ShowCalendar();
    } else if (window == QLatin1String("AboutWindow")) {
        w = AboutWindow::Show(_main.get(), true);
    }
    return w;
}

void tst_Accessibility::everyControlIsNamed_data()
{
    QTest::addColumn<QString>("window");
    // Each row is named after the window it opens.
    for (const char* window : {"winMain", "winSources", "winPrefs", "winHelp", "winCalendar", "AboutWindow"}) {
        QTest::newRow(window) << QString::fromLatin1(window);
    }
}

void tst_Accessibility::everyControlIsNamed()
{
    QFETCH(QString, window);
    QWidget* w = OpenWindow(window);
    QVERIFY(w);
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
    QVERIFY(iface);
    QStringList unnamed;
    int controls = 0;
    CollectUnnamed(iface, unnamed, controls);
    // Requiring at least one control stops an empty walk from passing with nothing unnamed.
    QVERIFY(controls > 0);
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QStringLiteral(", "))));
}

void tst_Accessibility::namesSayWhatTheControlIs_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("name");
    auto row = [](const char* window, const char* control, const char* name) {
        // Row names read "window control", for example "winPrefs txtPort".
        QTest::addRow("%s %s", window, control)
            << QString::fromLatin1(window) << QString::fromLatin1(control) << QString::fromLatin1(name);
    };
    row("winMain", "EditField1", "First date, month");
    row("winMain", "EditField2", "First date, day");
    row("winMain", "EditField3", "First date, year");
    row("winMain", "EditField4", "Last date, month");
    row("winMain", "EditField5", "Last date, day");
    row("winMain", "EditField6", "Last date, year");
    // A combo box's name comes from its label, so the label's own text "Source:" is expected here,
    // colon included.
    row("winMain", "PopupMenu1", "Source:");
    row("winMain", "PushButton1", "Start");
    row("winMain", "EditField7", "Log");
    row("winMain", "GroupBox1", "Parameters");
    row("winMain", "GroupBox2", "Status");
    row("winMain", "labProgress", "Progress");
    row("winCalendar", "cmdPrevious", "Previous month");
    row("winCalendar", "cmdNext", "Next month");
    row("winCalendar", "cmdFetch", "Fetch missing");
    row("winCalendar", "cmdFolder", "Choose the folder");
    row("winSources", "Listbox1", "Sources");
    row("winSources", "PushButton1", "OK");
    row("winSources", "PushButton2", "Cancel");
    row("winSources", "PushButton3", "Add source");
    row("winSources", "PushButton4", "Delete source");
    row("winPrefs", "checkProxy", "Use Web Proxy");
    row("winPrefs", "txtProxy", "Proxy server");
    row("winPrefs", "txtPort", "Proxy port");
    row("winPrefs", "checkAuth", "Proxy Server requires Authentication");
    row("winPrefs", "txtUsername", "Proxy user name");
    row("winPrefs", "txtPassword", "Proxy password");
    row("winPrefs", "cmdSave", "Save");
    row("winPrefs", "cmdCancel", "Cancel");
    row("winHelp", "EditField1", "Help text");
    row("AboutWindow", "AppIconCanvas", "Tessaly icon");
    row("AboutWindow", "StatAppName", "Tessaly");
    row("AboutWindow", "EditAppCredits", "Credits");
    row("AboutWindow", "ZephIconCanvas", "Built with Qt");
}

void tst_Accessibility::namesSayWhatTheControlIs()
{
    QFETCH(QString, window);
    QFETCH(QString, control);
    QFETCH(QString, name);
    QWidget* w = OpenWindow(window);
    QVERIFY(w);
    // findChild searches all descendants by objectName. A control that has been renamed fails here
    // rather than in the name comparison.
    auto* widget = w->findChild<QWidget*>(control);
    QVERIFY(widget);
    QCOMPARE(Name(widget), name);
}

QTEST_MAIN(tst_Accessibility)
#include "tst_Accessibility.moc"
