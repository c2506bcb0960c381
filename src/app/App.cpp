/*
 * Sets the application's name, version and organization when the application object is built. On
 * Event_Open it registers the About and Help menu commands with a null owner. Each command shows a
 * modal message box over the active window and returns true once the box is closed.
 */
#include "app/App.h"

#include "platform/MenuCommands.h"

#include <QMessageBox>

App::App(int& argc, char** argv) : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("Tessaly"));
    setApplicationVersion(QStringLiteral(TESSALY_VERSION));
    setOrganizationName(QStringLiteral("Tessaly"));
}

void App::Event_Open()
{
    // Once this is set, closing the last window ends the event loop.
    setQuitOnLastWindowClosed(true);
    // The owner is nullptr here, while winMain registers its commands with itself as owner and
    // passes itself to Unregister in its destructor.
    MenuCommands::Register(nullptr, QStringLiteral("AppleAbout"), [this] { return AppleAbout_Action(); });
    MenuCommands::Register(nullptr, QStringLiteral("HelpHelp"), [this] { return HelpHelp_Action(); });
}

bool App::AppleAbout_Action()
{
    // The version shown is the one the constructor set from TESSALY_VERSION.
    QMessageBox::about(
        activeWindow(), QStringLiteral("About Tessaly"),
        QStringLiteral("Tessaly %1\nFetches one dated file per day from a web server.").arg(applicationVersion()));
    return true;
}

bool App::HelpHelp_Action()
{
    QMessageBox::information(
        activeWindow(), QStringLiteral("Tessaly Help"),
        QStringLiteral("Pick a source, enter the first and the last date (month, day, year) and press Start. "
                       "Choose a folder: Tessaly fetches the file of every day in between into it and logs "
                       "one line per day.\n\nSources live in sources.txt beside the program, one per line: "
                       "name, URL template and an optional referer, separated by TAB. The URL template names "
                       "the day with <YYYY>, <YY>, <Y>, <MMM>, <MM>, <M>, <DD> and <D>."));
    return true;
}
