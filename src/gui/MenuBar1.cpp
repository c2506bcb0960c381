/*
 * Builds the File, Edit and Help menus from tables of item definitions and routes every item
 * through the one static Choose. Choose offers the item name to MenuCommands first. When no
 * handler accepts it, Quit and the editing items fall back to built-in behaviour, and the editing
 * items act on whichever text field has the keyboard focus. Object names on menus, items and
 * separators let Item look any of them up.
 */
#include "gui/MenuBar1.h"

#include "gui/MenuCommands.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace {

// One table row. A caption of "-" makes a separator, and that row's shortcut and role are ignored.
struct MenuItemDef
{
    const char* name;
    const char* caption;
    QKeySequence shortcut;
    QAction::MenuRole role;
};

// Standard editing of the focused text field, for the Edit items no window handles itself.
bool EditFocusedField(const QString& itemName)
{
    QWidget* focus = QApplication::focusWidget();
    // Generic, so one body serves the three field classes, which share these slot names without a
    // common base. It gives false for names outside these five.
    auto apply = [&](auto* field) {
        if (itemName == QLatin1String("EditUndo")) {
            field->undo();
        } else if (itemName == QLatin1String("EditCut")) {
            field->cut();
        } else if (itemName == QLatin1String("EditCopy")) {
            field->copy();
        } else if (itemName == QLatin1String("EditPaste")) {
            field->paste();
        } else if (itemName == QLatin1String("EditSelectAll")) {
            field->selectAll();
        } else {
            return false;
        }
        return true;
    };
    if (auto* line = qobject_cast<QLineEdit*>(focus)) {
        // Delete on a line edit removes the selection, or the character after the cursor when
        // nothing is selected.
        if (itemName == QLatin1String("EditClear")) {
            line->del();
            return true;
        }
        return apply(line);
    }
    if (auto* plain = qobject_cast<QPlainTextEdit*>(focus)) {
        if (itemName == QLatin1String("EditClear")) {
            // A read-only field keeps its text, yet the item still counts as handled.
            if (!plain->isReadOnly()) {
                plain->textCursor().removeSelectedText();
            }
            return true;
        }
        return apply(plain);
    }
    if (auto* rich = qobject_cast<QTextEdit*>(focus)) {
        if (itemName == QLatin1String("EditClear")) {
            if (!rich->isReadOnly()) {
                rich->textCursor().removeSelectedText();
            }
            return true;
        }
        return apply(rich);
    }
    return false;
}

} // namespace

MenuBar1::MenuBar1(QWidget* parent) : QMenuBar(parent)
{
    setObjectName(QStringLiteral("MenuBar1"));
    auto addMenu = [this](const char* name, const char* caption, std::initializer_list<MenuItemDef> items) {
        QMenu* menu = QMenuBar::addMenu(QString::fromUtf8(caption));
        menu->setObjectName(QString::fromUtf8(name));
        // The menu's own action gets the name too, so Item finds a menu by its name.
        menu->menuAction()->setObjectName(QString::fromUtf8(name));
        for (const MenuItemDef& def : items) {
            const QString itemName = QString::fromUtf8(def.name);
            QAction* action = nullptr;
            if (qstrcmp(def.caption, "-") == 0) {
                action = menu->addSeparator();
            } else {
                action = menu->addAction(QString::fromUtf8(def.caption));
                action->setShortcut(def.shortcut);
                action->setMenuRole(def.role);
                // The name is captured by value, and every item except the separators goes through
                // Choose.
                connect(action, &QAction::triggered, this, [itemName] { Choose(itemName); });
            }
            // Separators are named as well, so Item can reach them.
            action->setObjectName(itemName);
        }
    };
    const QAction::MenuRole plain = QAction::NoRole;
    // The Preferences, Quit and About roles let Qt move those items to the platform's application
    // menu where one exists.
    addMenu("FileMenu", "&File",
            {{"FilePreferences", "&Preferences...", {}, QAction::PreferencesRole},
             {"UntitledSeparator0", "-", {}, plain},
             {"FileSources", "&Sources...", {}, plain},
             {"FileCalendar", "&Calendar...", {}, plain},
             {"FileOpenFolder", "&Open Folder", {}, plain},
             {"UntitledSeparator", "-", {}, plain},
             {"FileQuit", "&Quit", QKeySequence(Qt::CTRL | Qt::Key_Q), QAction::QuitRole}});
    addMenu("EditMenu", "&Edit",
            {{"EditUndo", "&Undo", QKeySequence(Qt::CTRL | Qt::Key_Z), plain},
             {"UntitledMenu1", "-", {}, plain},
             {"EditCut", "Cu&t", QKeySequence(Qt::CTRL | Qt::Key_X), plain},
             {"EditCopy", "&Copy", QKeySequence(Qt::CTRL | Qt::Key_C), plain},
             {"EditPaste", "&Paste", QKeySequence(Qt::CTRL | Qt::Key_V), plain},
             {"EditClear", "&Delete", {}, plain},
             {"UntitledMenu0", "-", {}, plain},
             {"EditSelectAll", "Select All", QKeySequence(Qt::CTRL | Qt::Key_A), plain}});
    addMenu("HelpMenu", "Help",
            {{"HelpHelp", "&Help...", {}, plain}, {"AppleAbout", "&About Tessaly...", {}, QAction::AboutRole}});
}

QAction* MenuBar1::Item(const QString& name) const
{
    return findChild<QAction*>(name);
}

void MenuBar1::Choose(const QString& itemName)
{
    // A registered handler that accepts the item wins over every built-in behaviour below, Quit
    // included.
    if (MenuCommands::Dispatch(itemName)) {
        return;
    }
    if (itemName == QLatin1String("FileQuit")) {
        // Closing the windows lets each one save what it keeps; the last one ends the program.
        QApplication::closeAllWindows();
        return;
    }
    // Whether a field took the item is not reported. With no focused text field, nothing happens.
    EditFocusedField(itemName);
}
