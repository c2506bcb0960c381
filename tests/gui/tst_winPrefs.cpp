/*
 * Exercises the preferences window against a live main window. Each test gets fresh folders and a
 * new winMain from init, opens the dialog through the main window, and drives its check boxes,
 * fields and buttons with QTest. It then checks the main window's proxy values, the settings file
 * on disk, or a real download through a local proxy. winPrefs::Instance() reports the open dialog,
 * so tests wait for it to become null after Save or Cancel before reading results. Download pacing
 * is zeroed in init and reset in cleanup, and cleanup destroys the main window before the folders.
 */
#include "core/base/Dialogs.h"
#include "core/download/DownloadRun.h"
#include "core/settings/MainSettings.h"
#include "gui/MenuBar1.h"
#include "gui/winMain.h"
#include "gui/winPrefs.h"
#include "support/LocalServers.h"
#include "support/PuzFile.h"
#include "support/ScriptedDialogs.h"
#include "support/TestFolders.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

namespace {

// Clicks a check box on its box, where a click always lands.
void Click(QCheckBox* box)
{
    // The point is eight pixels in from the left edge and halfway down, so for a box 20 pixels
    // high it is (8, 10), on the indicator rather than on the label text.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
}

} // namespace

// QTest runs each private slot as a test, calling init before it and cleanup after it, so no test
// sees another's main window or folders.
class tst_winPrefs : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void layout_data();
    void layout();
    void window();
    void enabledStates_data();
    void enabledStates();
    void opensWithTheMainWindowsValues();
    void saveWritesTheSettings_data();
    void saveWritesTheSettings();
    void switchingOffKeepsTheValues();
    void cancelChangesNothing();
    void oneInstanceFromTheMenu();
    void fetchThroughTheProxySetHere_data();
    void fetchThroughTheProxySetHere();

private:
    // Opens the dialog the way the main window does and returns it by reference for the test to
    // drive.
    winPrefs& Open();
    // The main window's proxy on, with a login.
    void UseProxyWithLogin();
    // Returns the raw bytes of the main settings file in the Prefs folder, so a test can compare
    // the file byte for byte before and after.
    QByteArray SettingsFile() const;

    // Created before the main window in init and released after it in cleanup.
    std::unique_ptr<TestFolders> _folders;
    std::unique_ptr<winMain> _main;
};

void tst_winPrefs::init()
{
    // No pause between files: the tests that are about pacing say so themselves.
    DownloadRun::SetPacingForTesting([](RunPacing& pacing) { pacing.waitMilliseconds = 0; });
    // The folders are made before the main window, which is made next.
    _folders = std::make_unique<TestFolders>();
    _main = std::make_unique<winMain>();
}

void tst_winPrefs::cleanup()
{
    // An empty callback removes the zero-wait override set in init, so it does not carry past this
    // test.
    DownloadRun::SetPacingForTesting({});
    // The main window is destroyed first, while the folders it was created with still exist.
    _main.reset();
    _folders.reset();
}

void tst_winPrefs::UseProxyWithLogin()
{
    _main->proxy.use = true;
    _main->proxy.address = QStringLiteral("proxy.example");
    _main->proxy.port = 3128;
    _main->proxy.auth = true;
    _main->proxy.username = QStringLiteral("reader");
    _main->proxy.password = QStringLiteral("s3cret");
}

winPrefs& tst_winPrefs::Open()
{
    winPrefs* window = _main->ShowPreferences();
    return *window;
}

QByteArray tst_winPrefs::SettingsFile() const
{
    return _folders->Prefs().Child(MainSettingsFilename()).ReadAll();
}

