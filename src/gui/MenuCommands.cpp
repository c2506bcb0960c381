/*
 * Keeps one process-wide list of command bindings, each tying an item name to a handler and to
 * either a window or the application. Windows are held through QPointer, so a binding whose window
 * has been deleted is dropped at the next Register, Unregister, Dispatch or IsHandled. Application
 * bindings stay until the program ends. Later registrations are tried before earlier ones.
 */
#include "gui/MenuCommands.h"

#include <QApplication>
#include <QList>
#include <QPointer>
#include <QWidget>

namespace {

struct Binding
{
    QPointer<QObject> owner;
    // True when registered with a null owner. Such bindings never expire, and Unregister never
    // removes them.
    bool application;
    QString itemName;
    MenuCommands::Handler handler;
};

QList<Binding>& Bindings()
{
    static QList<Binding> bindings;
    return bindings;
}

void Prune()
{
    Bindings().erase(std::remove_if(Bindings().begin(), Bindings().end(),
                                    [](const Binding& b) { return !b.application && b.owner.isNull(); }),
                     Bindings().end());
}

} // namespace

namespace MenuCommands {

void Register(QObject* owner, const QString& itemName, Handler handler)
{
    Prune();
    Bindings().append({owner, owner == nullptr, itemName, std::move(handler)});
}

void Unregister(QObject* owner)
{
    Bindings().erase(std::remove_if(Bindings().begin(), Bindings().end(),
                                    [owner](const Binding& b) { return !b.application && b.owner == owner; }),
                     Bindings().end());
    Prune();
}

bool Dispatch(const QString& itemName)
{
    Prune();
    QWidget* active = QApplication::activeWindow();
    // Copies: a handler may register or unregister commands while it runs.
    const QList<Binding> bindings = Bindings();
    auto run = [&](auto&& accept) {
        for (auto it = bindings.crbegin(); it != bindings.crend(); ++it) {
            // Tried newest first. A handler returning false passes the command on, and a window
            // deleted by an earlier handler in this same call is skipped.
            if (it->itemName == itemName && accept(*it) && (it->application || it->owner) && it->handler()) {
                return true;
            }
        }
        return false;
    };
    if (active && run([active](const Binding& b) { return !b.application && b.owner == active; })) {
        return true;
    }
    if (run([](const Binding& b) { return b.application; })) {
        return true;
    }
    return run([active](const Binding& b) { return !b.application && b.owner != active; });
}

bool IsHandled(const QString& itemName)
{
    Prune();
    return std::any_of(Bindings().cbegin(), Bindings().cend(),
                       [&](const Binding& b) { return b.itemName == itemName; });
}

} // namespace MenuCommands
