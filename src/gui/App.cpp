/*
 * Sets the application's identity and icon at construction. Event_Open then registers the About
 * and Help commands, which open their windows owned by the main window when there is one.
 */
#include "gui/App.h"

#include "gui/AboutWindow.h"
#include "gui/MenuCommands.h"
#include "gui/winHelp.h"
#include "gui/winMain.h"

#include "TessalyVersion.h"

#include <QIcon>

App::App(int& argc, char** argv) : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("Tessaly"));
    setApplicationVersion(QStringLiteral(TESSALY_VERSION));
    // Qt builds the per-user settings and data paths from the application and organization names.
    setOrganizationName(QStringLiteral("Tessaly"));
    // Lets desktops match the windows with the installed desktop entry and its icon.
    setDesktopFileName(QStringLiteral(TESSALY_APP_ID));
    setWindowIcon(QIcon(QStringLiteral(":/pictures/AboutIcon.png")));
}

void App::Event_Open()
{
    setQuitOnLastWindowClosed(true);
    AddMenuHandlers();
}

void App::AddMenuHandlers()
{
    MenuCommands::Register(nullptr, QStringLiteral("AppleAbout"), [] { return AppleAbout_Action(); });
    MenuCommands::Register(nullptr, QStringLiteral("HelpHelp"), [] { return HelpHelp_Action(); });
}

QWidget* App::MainWindow()
{
    // The first top-level winMain found. With none, About and Help open with no owner.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* main = qobject_cast<winMain*>(window)) {
            return main;
        }
    }
    return nullptr;
}

bool App::AppleAbout_Action()
{
    AboutWindow::Show(MainWindow(), true);
    return true;
}

bool App::HelpHelp_Action()
{
    winHelp::ShowInstance(MainWindow());
    return true;
}