// Each row names a child widget, its exact geometry in pixels, and the text it shows when opened
// with the main window's starting values; txtPort shows "0" because the starting port is zero.
void tst_winPrefs::layout_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("bounds");
    QTest::addColumn<QString>("text");
    QTest::newRow("StaticText3") << "StaticText3" << QRect(20, 46, 100, 20) << "Proxy Server:";
    QTest::newRow("txtProxy") << "txtProxy" << QRect(20, 64, 192, 22) << "";
    QTest::newRow("StaticText4") << "StaticText4" << QRect(224, 46, 46, 20) << "Port:";
    QTest::newRow("txtPort") << "txtPort" << QRect(224, 64, 56, 22) << "0";
    QTest::newRow("checkAuth") << "checkAuth" << QRect(20, 98, 260, 20) << "Proxy Server requires Authentication";
    QTest::newRow("StaticText5") << "StaticText5" << QRect(20, 130, 100, 20) << "Username:";
    QTest::newRow("txtUsername") << "txtUsername" << QRect(20, 148, 128, 22) << "";
    QTest::newRow("StaticText6") << "StaticText6" << QRect(180, 130, 100, 20) << "Password:";
    QTest::newRow("txtPassword") << "txtPassword" << QRect(180, 148, 100, 22) << "";
    QTest::newRow("cmdSave") << "cmdSave" << QRect(212, 195, 69, 20) << "Save";
    QTest::newRow("cmdCancel") << "cmdCancel" << QRect(131, 195, 69, 20) << "Cancel";
    QTest::newRow("checkProxy") << "checkProxy" << QRect(20, 14, 250, 20) << "Use Web Proxy";
}

void tst_winPrefs::layout()
{
    QFETCH(QString, name);
    QFETCH(QRect, bounds);
    QFETCH(QString, text);
    winPrefs& w = Open();
    auto* control = w.findChild<QWidget*>(name);
    QVERIFY(control);
    QCOMPARE(control->geometry(), bounds);
    QString shown;
    // The casts are tried in turn: QLabel, then QLineEdit, then QAbstractButton, which covers both
    // check boxes and push buttons; any other widget leaves shown empty and fails against a
    // non-empty expected text.
    if (auto* label = qobject_cast<QLabel*>(control)) {
        shown = label->text();
    } else if (auto* field = qobject_cast<QLineEdit*>(control)) {
        shown = field->text();
    } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        shown = button->text();
    }
    QCOMPARE(shown, text);
}

void tst_winPrefs::window()
{
    winPrefs& w = Open();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(w.windowTitle(), QStringLiteral("Preferences"));
    // The fixed size of 301 by 235 is what holds Save and Cancel at y 195 with height 20; equal
    // minimum and maximum sizes mean the window cannot be resized.
    QCOMPARE(w.size(), QSize(301, 235));
    QCOMPARE(w.minimumSize(), w.maximumSize());
    QVERIFY(!w.isModal());
    // No close button in the title bar, so the dialog closes only through Save, Cancel or a key.
    QVERIFY(!(w.windowFlags() & Qt::WindowCloseButtonHint));
    QVERIFY(w.cmdSave->isDefault());
    QCOMPARE(w.txtPassword->echoMode(), QLineEdit::Password);
    QVERIFY(!w.checkProxy->isChecked());
    QVERIFY(!w.checkAuth->isChecked());
    // The main window still takes input while the dialog is open.
    QVERIFY(!QApplication::activeModalWidget());

    // Tab order: address, port, authorisation, user, password, Save, Cancel, then "Use Web Proxy".
    w.checkProxy->setChecked(true);
    // Both boxes are ticked so the chain is checked with every field enabled.
    w.checkAuth->setChecked(true);
    QList<QWidget*> chain;
    QWidget* at = w.txtProxy;
    // Eight steps from txtProxy, skipping widgets with no focus policy such as the labels; the
    // eighth entry must be checkProxy, so the chain wraps from Cancel back to the top box.
    for (int i = 0; i < 8; ++i) {
        chain << at;
        at = at->nextInFocusChain();
        while (at->focusPolicy() == Qt::NoFocus) {
            at = at->nextInFocusChain();
        }
    }
    QCOMPARE(chain, (QList<QWidget*>{w.txtProxy, w.txtPort, w.checkAuth, w.txtUsername, w.txtPassword, w.cmdSave,
                                     w.cmdCancel, w.checkProxy}));
}

// Authorisation alone enables nothing: the user fields follow both boxes, the server fields only
// the proxy box.
void tst_winPrefs::enabledStates_data()
{
    QTest::addColumn<bool>("proxy");
    QTest::addColumn<bool>("auth");
    QTest::addColumn<bool>("serverEnabled");
    QTest::addColumn<bool>("userEnabled");
    QTest::newRow("no proxy, no auth") << false << false << false << false;
    QTest::newRow("no proxy, auth ticked") << false << true << false << false;
    QTest::newRow("proxy, no auth") << true << false << true << false;
    QTest::newRow("proxy with auth") << true << true << true << true;
}

