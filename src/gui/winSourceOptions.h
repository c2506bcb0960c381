#pragma once

#include "core/download/SourceOptions.h"
#include "core/settings/ProxySettings.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class PageTest;
class QSpinBox;
class QTimeEdit;

// Edits one source's options with a control for each: how its days are asked for, when it
// publishes, and what a good file looks like. Given the stored options field, it gives back the
// field to store (OptionsField()) when OK closes it. Options it does not know stay as they were.
class winSourceOptions : public QDialog
{
    Q_OBJECT
public:
    winSourceOptions(const QString& sourceName, const QString& optionsField, QWidget* parent);

    // The options as the controls show them, and the field that stores them.
    SourceOptions Options() const;
    QString OptionsField() const { return FormatSourceOptions(Options()); }
    // The source's URL template and referer, which Test asks for, through `proxy`.
    void SetPage(const QString& urlTemplate, const QString& referer, const ProxySettings& proxy = ProxySettings());

    // Says why the field could not all be read; hidden when it could.
    QLabel* problem = nullptr;

    QComboBox* httpVersion = nullptr;
    QDoubleSpinBox* wait = nullptr;
    QSpinBox* retries = nullptr;
    QSpinBox* pipeline = nullptr;
    QSpinBox* stopAfter = nullptr;
    QLineEdit* agent = nullptr;
    QCheckBox* followRedirects = nullptr;
    QLineEdit* cookiesFile = nullptr;

    // Monday first.
    QList<QCheckBox*> weekdays;
    QComboBox* timeZone = nullptr;
    QCheckBox* releaseSet = nullptr;
    QComboBox* releaseDay = nullptr;
    QTimeEdit* releaseTime = nullptr;
    QCheckBox* fromSet = nullptr;
    QDateEdit* from = nullptr;
    QCheckBox* untilSet = nullptr;
    QDateEdit* until = nullptr;

    QComboBox* kind = nullptr;
    QSpinBox* minBytes = nullptr;
    QCheckBox* repeatAllowed = nullptr;

    // The file found on the day's page: link= or json=, name= and the header lines (one a line).
    QLineEdit* link = nullptr;
    QLineEdit* json = nullptr;
    QLineEdit* name = nullptr;
    QPlainTextEdit* headers = nullptr;
    // Test fetches the page of testDay and shows in testResult the address found, or why none.
    QDateEdit* testDay = nullptr;
    QPushButton* cmdTest = nullptr;
    QLabel* testResult = nullptr;

private:
    void Show(const SourceOptions& options);
    void UpdateEnabling();
    void KeepOneWeekday(QCheckBox* changed);
    void BuildPageGroup(class QVBoxLayout* layout);
    // Why the page controls cannot be stored; empty when they can. Focuses the control at fault.
    QString PageProblem();
    void cmdTest_Action();

    QString _urlTemplate;
    QString _referer;
    ProxySettings _proxy;
    PageTest* _test = nullptr;

    // Keys this program does not know, kept as they stood.
    QStringList _unknown;
};
