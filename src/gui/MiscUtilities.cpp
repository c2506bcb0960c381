/*
 * Tracks which registered edit field has the keyboard focus, through one event filter per field,
 * so that Select All can act on it without the window knowing which control is focused. It also
 * opens a folder in the file manager, with a message for each way that can fail.
 */
#include "gui/MiscUtilities.h"

#include "core/base/Dialogs.h"

#include <QEvent>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QUrl>

namespace MiscUtilities {

bool OpenFolder(const QString& folder)
{
    if (folder.isEmpty()) {
        Dialogs::MsgBox(QStringLiteral("No run has saved files in a folder yet."));
    } else if (!QFileInfo(folder).isDir()) {
        Dialogs::MsgBox(QStringLiteral("The folder %1 is not there any more.").arg(folder));
    } else if (!Dialogs::OpenURL(QUrl::fromLocalFile(folder).toString())) {
        Dialogs::MsgBox(QStringLiteral("The folder %1 cannot be shown: no file manager answered.").arg(folder));
    }
    // Always true: a missing or unopenable folder is answered by a message, not by passing the
    // command on.
    return true;
}

// QPointer turns null when the widget is deleted, so a deleted field is never selected.
QPointer<QWidget> CurrentEditField;
QPointer<QListWidget> CurrentListBox;

namespace {

class FocusTracker : public QObject
{
public:
    // Parented to the field, so the filter goes away when the field does.
    explicit FocusTracker(QWidget* field) : QObject(field), _field(field) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == _field) {
            if (event->type() == QEvent::FocusIn) {
                CurrentEditField = _field;
            } else if (event->type() == QEvent::FocusOut) {
                CurrentEditField = nullptr;
            }
        }
        // Only observes: every event still reaches the field.
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget* _field;
};

} // namespace

void RegisterEditField(QWidget* field)
{
    field->installEventFilter(new FocusTracker(field));
}

void SelectAll()
{
    // A focused list takes precedence over a focused edit field.
    if (CurrentListBox) {
        SelectAll(CurrentListBox.data());
    } else if (CurrentEditField) {
        SelectAll(CurrentEditField.data());
    }
}

void SelectAll(QListWidget* list)
{
    for (int row = 0; row < list->count(); ++row) {
        list->item(row)->setSelected(true);
    }
}

void SelectAll(QWidget* field)
{
    if (auto* line = qobject_cast<QLineEdit*>(field)) {
        line->setSelection(0, line->text().size());
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(field)) {
        plain->selectAll();
    } else if (auto* rich = qobject_cast<QTextEdit*>(field)) {
        rich->selectAll();
    }
}

void AdjustGUI(QWidget*) {}

} // namespace MiscUtilities