void tst_winPrefs::enabledStates()
{
    QFETCH(bool, proxy);
    QFETCH(bool, auth);
    QFETCH(bool, serverEnabled);
    QFETCH(bool, userEnabled);
    // checkProxy, Save and Cancel stay enabled in every case; the other controls follow the two
    // expected flags.
    auto check = [&](winPrefs& w) {
        for (QWidget* c :
             {static_cast<QWidget*>(w.txtProxy), static_cast<QWidget*>(w.txtPort), static_cast<QWidget*>(w.StaticText3),
              static_cast<QWidget*>(w.StaticText4), static_cast<QWidget*>(w.checkAuth)}) {
            QVERIFY2(c->isEnabled() == serverEnabled, qPrintable(c->objectName()));
        }
        for (QWidget* c : {static_cast<QWidget*>(w.txtUsername), static_cast<QWidget*>(w.txtPassword),
                           static_cast<QWidget*>(w.StaticText5), static_cast<QWidget*>(w.StaticText6)}) {
            QVERIFY2(c->isEnabled() == userEnabled, qPrintable(c->objectName()));
        }
        for (QWidget* c : {static_cast<QWidget*>(w.checkProxy), static_cast<QWidget*>(w.cmdSave),
                           static_cast<QWidget*>(w.cmdCancel)}) {
            QVERIFY2(c->isEnabled(), qPrintable(c->objectName()));
        }
    };
    // As opened from the main window's values...
    _main->proxy.use = proxy;
    _main->proxy.auth = auth;
    winPrefs& opened = Open();
    check(opened);
    // Cancel closes the dialog; waiting for Instance() to clear makes the next Open build a new
    // dialog rather than reuse this one.
    QTest::mouseClick(opened.cmdCancel, Qt::LeftButton);
    QTRY_VERIFY(!winPrefs::Instance());

    // ...and as reached by clicking the check boxes, in either order.
    _main->proxy.use = false;
    _main->proxy.auth = false;
    winPrefs& clicked = Open();
    QVERIFY(QTest::qWaitForWindowExposed(&clicked));
    if (auth) {
        clicked.checkAuth->setChecked(true); // disabled while the proxy is off, so not clickable
    }
    // Clicking the proxy box after ticking authorisation shows that the user fields are recomputed
    // from both boxes when the proxy is switched on.
    if (proxy) {
        Click(clicked.checkProxy);
    }
    check(clicked);
}

void tst_winPrefs::opensWithTheMainWindowsValues()
{
    UseProxyWithLogin();
    winPrefs& w = Open();
    QVERIFY(w.checkProxy->isChecked());
    QCOMPARE(w.txtProxy->text(), QStringLiteral("proxy.example"));
    QCOMPARE(w.txtPort->text(), QStringLiteral("3128"));
    QVERIFY(w.checkAuth->isChecked());
    QCOMPARE(w.txtUsername->text(), QStringLiteral("reader"));
    QCOMPARE(w.txtPassword->text(), QStringLiteral("s3cret"));
    // Password echo mode hides the characters, so the displayed text differs from the stored text.
    QVERIFY(w.txtPassword->displayText() != QStringLiteral("s3cret"));
}

// The port column is the number expected after saving portText: "abc" gives 0, " 80" gives 80,
// "8080.9" gives 8080, and "99999999999" gives 2147483647, the largest int; address, user and
// password are kept exactly as typed, blanks and colons included.
void tst_winPrefs::saveWritesTheSettings_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("portText");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::newRow("plain") << "proxy.example"
                           << "8080" << 8080 << "reader"
                           << "s3cret";
    QTest::newRow("blanks kept in the address") << " proxy "
                                                << " 80" << 80 << "a b"
                                                << " ";
    QTest::newRow("letters") << "p"
                             << "abc" << 0 << ""
                             << "";
    QTest::newRow("fraction") << "p"
                              << "8080.9" << 8080 << "u"
                              << "p";
    QTest::newRow("beyond 32 bits") << "p"
                                    << "99999999999" << 2147483647 << "u"
                                    << "p";
    QTest::newRow("colons and non-ASCII")
        << "p"
        << "3128" << 3128 << QStringLiteral("d\u00f6m:ain:us\u00e9r") << QStringLiteral("p\u00e4ss:w\u00f6rd:\u20ac");
}

