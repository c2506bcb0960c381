#pragma once

#include <QWidget>

class Anchors;
class QTextEdit;

// The Help window: the program's help as styled, read-only text that grows with the window. The
// usual keys close it: the Close key (Ctrl+W) and Escape.
class winHelp : public QWidget
{
    Q_OBJECT
public:
    static constexpr int LayoutWidth = 400;
    static constexpr int LayoutHeight = 400;

    // Shows the one Help window, built on first use (a child window of `owner`, so it closes
    // with it); when it is open already it only comes to the front.
    static winHelp* ShowInstance(QWidget* owner);
    // The open Help window, or nullptr.
    static winHelp* Instance();

    // The help in the renderer's markup.
    static QString HelpMarkup();

    QTextEdit* EditField1 = nullptr;

private:
    explicit winHelp(QWidget* owner);
    void EditField1_Open();

    Anchors* _anchors = nullptr;
};
