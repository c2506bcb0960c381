/*
 * Shows one notification through the freedesktop notification service on the session bus. Every
 * call blocks for at most five seconds. Send checks that the service is registered and asks for
 * its capabilities to learn whether actions are offered. It then connects the service's
 * ActionInvoked and NotificationClosed signals, calls Notify and keeps the returned id. Wait runs
 * a local event loop so those signals can arrive. A signal for the kept id zeroes the id and emits
 * Ended, which ends the loop; otherwise a timer ends it.
 */
#include "cli/DesktopNotice.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>
#include <QVariantMap>

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
// A call to a service that hangs must not hold the runner.
constexpr int kCallTimeoutMs = 5000;

QDBusMessage Call(const QString& method, const QList<QVariant>& arguments)
{
    QDBusMessage message = QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
    message.setArguments(arguments);
    // On a timeout or an error the reply is an error message, so callers test its type before
    // reading arguments.
    return QDBusConnection::sessionBus().call(message, QDBus::Block, kCallTimeoutMs);
}

} // namespace

DesktopNotice::DesktopNotice(QObject* parent) : QObject(parent) {}

QString DesktopNotice::WindowProgram()
{
    const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("tessaly"));
    // The bare name makes QProcess search the PATH when no executable sits beside the runner.
    return QFileInfo(beside).isExecutable() ? beside : QStringLiteral("tessaly");
}

bool DesktopNotice::Send(const QString& summary, const QString& body, const QString& source, const QString& program)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface() || !bus.interface()->isServiceRegistered(kService)) {
        return false;
    }
    _source = source;
    _program = program;
    const QDBusMessage capabilities = Call(QStringLiteral("GetCapabilities"), {});
    // Without the "actions" capability no action is offered, and Wait returns at once because
    // nothing could be chosen.
    _actions = capabilities.type() == QDBusMessage::ReplyMessage && !capabilities.arguments().isEmpty() &&
               capabilities.arguments().constFirst().toStringList().contains(QStringLiteral("actions"));
    // Connected before the call, so that an answer that comes at once is not missed.
    bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this, SLOT(ActionInvoked(uint, QString)));
    bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                SLOT(NotificationClosed(uint, uint)));
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("tessaly"));
    hints.insert(QStringLiteral("category"), QStringLiteral("transfer.complete"));
    const QStringList actions =
        _actions ? QStringList{QStringLiteral("default"), QStringLiteral("Open the calendar")} : QStringList();
    const QDBusMessage reply =
        Call(QStringLiteral("Notify"), {QStringLiteral("tessaly-fetch"), uint(0), QStringLiteral("tessaly"), summary,
                                        body, actions, hints, int(-1)});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        return false;
    }
    // An id of 0 means nothing is pending, both in Wait and in the two slots.
    _id = reply.arguments().constFirst().toUInt();
    return true;
}

void DesktopNotice::Wait(int milliseconds)
{
    if (_id == 0 || !_actions) {
        return;
    }
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    connect(this, &DesktopNotice::Ended, &loop, &QEventLoop::quit);
    timer.start(milliseconds);
    loop.exec();
}

void DesktopNotice::ActionInvoked(uint id, const QString&)
{
    // The service's signals reach every listener for every notification, so ids of other
    // notifications are ignored, as is anything after this one has ended.
    if (id != _id || _id == 0) {
        return;
    }
    QProcess::startDetached(_program, {QStringLiteral("--calendar"), _source});
    Call(QStringLiteral("CloseNotification"), {_id});
    // The id is zeroed so that a later NotificationClosed for this notification is ignored and
    // Ended is emitted once.
    _id = 0;
    Q_EMIT Ended();
}

void DesktopNotice::NotificationClosed(uint id, uint)
{
    if (id != _id || _id == 0) {
        return;
    }
    _id = 0;
    Q_EMIT Ended();
}
