#pragma once

#include <QObject>
#include <QString>

#include <functional>

// Binds menu commands to handlers by the menu item's name. The application and each window
// register the commands they handle; a command goes to the active window's handler first, then
// to the application's, then to any other window's. A handler returns whether it handled it.
namespace MenuCommands {

using Handler = std::function<bool()>;

// `owner` is the window that handles the command, or nullptr for the application. A window's
// handlers go away with the window.
void Register(QObject* owner, const QString& itemName, Handler handler);
void Unregister(QObject* owner);

// Runs the handler for `itemName`; false when none took it.
bool Dispatch(const QString& itemName);

// True when anybody handles `itemName`.
bool IsHandled(const QString& itemName);

} // namespace MenuCommands
