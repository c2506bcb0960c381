#pragma once

#include <QPointer>

// The one window of a class: made on first use, shown, raised and given the focus at every use;
// gone once it is closed (the window deletes itself on close).
template <class Window> class SingleWindow
{
public:
    // The window, or null while there is none.
    static Window* Instance() { return Slot(); }

    // Shows the window, made by `make()` when there is none; `update(window, made)` runs before it
    // is shown, with `made` saying whether it was just made.
    template <class Make, class Update> static Window* Show(Make make, Update update)
    {
        QPointer<Window>& window = Slot();
        const bool made = window.isNull();
        if (made) {
            window = make();
        }
        update(window.data(), made);
        window->show();
        window->raise();
        window->activateWindow();
        return window;
    }
    template <class Make> static Window* Show(Make make)
    {
        return Show(make, [](Window*, bool) {});
    }

private:
    static QPointer<Window>& Slot()
    {
        static QPointer<Window> window;
        return window;
    }
};
