#pragma once

#include <QWidget>

class QLabel;
class QPushButton;
class QTextEdit;

// The About window: the application's icon, name and version, the credits with a disclaimer,
// the copyright notice and a badge that opens a web page. With credits it is 366 high; without,
// the credits are hidden and it is 218 high.
class AboutWindow : public QWidget
{
    Q_OBJECT
public:
    static constexpr int LayoutWidth = 284;
    static constexpr int HeightWithCredits = 366;
    static constexpr int HeightWithoutCredits = 218;

    // Shows the one About window, built on first use (a child window of `owner`, so it closes with
    // it), set up afresh with or without credits, and brings it to the front.
    static AboutWindow* Show(QWidget* owner, bool useCredits);
    // The open About window, or nullptr.
    static AboutWindow* Instance();

    // The address the badge opens.
    static QString BadgeURL();
    static QString AppName();
    static QString CopyrightNotice();
    static QString CreditsMarkup();

    // Puts `text` into the credits field, rendering its markup when `markup` is true; with false
    // the text stands as it is, tags included.
    void SetCreditsFieldText(const QString& text, bool markup);
    void SetupWindow();

    bool UseCredits = false;

    QWidget* AppIconCanvas = nullptr;
    QLabel* StatAppName = nullptr;
    QLabel* StatAppVersion = nullptr;
    QTextEdit* EditAppCredits = nullptr;
    QLabel* StatAppCopyright = nullptr;
    QWidget* ZephIconCanvas = nullptr;
    // Closes the window, as Escape and the Close key do.
    QPushButton* cmdClose = nullptr;

private:
    explicit AboutWindow(QWidget* owner);
    void CreateControls();
    void AddMenuHandlers();
    void AppIconCanvas_Paint(QPainter& g);
    void ZephIconCanvas_Paint(QPainter& g);
    bool ZephIconCanvas_MouseDown(int x, int y);
    bool FileCloseWindow_Action();
    bool EditSelectAll_Action();
};
