#pragma once

#include <QMenuBar>

class QAction;

// The application's menu bar. Every item carries its item name as object name, and choosing
// it dispatches that name through MenuCommands; editing items nobody handles act on the
// focused text field, and Quit closes every window.
class MenuBar1 : public QMenuBar
{
    Q_OBJECT
public:
    explicit MenuBar1(QWidget* parent = nullptr);

    // The item (or menu's action) with the given name, or nullptr.
    QAction* Item(const QString& name) const;

    // What choosing the item does: the registered handler, else the built-in behaviour.
    static void Choose(const QString& itemName);
};
