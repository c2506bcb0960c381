#include "gui/winPrefs.h"

#include "core/settings/ProxyPort.h"
#include "gui/MiscUtilities.h"
#include "gui/winMain.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

namespace {
QPointer<winPrefs> g_instance;
}

winPrefs* winPrefs::ShowInstance(winMain& main)
{
    if (!g_instance) {
        g_instance = new winPrefs(main);
    }
    g_instance->show();
    g_instance->raise();
    g_instance->activateWindow();
    return g_instance;
}

winPrefs* winPrefs::Instance()
{
    return g_instance;
}

winPrefs::winPrefs(winMain& main)
    : QDialog(&main, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint),
      _main(main)
{
    setObjectName(QStringLiteral("winPrefs"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Preferences"));
    setModal(false);
    setFixedSize(LayoutWidth, LayoutHeight);

    auto label = [this](const char* name, const char* text, QRect bounds) {
        auto* l = new QLabel(QString::fromUtf8(text), this);
        l->setObjectName(QString::fromUtf8(name));
        l->setGeometry(bounds);
        return l;
    };
    auto field = [this](const char* name, const char* accessibleName, QRect bounds) {
        auto* f = new QLineEdit(this);
        f->setObjectName(QString::fromUtf8(name));
        f->setAccessibleName(QString::fromUtf8(accessibleName));
        f->setGeometry(bounds);
        return f;
    };
    auto checkBox = [this](const char* name, const char* text, QRect bounds) {
        auto* c = new QCheckBox(QString::fromUtf8(text), this);
        c->setObjectName(QString::fromUtf8(name));
        c->setGeometry(bounds);
        c->setChecked(false);
        return c;
    };
    auto button = [this](const char* name, const char* text, QRect bounds) {
        auto* b = new QPushButton(QString::fromUtf8(text), this);
        b->setObjectName(QString::fromUtf8(name));
        b->setGeometry(bounds);
        b->setAutoDefault(false);
        return b;
    };

    // In tab order; "Use Web Proxy" sits at the top but comes last.
    StaticText3 = label("StaticText3", "Proxy Server:", {20, 46, 100, 20});
    txtProxy = field("txtProxy", "Proxy server", {20, 64, 192, 22});
    StaticText4 = label("StaticText4", "Port:", {224, 46, 46, 20});
    txtPort = field("txtPort", "Proxy port", {224, 64, 56, 22});
    checkAuth = checkBox("checkAuth", "Proxy Server requires Authentication", {20, 98, 260, 20});
    StaticText5 = label("StaticText5", "Username:", {20, 130, 100, 20});
    txtUsername = field("txtUsername", "Proxy user name", {20, 148, 128, 22});
    StaticText6 = label("StaticText6", "Password:", {180, 130, 100, 20});
    txtPassword = field("txtPassword", "Proxy password", {180, 148, 100, 22});
    txtPassword->setEchoMode(QLineEdit::Password);
    cmdSave = button("cmdSave", "Save", {212, 195, 69, 20});
    cmdSave->setDefault(true);
    cmdCancel = button("cmdCancel", "Cancel", {131, 195, 69, 20});
    checkProxy = checkBox("checkProxy", "Use Web Proxy", {20, 14, 250, 20});
    StaticText3->setBuddy(txtProxy);
    StaticText4->setBuddy(txtPort);
    StaticText5->setBuddy(txtUsername);
    StaticText6->setBuddy(txtPassword);

    QWidget::setTabOrder(txtProxy, txtPort);
    QWidget::setTabOrder(txtPort, checkAuth);
    QWidget::setTabOrder(checkAuth, txtUsername);
    QWidget::setTabOrder(txtUsername, txtPassword);
    QWidget::setTabOrder(txtPassword, cmdSave);
    QWidget::setTabOrder(cmdSave, cmdCancel);
    QWidget::setTabOrder(cmdCancel, checkProxy);

    connect(checkProxy, &QCheckBox::toggled, this, &winPrefs::checkProxy_Action);
    connect(checkAuth, &QCheckBox::toggled, this, &winPrefs::checkAuth_Action);
    connect(cmdSave, &QPushButton::clicked, this, &winPrefs::cmdSave_Action);
    connect(cmdCancel, &QPushButton::clicked, this, &winPrefs::cmdCancel_Action);

    Event_Open();
}

void winPrefs::Event_Open()
{
    MiscUtilities::AdjustGUI(this);
    // Filling the check boxes runs their handlers, which only set the enabling.
    checkProxy->setChecked(_main.Proxy);
    txtProxy->setText(_main.Proxy_IP);
    txtPort->setText(QString::number(_main.Proxy_Port));
    checkAuth->setChecked(_main.ProxyAuth);
    txtUsername->setText(_main.ProxyUsername);
    txtPassword->setText(_main.ProxyPassword);
    SetGUI();
}

void winPrefs::SetGUI()
{
    const bool proxy = checkProxy->isChecked();
    for (QWidget* control :
         {static_cast<QWidget*>(txtProxy), static_cast<QWidget*>(txtPort), static_cast<QWidget*>(StaticText3),
          static_cast<QWidget*>(StaticText4), static_cast<QWidget*>(checkAuth)}) {
        control->setEnabled(proxy);
    }
    const bool auth = proxy && checkAuth->isChecked();
    for (QWidget* control : {static_cast<QWidget*>(txtUsername), static_cast<QWidget*>(txtPassword),
                             static_cast<QWidget*>(StaticText5), static_cast<QWidget*>(StaticText6)}) {
        control->setEnabled(auth);
    }
}

void winPrefs::checkProxy_Action()
{
    SetGUI();
}

void winPrefs::checkAuth_Action()
{
    SetGUI();
}

void winPrefs::cmdSave_Action()
{
    _main.Proxy = checkProxy->isChecked();
    _main.Proxy_IP = txtProxy->text();
    _main.Proxy_Port = ProxyPortFromText(txtPort->text());
    _main.ProxyAuth = checkAuth->isChecked();
    _main.ProxyUsername = txtUsername->text();
    _main.ProxyPassword = txtPassword->text();
    _main.WritePrefs();
    accept();
}

void winPrefs::cmdCancel_Action()
{
    QDialog::reject();
}

void winPrefs::reject()
{
    cmdCancel_Action();
}