void tst_winPrefs::saveWritesTheSettings()
{
    QFETCH(QString, address);
    QFETCH(QString, portText);
    QFETCH(int, port);
    QFETCH(QString, user);
    QFETCH(QString, password);
    winPrefs& w = Open();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // The proxy box is clicked first because authorisation is disabled, and so not clickable,
    // while the proxy is off.
    Click(w.checkProxy);
    Click(w.checkAuth);
    w.txtProxy->setText(address);
    w.txtPort->setText(portText);
    w.txtUsername->setText(user);
    w.txtPassword->setText(password);
    QTest::mouseClick(w.cmdSave, Qt::LeftButton);
    // Save closes the dialog; the values are read only once it has gone.
    QTRY_VERIFY(!winPrefs::Instance());

    QVERIFY(_main->proxy.use);
    QCOMPARE(_main->proxy.address, address);
    QCOMPARE(_main->proxy.port, port);
    QVERIFY(_main->proxy.auth);
    QCOMPARE(_main->proxy.username, user);
    QCOMPARE(_main->proxy.password, password);
    // The settings file was written at once, and reads back whole.
    MainWindowSettings read;
    // A fresh struct filled from disk, so these checks prove the file itself holds the values and
    // not only the main window.
    ReadMainSettings(read);
    QVERIFY(read.proxy.use);
    QCOMPARE(read.proxy.address, address);
    QCOMPARE(read.proxy.port, port);
    QVERIFY(read.proxy.auth);
    QCOMPARE(read.proxy.username, user);
    QCOMPARE(read.proxy.password, password);
}

void tst_winPrefs::switchingOffKeepsTheValues()
{
    UseProxyWithLogin();
    winPrefs& w = Open();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // UseProxyWithLogin switched the proxy on, so this click switches it off; the address stays in
    // its field.
    Click(w.checkProxy);
    QCOMPARE(w.txtProxy->text(), QStringLiteral("proxy.example"));
    // Return presses Save.
    QTest::keyClick(&w, Qt::Key_Return);
    QTRY_VERIFY(!winPrefs::Instance());
    // Only the use flag changes; every other value saved while off is what was set before.
    QVERIFY(!_main->proxy.use);
    QCOMPARE(_main->proxy.address, QStringLiteral("proxy.example"));
    QCOMPARE(_main->proxy.port, 3128);
    QVERIFY(_main->proxy.auth);
    QCOMPARE(_main->proxy.username, QStringLiteral("reader"));
    QCOMPARE(_main->proxy.password, QStringLiteral("s3cret"));
}

void tst_winPrefs::cancelChangesNothing()
{
    _main->proxy.address = QStringLiteral("kept");
    _main->WritePrefs();
    const QByteArray before = SettingsFile();
    // A non-empty file makes the byte comparison after Cancel meaningful.
    QVERIFY(!before.isEmpty());
    // The loop runs twice: with 0 it clicks Cancel, with Escape it presses that key on the dialog.
    for (int key : {0, int(Qt::Key_Escape)}) {
        winPrefs& w = Open();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        Click(w.checkProxy);
        w.txtProxy->setText(QStringLiteral("changed"));
        w.txtPort->setText(QStringLiteral("1"));
        if (key) {
            QTest::keyClick(&w, Qt::Key(key));
        } else {
            QTest::mouseClick(w.cmdCancel, Qt::LeftButton);
        }
        QTRY_VERIFY(!winPrefs::Instance());
        QVERIFY(!_main->proxy.use);
        QCOMPARE(_main->proxy.address, QStringLiteral("kept"));
        // Port 0 is the main window's starting value, untouched by the typed "1".
        QCOMPARE(_main->proxy.port, 0);
        QCOMPARE(SettingsFile(), before);
    }
}

// Goes through the menu command rather than ShowPreferences, with the main window shown.
void tst_winPrefs::oneInstanceFromTheMenu()
{
    _main->show();
    MenuBar1::Choose(QStringLiteral("FilePreferences"));
    winPrefs* first = winPrefs::Instance();
    QVERIFY(first);
    first->txtProxy->setText(QStringLiteral("typed"));
    // Choosing the menu again while open must bring back the same dialog, text typed into it
    // included, and not a second one.
    MenuBar1::Choose(QStringLiteral("FilePreferences"));
    QCOMPARE(winPrefs::Instance(), first);
    QCOMPARE(_main->findChildren<winPrefs*>().size(), 1);
    QCOMPARE(first->txtProxy->text(), QStringLiteral("typed"));
    QTest::mouseClick(first->cmdCancel, Qt::LeftButton);
    QTRY_VERIFY(!winPrefs::Instance());
    // A new opening shows the main window's values again.
    MenuBar1::Choose(QStringLiteral("FilePreferences"));
    QVERIFY(winPrefs::Instance());
    // The address typed earlier was cancelled, so a new dialog shows the main window's empty
    // address.
    QCOMPARE(winPrefs::Instance()->txtProxy->text(), QString());
}

