#pragma once

#include <QPointer>

class QListWidget;
class QWidget;

// Small window utilities shared by several windows: which edit field or list has the keyboard
// focus, and Select All acting on it.
namespace MiscUtilities {

// The registered edit field (a QLineEdit, QPlainTextEdit or QTextEdit) that has the focus.
extern QPointer<QWidget> CurrentEditField;
// The registered list that has the focus.
extern QPointer<QListWidget> CurrentListBox;

// Makes `field` record itself in CurrentEditField when it gains the focus and clear it when it
// loses the focus.
void RegisterEditField(QWidget* field);

// Select All for whatever registered control has the focus: the list first, then the edit field.
void SelectAll();
// Marks every row of the list selected.
void SelectAll(QListWidget* list);
// Selects the whole text of the field.
void SelectAll(QWidget* field);

// Shows `folder` in the desktop's file manager (File > Open Folder: the main window's last run's, else
// the one the selected source's files went to last); says so when there is none yet or it is gone.
bool OpenFolder(const QString& folder);

// Hook for windows to adapt their controls to the platform; nothing needs adapting here.
void AdjustGUI(QWidget* window);

} // namespace MiscUtilities
