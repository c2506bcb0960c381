#pragma once

#include <QApplication>

// The application object: owns the start-up order and the commands that belong to the
// application rather than to a window.
class App : public QApplication
{
    Q_OBJECT
public:
    App(int& argc, char** argv);

    // Registers the application's menu commands and sets it to quit with its last window.
    void Event_Open();

    // The menu commands that belong to the application: About and Help.
    static void AddMenuHandlers();

private:
    // The main window, which owns the Help and About windows so they close with it.
    static QWidget* MainWindow();
    static bool AppleAbout_Action();
    static bool HelpHelp_Action();
};
