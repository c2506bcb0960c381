/*
 * Implements the dialog seam with Qt's modal message box, folder chooser and desktop URL opener,
 * the dialogs parented to the active window, if any.
 */
#include "gui/QtDialogBackend.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QUrl>

void QtDialogBackend::MsgBox(const QString& text)
{
    QMessageBox box(QApplication::activeWindow());
    box.setText(text);
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

FolderItem QtDialogBackend::SelectFolder(const QString& actionCaption, const FolderItem& initialFolder)
{
    QFileDialog dialog(QApplication::activeWindow());
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    // The native chooser ignores the caption of its action button.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setLabelText(QFileDialog::Accept, actionCaption);
    // Without a valid initial folder, the dialog keeps its own starting directory.
    if (initialFolder.IsValid()) {
        dialog.setDirectory(initialFolder.Path());
    }
    // Cancelling, or accepting with nothing selected, yields a default-constructed FolderItem.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return {};
    }
    return FolderItem(dialog.selectedFiles().constFirst());
}

bool QtDialogBackend::OpenURL(const QString& url)
{
    // False when nothing on the desktop opened the URL.
    return QDesktopServices::openUrl(QUrl(url));
}