// Empty portText means the running proxy's own port; log is what must follow "day.puz ... " in the
// main window's log, and "ok" means the whole line is the success line.
void tst_winPrefs::fetchThroughTheProxySetHere_data()
{
    QTest::addColumn<QString>("portText"); // empty: the proxy's own port
    QTest::addColumn<QString>("log");
    QTest::newRow("through the proxy") << ""
                                       << "ok";
    QTest::newRow("port 0 means 80, where nobody listens") << "0"
                                                           << "Error ";
    // Rows past 65535, beyond 32 bits and negative all end with the same error line.
    QTest::newRow("port past 65535") << "65616"
                                     << "Error 101\n";
    QTest::newRow("port beyond 32 bits") << "99999999999"
                                         << "Error 101\n";
    QTest::newRow("negative port") << "-8080"
                                   << "Error 101\n";
}

void tst_winPrefs::fetchThroughTheProxySetHere()
{
    QFETCH(QString, portText);
    QFETCH(QString, log);
    const QString www = _folders->Work().Path() + QStringLiteral("/www");
    const QByteArray puzzle = PuzFile().Bytes();
    // The HTTP server serves the work folder's www directory, so day.puz is its one file.
    TestFolders::WriteFile(FolderItem(www + QStringLiteral("/day.puz")), puzzle);
    PythonHttpServer server(www);
    QVERIFY2(server.IsRunning(), qPrintable(server.Error()));
    // The proxy is started with the same user name and password typed into the dialog below.
    Tinyproxy proxy(QStringLiteral("reader"), QStringLiteral("s3cret"));
    QVERIFY2(proxy.IsRunning(), qPrintable(proxy.Error()));
    // sources.txt lists one source, "Daily", tab, the server's URL for the puzzle.
    TestFolders::WriteFile(_folders->App().Child(QStringLiteral("sources.txt")),
                           "Daily\t" + server.Url(QStringLiteral("/day.puz")).toUtf8());
    // A new main window is made once sources.txt is in place.
    _main = std::make_unique<winMain>();

    winPrefs& w = Open();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    Click(w.checkProxy);
    Click(w.checkAuth);
    w.txtProxy->setText(QStringLiteral("127.0.0.1"));
    w.txtPort->setText(portText.isEmpty() ? QString::number(proxy.Port()) : portText);
    w.txtUsername->setText(QStringLiteral("reader"));
    w.txtPassword->setText(QStringLiteral("s3cret"));
    // Save hands the proxy settings to the main window before the download starts.
    QTest::mouseClick(w.cmdSave, Qt::LeftButton);

    ScriptedDialogs dialogs;
    const FolderItem downloads = _folders->Work().Child(QStringLiteral("downloads"));
    QVERIFY(QDir().mkpath(downloads.Path()));
    // The folder prompt of the download is answered with the downloads folder.
    dialogs.SetNextFolder(downloads);
    QTest::mouseClick(_main->PushButton1, Qt::LeftButton);
    // The run goes through two local servers, so up to 30 seconds are allowed before reading the
    // log.
    QTRY_VERIFY_WITH_TIMEOUT(!_main->InProgressForTesting(), 30000);
    const QString logged = _main->EditField7->toPlainText();
    if (log == QLatin1String("ok")) {
        QCOMPARE(logged, QStringLiteral("day.puz ... OK\n"));
        QCOMPARE(downloads.Child(QStringLiteral("day.puz")).ReadAll(), puzzle);
    } else {
        // Failure rows need the error prefix and no saved file.
        QVERIFY2(logged.startsWith(QStringLiteral("day.puz ... ") + log), qPrintable(logged));
        QVERIFY(!downloads.Child(QStringLiteral("day.puz")).Exists());
    }
}

QTEST_MAIN(tst_winPrefs)
#include "tst_winPrefs.moc"
