#include "core/base/Dialogs.h"
#include "gui/App.h"
#include "gui/QtDialogBackend.h"
#include "gui/winMain.h"

#include <QComboBox>
#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>
#include <memory>

int main(int argc, char** argv)
{
    // Without a display Qt would abort with a long message; one clear line serves better.
    const bool wantsWindowSystem =
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") ||
        (qgetenv("QT_QPA_PLATFORM") != "offscreen" && qgetenv("QT_QPA_PLATFORM") != "minimal");
    if (wantsWindowSystem && qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        std::fprintf(stderr, "tessaly: no display found (DISPLAY and WAYLAND_DISPLAY are unset); "
                             "start it from a desktop session or under Xvfb.\n");
        return EXIT_FAILURE;
    }
    App app(argc, argv);
    Dialogs::SetBackend(std::make_unique<QtDialogBackend>());
    app.Event_Open();
    auto* window = new winMain;
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    // "--calendar SOURCE" (a desktop notification's action): the calendar of that source at once.
    const QStringList arguments = QCoreApplication::arguments();
    const qsizetype at = arguments.indexOf(QStringLiteral("--calendar"));
    if (at > 0) {
        const int row = window->PopupMenu1->findText(arguments.value(at + 1), Qt::MatchFixedString);
        if (row >= 0) {
            window->PopupMenu1->setCurrentIndex(row);
        }
        window->ShowCalendar();
    }
    return app.exec();
}
