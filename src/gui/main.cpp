#include "core/base/Dialogs.h"
#include "gui/App.h"
#include "gui/QtDialogBackend.h"
#include "gui/winMain.h"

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
    return app.exec();
}
