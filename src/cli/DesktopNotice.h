#pragma once

#include <QObject>
#include <QString>

// One desktop notification through the freedesktop notification service on the session bus, with
// an action that opens the window's calendar of a source. Without a session bus, or without the
// service, nothing is shown and nothing waits. It is built into the notification module the runner
// loads for --notify (NoticeEntry.h), never into the runner itself.
class DesktopNotice : public QObject
{
    Q_OBJECT
public:
    // How long the runner stays to hear whether the notification's action was chosen, at most; a
    // service says sooner when the notification is closed.
    static constexpr int kWaitMilliseconds = 5 * 60 * 1000;

    explicit DesktopNotice(QObject* parent = nullptr);

    // Shows `summary` (one line) over `body`; its action runs `program` --calendar `source`. False
    // when nothing could be shown.
    bool Send(const QString& summary, const QString& body, const QString& source, const QString& program);
    // Waits until the notification is closed, its action is chosen (the calendar is then opened)
    // or `milliseconds` have passed.
    void Wait(int milliseconds = kWaitMilliseconds);

    // The window program beside this runner, else the one on the PATH.
    static QString WindowProgram();

Q_SIGNALS:
    // The notification was closed or its action chosen.
    void Ended();

private Q_SLOTS:
    void ActionInvoked(uint id, const QString& key);
    void NotificationClosed(uint id, uint reason);

private:
    uint _id = 0;
    bool _actions = false;
    QString _source;
    QString _program;
};
