/*
 * A non-modal Preferences dialog for the web proxy, shown as a single instance through
 * SingleWindow. It fills its fields from a ProxySettings when built and keeps the dependent fields
 * enabled only when their check boxes allow it. Save reads the fields back into a new
 * ProxySettings, emits Saved with it and closes. Cancel, Escape and the window's close all pass
 * through reject and emit nothing.
 */
#include "gui/winPrefs.h"

#include "gui/SingleWindow.h"

#include "core/settings/ProxyPort.h"
#include "gui/MiscUtilities.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

winPrefs* winPrefs::ShowInstance(const ProxySettings& proxy, QWidget* parent)
{
    // The proxy only fills a window that is built here; Event_Open is called only by the
    // constructor.
    return SingleWindow<winPrefs>::Show([&proxy, parent] { return new winPrefs(proxy, parent); });
}

winPrefs* winPrefs::Instance()
{
    return SingleWindow<winPrefs>::Instance();
}

winPrefs::winPrefs(const ProxySettings& proxy, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint)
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
        // Every box starts unchecked, so Event_Open's setChecked emits toggled only for the boxes
        // it turns on.
        c->setChecked(false);
        return c;
    };
    auto button = [this](const char* name, const char* text, QRect bounds) {
        auto* b = new QPushButton(QString::fromUtf8(text), this);
        b->setObjectName(QString::fromUtf8(name));
        b->setGeometry(bounds);
        // Not auto-default, so Return presses only Save, the one default button.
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

    Event_Open(proxy);
}

void winPrefs::Event_Open(const ProxySettings& proxy)
{
    MiscUtilities::AdjustGUI(this);
    // Filling the check boxes runs their handlers, which only set the enabling.
    checkProxy->setChecked(proxy.use);
    txtProxy->setText(proxy.address);
    txtPort->setText(QString::number(proxy.port));
    checkAuth->setChecked(proxy.auth);
    txtUsername->setText(proxy.username);
    txtPassword->setText(proxy.password);
    // Needed because setChecked emits toggled only on a change; with both settings off no handler
    // runs and the enabling would never be set.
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
    // Authentication fields need both boxes checked: with the proxy off, they stay disabled even
    // when Authentication is checked.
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
    ProxySettings proxy;
    proxy.use = checkProxy->isChecked();
    proxy.address = txtProxy->text();
    proxy.port = ProxyPortFromText(txtPort->text());
    proxy.auth = checkAuth->isChecked();
    proxy.username = txtUsername->text();
    proxy.password = txtPassword->text();
    // Emitted before accept, so the receiver gets the settings before the dialog closes and
    // deletes itself.
    Q_EMIT Saved(proxy);
    accept();
}

void winPrefs::cmdCancel_Action()
{
    // The base class's reject is named explicitly; a plain reject() would call the override below
    // and loop back here.
    QDialog::reject();
}

void winPrefs::reject()
{
    // Escape and the window's close end in reject, so they take the same path as the Cancel
    // button.
    cmdCancel_Action();
}
