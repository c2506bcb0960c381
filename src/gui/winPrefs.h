#pragma once

#include "core/settings/ProxySettings.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The proxy preferences: whether to use a web proxy, its address and port, and the user name and
// password it may ask for. Save gives them back (Saved) and closes; Cancel changes nothing.
class winPrefs : public QDialog
{
    Q_OBJECT
public:
    static constexpr int LayoutWidth = 301;
    static constexpr int LayoutHeight = 235;

    // Shows the one Preferences window (without modality), made on first use and filled from
    // `proxy`; when it is open already it only comes to the front, showing what it shows.
    static winPrefs* ShowInstance(const ProxySettings& proxy, QWidget* parent);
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

Q_SIGNALS:
    // Save was pressed: the settings as the window shows them.
    void Saved(const ProxySettings& proxy);

public Q_SLOTS:
    // Escape, like the Cancel button.
    void reject() override;

private:
    winPrefs(const ProxySettings& proxy, QWidget* parent);
    void Event_Open(const ProxySettings& proxy);
    void checkAuth_Action();
    void cmdSave_Action();
    void cmdCancel_Action();
    void checkProxy_Action();
};
