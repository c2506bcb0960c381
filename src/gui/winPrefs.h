#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class winMain;

// The proxy preferences: whether to use a web proxy, its address and port, and the user name and
// password it may ask for. Save copies them to the main window and writes the settings at once;
// Cancel changes nothing.
class winPrefs : public QDialog
{
    Q_OBJECT
public:
    static constexpr int LayoutWidth = 301;
    static constexpr int LayoutHeight = 235;

    // Shows the one Preferences window (without modality), made on first use and filled from
    // `main`; when it is open already it only comes to the front.
    static winPrefs* ShowInstance(winMain& main);
    // The open Preferences window, or nullptr.
    static winPrefs* Instance();

    // Enables the controls the two check boxes leave in use; never changes a value.
    void SetGUI();

    QLabel* StaticText3 = nullptr;
    QLineEdit* txtProxy = nullptr;
    QLabel* StaticText4 = nullptr;
    QLineEdit* txtPort = nullptr;
    QCheckBox* checkAuth = nullptr;
    QLabel* StaticText5 = nullptr;
    QLineEdit* txtUsername = nullptr;
    QLabel* StaticText6 = nullptr;
    QLineEdit* txtPassword = nullptr;
    QPushButton* cmdSave = nullptr;
    QPushButton* cmdCancel = nullptr;
    QCheckBox* checkProxy = nullptr;

public Q_SLOTS:
    // Escape, like the Cancel button.
    void reject() override;

private:
    explicit winPrefs(winMain& main);
    void Event_Open();
    void checkAuth_Action();
    void cmdSave_Action();
    void cmdCancel_Action();
    void checkProxy_Action();

    winMain& _main;
};
