/*
 * Builds a modal editor for one source's options field and hands the result back through
 * OptionsField(). The constructor lays out four groups of controls, parses the stored field once
 * with ParseSourceOptions, and passes the result to Show, which fills every control. Options()
 * reads the controls into a fresh SourceOptions, and OptionsField formats that. Keys the parser
 * did not know travel through _unknown from Show to Options unchanged. OK runs three checks in a
 * fixed order and accepts only when all pass; the problem label shows the first failure. Test
 * builds a temporary Source from SetPage's template and the current field, and runs PageTest
 * asynchronously.
 */
#include "gui/winSourceOptions.h"

#include "core/download/PageTest.h"
#include "core/download/Source.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QTimeEdit>
#include <QTimeZone>
#include <QVBoxLayout>

#include <limits>

namespace {

// Minutes in a day; Show and Options use it to split release minutes into a day offset and a time
// of day, and to join them back.
constexpr int kMinutesPerDay = 24 * 60;

// First item of the time zone box. It stands for an empty timeZone option: Show shows it for
// empty, and Options maps this exact text back to empty.
QString ComputerZoneText()
{
    return QStringLiteral("The computer's time zone");
}

// Sets the object name from Latin-1 and the accessible name from UTF-8, then returns the same
// pointer so it can wrap a `new` expression.
template <typename T> T* Named(T* widget, const char* name, const char* accessibleName)
{
    widget->setObjectName(QString::fromLatin1(name));
    widget->setAccessibleName(QString::fromUtf8(accessibleName));
    return widget;
}

} // namespace

winSourceOptions::winSourceOptions(const QString& sourceName, const QString& optionsField, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("winSourceOptions"));
    setWindowTitle(QStringLiteral("Options of %1").arg(sourceName));
    setModal(true);

    auto* layout = new QVBoxLayout(this);
    // Red, word-wrapped line used twice: at open, for a field that could not be parsed, and later
    // for the first check on OK that fails.
    problem = Named(new QLabel(this), "problem", "Problem with the stored options");
    problem->setWordWrap(true);
    problem->setStyleSheet(QStringLiteral("color: #b00000"));
    layout->addWidget(problem);

    // A field the user types into must not hold what separates the options.
    auto* plainText = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[^;\\t\\r\\n]*")), this);

    auto* requests = new QGroupBox(QStringLiteral("Requests"), this);
    auto* requestForm = new QFormLayout(requests);
    // Item order matters: index 0 is HTTP/1.1 and index 1 is HTTP/1.0, and Show and Options both
    // test for index 1.
    httpVersion = Named(new QComboBox(requests), "httpVersion", "HTTP version");
    httpVersion->addItem(QStringLiteral("HTTP/1.1, one connection kept for the run"));
    httpVersion->addItem(QStringLiteral("HTTP/1.0, a connection per file"));
    requestForm->addRow(QStringLiteral("&Protocol:"), httpVersion);
    // Seconds with three decimals, which is millisecond resolution up to a day; Options multiplies
    // by 1000 and rounds, so 1.25 s is stored as 1250 ms.
    wait = Named(new QDoubleSpinBox(requests), "wait", "Pause between files, in seconds");
    wait->setRange(0, 86400);
    wait->setDecimals(3);
    wait->setSuffix(QStringLiteral(" s"));
    requestForm->addRow(QStringLiteral("P&ause between files:"), wait);
    pipeline = Named(new QSpinBox(requests), "pipeline", "Requests sent at once when there is no pause");
    // The minimum of 1 shows the special text "one at a time" instead of a number.
    pipeline->setRange(1, 64);
    pipeline->setSpecialValueText(QStringLiteral("one at a time"));
    pipeline->setSuffix(QStringLiteral(" at once without a pause"));
    requestForm->addRow(QStringLiteral("Re&quests:"), pipeline);
    retries = Named(new QSpinBox(requests), "retries", "Times a day is asked again");
    // At 0 the box shows "never"; stopAfter below uses the same convention.
    retries->setRange(0, 1000000);
    retries->setSpecialValueText(QStringLiteral("never"));
    requestForm->addRow(QStringLiteral("Ask a day &again:"), retries);
    stopAfter = Named(new QSpinBox(requests), "stopAfter", "Stop after this many failed days in a row");
    stopAfter->setRange(0, 1000000);
    stopAfter->setSpecialValueText(QStringLiteral("never"));
    stopAfter->setSuffix(QStringLiteral(" failed days in a row"));
    requestForm->addRow(QStringLiteral("&Stop after:"), stopAfter);
    agent = Named(new QLineEdit(requests), "agent", "User agent");
    agent->setValidator(plainText);
    agent->setPlaceholderText(QStringLiteral("none"));
    requestForm->addRow(QStringLiteral("&User agent:"), agent);
    followRedirects = Named(new QCheckBox(QStringLiteral("&Follow redirects (up to 5)"), requests), "followRedirects",
                            "Follow redirects");
    requestForm->addRow(QString(), followRedirects);
    cookiesFile = Named(new QLineEdit(requests), "cookiesFile", "Cookies file");
    cookiesFile->setValidator(plainText);
    cookiesFile->setPlaceholderText(QStringLiteral("a cookies.txt file, or none"));
    requestForm->addRow(QStringLiteral("&Cookies file:"), cookiesFile);
    layout->addWidget(requests);

    auto* schedule = new QGroupBox(QStringLiteral("Schedule"), this);
    auto* scheduleForm = new QFormLayout(schedule);
    auto* days = new QHBoxLayout;
    const QLocale english(QLocale::English);
    // Days 1 to 7 run Monday to Sunday in QLocale, so weekdays[day - 1] lines up with bit day - 1
    // in Options. The names are always English, whatever the system locale.
    for (int day = 1; day <= 7; ++day) {
        auto* box = new QCheckBox(english.dayName(day, QLocale::ShortFormat), schedule);
        box->setObjectName(QStringLiteral("weekday%1").arg(day));
        box->setAccessibleName(QStringLiteral("Published on %1s").arg(english.dayName(day)));
        // Each toggle runs KeepOneWeekday, so clearing the only ticked box ticks it again.
        connect(box, &QCheckBox::toggled, this, [this, box] { KeepOneWeekday(box); });
        weekdays.append(box);
        days->addWidget(box);
    }
    scheduleForm->addRow(QStringLiteral("Published on:"), days);
    timeZone = Named(new QComboBox(schedule), "timeZone", "Time zone");
    // The box is editable, but typed text is never added as an item: currentText is what Options
    // reads, and the OK check validates it.
    timeZone->setEditable(true);
    timeZone->setInsertPolicy(QComboBox::NoInsert);
    timeZone->addItem(ComputerZoneText());
    for (const QByteArray& id : QTimeZone::availableTimeZoneIds()) {
        timeZone->addItem(QString::fromUtf8(id));
    }
    // The completer matches anywhere in the name and ignores case, so typing "paris" offers
    // "Europe/Paris".
    timeZone->completer()->setFilterMode(Qt::MatchContains);
    timeZone->completer()->setCaseSensitivity(Qt::CaseInsensitive);
    timeZone->completer()->setCompletionMode(QCompleter::PopupCompletion);
    scheduleForm->addRow(QStringLiteral("&Time zone:"), timeZone);
    auto* release = new QHBoxLayout;
    releaseSet = Named(new QCheckBox(QStringLiteral("at"), schedule), "releaseSet", "Has a release time");
    releaseTime = Named(new QTimeEdit(schedule), "releaseTime", "Release time");
    releaseTime->setDisplayFormat(QStringLiteral("HH:mm"));
    // Index 0, 1 and 2 stand for a day offset of -1, 0 and +1; Options computes (index - 1) * 1440
    // plus the time.
    releaseDay = Named(new QComboBox(schedule), "releaseDay", "Release day");
    releaseDay->addItems({QStringLiteral("the day before its date"), QStringLiteral("on its date"),
                          QStringLiteral("the day after its date")});
    release->addWidget(releaseSet);
    release->addWidget(releaseTime);
    release->addWidget(releaseDay, 1);
    scheduleForm->addRow(QStringLiteral("Released:"), release);
    // Builds a check box and a date edit as one row and stores them through the reference
    // parameters into the member pointers. The date starts at today, so an unset end still shows a
    // sensible date once it is ticked.
    auto dateRow = [schedule](QCheckBox*& set, QDateEdit*& edit, const char* setName, const char* editName,
                              const char* caption, const char* accessibleName) {
        set = Named(new QCheckBox(QString::fromUtf8(caption), schedule), setName, accessibleName);
        edit = Named(new QDateEdit(schedule), editName, accessibleName);
        edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        edit->setCalendarPopup(true);
        edit->setDate(QDate::currentDate());
        auto* row = new QHBoxLayout;
        row->addWidget(set);
        row->addWidget(edit, 1);
        return row;
    };
    scheduleForm->addRow(QStringLiteral("First day:"),
                         dateRow(fromSet, from, "fromSet", "from", "fr&om", "The source's first day"));
    scheduleForm->addRow(QStringLiteral("Last day:"),
                         dateRow(untilSet, until, "untilSet", "until", "u&ntil", "The source's last day"));
    layout->addWidget(schedule);

    auto* content = new QGroupBox(QStringLiteral("Content"), this);
    auto* contentForm = new QFormLayout(content);
    kind = Named(new QComboBox(content), "kind", "Kind of file");
    // The first item carries an empty string as data, meaning no kind is set. The other items
    // carry the kind name as data, and only the text for "any" differs from it.
    kind->addItem(QStringLiteral("As the file name's extension says"), QString());
    for (const QString& name : SourceKinds()) {
        kind->addItem(name == QLatin1String("any") ? QStringLiteral("any (only reject empty files)") : name, name);
    }
    contentForm->addRow(QStringLiteral("&Kind of file:"), kind);
    minBytes = Named(new QSpinBox(content), "minBytes", "Smallest size of a good file, in bytes");
    // The limit is int's maximum because QSpinBox holds an int; Show clamps larger stored sizes to
    // it.
    minBytes->setRange(0, std::numeric_limits<int>::max());
    minBytes->setSuffix(QStringLiteral(" bytes"));
    contentForm->addRow(QStringLiteral("S&mallest good file:"), minBytes);
    repeatAllowed = Named(new QCheckBox(QStringLiteral("Allow the &same file on several days"), content),
                          "repeatAllowed", "Allow the same file on several days");
    contentForm->addRow(QString(), repeatAllowed);
    layout->addWidget(content);
    // Must run before the Show call at the end of the constructor, because Show writes into the
    // link, json, name and headers controls that this creates.
    BuildPageGroup(layout);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("buttons"));
    // Each check that fails shows its text and returns without accept(), so the dialog stays open.
    // Only the first failing check is reported.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        const QString zone = timeZone->currentText().trimmed();
        // Neither the computer's zone nor an empty box is checked. Any other text must pass
        // CheckSourceOption for the "tz" key, where an empty result means it is acceptable.
        if (zone != ComputerZoneText() && !zone.isEmpty() && !CheckSourceOption(QStringLiteral("tz"), zone).isEmpty()) {
            problem->setText(QStringLiteral("\"%1\" is no time zone this computer knows.").arg(zone));
            problem->show();
            timeZone->setFocus();
            return;
        }
        // PageProblem has already put the focus on the control at fault, so only the text is shown
        // here.
        const QString page = PageProblem();
        if (!page.isEmpty()) {
            problem->setText(page);
            problem->show();
            return;
        }
        // The dates are compared only when both ends are ticked; an open end cannot conflict.
        if (fromSet->isChecked() && untilSet->isChecked() && from->date() > until->date()) {
            problem->setText(QStringLiteral("The last day comes before the first."));
            problem->show();
            until->setFocus();
            return;
        }
        accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // Only a control's enabling follows its check box; its value is kept while it is disabled.
    connect(releaseSet, &QCheckBox::toggled, this, &winSourceOptions::UpdateEnabling);
    connect(fromSet, &QCheckBox::toggled, this, &winSourceOptions::UpdateEnabling);
    connect(untilSet, &QCheckBox::toggled, this, &winSourceOptions::UpdateEnabling);

    // When parsing fails, the message is shown and whatever options were read are still displayed,
    // so pressing OK rewrites the field from the controls.
    const SourceOptionsParse parse = ParseSourceOptions(optionsField);
    problem->setText(parse.Ok() ? QString()
                                : QStringLiteral("The stored options could not all be read: %1. OK stores what "
                                                 "is shown here.")
                                      .arg(parse.error));
    problem->setVisible(!parse.Ok());
    Show(parse.options);
}

// Copies every option into its control, converting units and ranges, then refreshes the enabling.
// Each weekday box starts unticked, so each setChecked here can only tick one.
void winSourceOptions::Show(const SourceOptions& options)
{
    httpVersion->setCurrentIndex(options.http == SourceOptions::HttpVersion::Http10 ? 1 : 0);
    wait->setValue(double(options.waitMilliseconds) / 1000.0);
    retries->setValue(options.retries);
    pipeline->setValue(options.pipeline);
    stopAfter->setValue(options.stopAfter);
    agent->setText(options.agent);
    followRedirects->setChecked(options.followRedirects);
    cookiesFile->setText(options.cookiesFile);
    for (int day = 1; day <= 7; ++day) {
        weekdays.at(day - 1)->setChecked(options.PublishesOn(day));
    }
    timeZone->setCurrentText(options.timeZone.isEmpty() ? ComputerZoneText() : options.timeZone);
    releaseSet->setChecked(options.releaseMinutes.has_value());
    // An unset time counts as 0. The value is clamped to [-1440, 2879], the three days the release
    // combo box offers. Example: -90 gives dayOffset -1 and 1350 minutes, so the day before at
    // 22:30; 1500 gives dayOffset 1, so the day after at 01:00.
    const int minutes = qBound(-kMinutesPerDay, options.releaseMinutes.value_or(0), 2 * kMinutesPerDay - 1);
    // Integer division truncates toward zero, so -90 / 1440 would give 0; negative values are
    // given offset -1 explicitly.
    const int dayOffset = minutes < 0 ? -1 : minutes / kMinutesPerDay;
    releaseDay->setCurrentIndex(dayOffset + 1);
    releaseTime->setTime(QTime(0, 0).addSecs(qint64(minutes - dayOffset * kMinutesPerDay) * 60));
    fromSet->setChecked(options.from.has_value());
    if (options.from) {
        from->setDate(*options.from);
    }
    untilSet->setChecked(options.until.has_value());
    if (options.until) {
        until->setDate(*options.until);
    }
    // findData returns -1 for a kind that is not listed. qMax turns that into the first item, so
    // Options then gives an empty kind.
    kind->setCurrentIndex(qMax(0, kind->findData(options.kind)));
    // Clamped to int's maximum, since the spin box cannot hold a larger qint64.
    minBytes->setValue(int(qMin<qint64>(options.minBytes, std::numeric_limits<int>::max())));
    repeatAllowed->setChecked(options.repeatAllowed);
    link->setText(options.link);
    json->setText(options.jsonPointer);
    name->setText(options.nameTemplate);
    headers->setPlainText(options.headers.join(QLatin1Char('\n')));
    // Unknown keys are not shown, only kept, so Options can write them back as they stood.
    _unknown = options.unknown;
    UpdateEnabling();
}

// Starts from a fresh SourceOptions and sets every field from the controls. The release time and
// the two dates are set only when their boxes are ticked; otherwise they stay as SourceOptions
// starts them.
SourceOptions winSourceOptions::Options() const
{
    SourceOptions options;
    options.http =
        httpVersion->currentIndex() == 1 ? SourceOptions::HttpVersion::Http10 : SourceOptions::HttpVersion::Http11;
    options.waitMilliseconds = qRound64(wait->value() * 1000.0);
    options.retries = retries->value();
    options.pipeline = pipeline->value();
    options.stopAfter = stopAfter->value();
    options.agent = agent->text().trimmed();
    options.followRedirects = followRedirects->isChecked();
    options.cookiesFile = cookiesFile->text().trimmed();
    // Bit day - 1 per ticked day, Monday being bit 0: Monday and Saturday together give 1 + 32 =
    // 33.
    options.weekdays = 0;
    for (int day = 1; day <= 7; ++day) {
        if (weekdays.at(day - 1)->isChecked()) {
            options.weekdays |= quint8(1u << (day - 1));
        }
    }
    const QString zone = timeZone->currentText().trimmed();
    // The computer's zone text maps back to empty, which is the inverse of Show.
    options.timeZone = zone == ComputerZoneText() ? QString() : zone;
    if (releaseSet->isChecked()) {
        const QTime time = releaseTime->time();
        // Example: "the day after" (index 2) at 01:00 gives 1 * 1440 + 60 = 1500.
        options.releaseMinutes = (releaseDay->currentIndex() - 1) * kMinutesPerDay + time.hour() * 60 + time.minute();
    }
    if (fromSet->isChecked()) {
        options.from = from->date();
    }
    if (untilSet->isChecked()) {
        options.until = until->date();
    }
    options.kind = kind->currentData().toString();
    options.minBytes = minBytes->value();
    options.repeatAllowed = repeatAllowed->isChecked();
    options.link = link->text().trimmed();
    options.jsonPointer = json->text().trimmed();
    options.nameTemplate = name->text().trimmed();
    // Blank lines are dropped and every other line is stored trimmed.
    for (const QString& line : headers->toPlainText().split(QLatin1Char('\n'))) {
        if (!line.trimmed().isEmpty()) {
            options.headers.append(line.trimmed());
        }
    }
    options.unknown = _unknown;
    return options;
}

// Enables the time, day and date controls only while their check boxes are ticked.
void winSourceOptions::UpdateEnabling()
{
    releaseTime->setEnabled(releaseSet->isChecked());
    releaseDay->setEnabled(releaseSet->isChecked());
    from->setEnabled(fromSet->isChecked());
    until->setEnabled(untilSet->isChecked());
}

// Runs after any weekday toggle and does nothing while some box is still ticked. Re-ticking emits
// toggled again, and the call that follows returns at once.
void winSourceOptions::KeepOneWeekday(QCheckBox* changed)
{
    // A source publishes on some day: the last ticked box cannot be cleared.
    for (QCheckBox* box : std::as_const(weekdays)) {
        if (box->isChecked()) {
            return;
        }
    }
    changed->setChecked(true);
}

// Builds the group for finding the file on the day's page, plus the Test row, and wires Test to a
// PageTest owned by the dialog. It creates its own validator with the same pattern as the
// constructor.
void winSourceOptions::BuildPageGroup(QVBoxLayout* layout)
{
    // A field the user types into must not hold what separates the options.
    auto* plainText = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[^;\\t\\r\\n]*")), this);
    auto* page = new QGroupBox(QStringLiteral("File on the day's page"), this);
    auto* form = new QFormLayout(page);
    link = Named(new QLineEdit(page), "link", "Pattern of the file's link on the day's page");
    link->setValidator(plainText);
    link->setPlaceholderText(QStringLiteral("none: the URL names the file; e.g. href=\"([^\"]*\\.puz)\""));
    form->addRow(QStringLiteral("&Link pattern:"), link);
    json = Named(new QLineEdit(page), "json", "JSON pointer of the file's address");
    json->setValidator(plainText);
    json->setPlaceholderText(QStringLiteral("none; e.g. /puzzle/download"));
    form->addRow(QStringLiteral("&JSON pointer:"), json);
    name = Named(new QLineEdit(page), "name", "Name of the saved file");
    name->setValidator(plainText);
    name->setPlaceholderText(QStringLiteral("the link's last part; e.g. puzzle-<YYYY>-<MM>-<DD>.puz"));
    form->addRow(QStringLiteral("Sa&ve as:"), name);
    headers = Named(new QPlainTextEdit(page), "headers", "Header lines sent with every request, one a line");
    headers->setPlaceholderText(QStringLiteral("Accept: application/json"));
    // Tab moves the focus instead of typing a tab, which no option field may hold.
    headers->setTabChangesFocus(true);
    // Four lines tall.
    headers->setFixedHeight(headers->fontMetrics().lineSpacing() * 4);
    form->addRow(QStringLiteral("&Header lines:"), headers);
    auto* test = new QHBoxLayout;
    testDay = Named(new QDateEdit(page), "testDay", "Day whose page Test fetches");
    testDay->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    testDay->setCalendarPopup(true);
    testDay->setDate(QDate::currentDate());
    cmdTest = Named(new QPushButton(QStringLiteral("T&est"), page), "cmdTest", "Test: find the file on the day's page");
    test->addWidget(testDay, 1);
    test->addWidget(cmdTest);
    form->addRow(QStringLiteral("Test the page of:"), test);
    testResult = Named(new QLabel(page), "testResult", "What Test found");
    testResult->setWordWrap(true);
    testResult->setTextInteractionFlags(Qt::TextSelectableByMouse);
    form->addRow(QString(), testResult);
    layout->addWidget(page);
    _test = new PageTest(this);
    connect(cmdTest, &QPushButton::clicked, this, &winSourceOptions::cmdTest_Action);
    // Re-enables Test, which cmdTest_Action disabled. An empty url means nothing was found, and
    // why says the reason.
    connect(_test, &PageTest::Finished, this, [this](const QString& url, const QString& fileName, const QString& why) {
        cmdTest->setEnabled(true);
        testResult->setText(url.isEmpty() ? QStringLiteral("No file found: %1.").arg(why)
                                          : QStringLiteral("Found %1, saved as %2").arg(url, fileName));
    });
}

// Checks in order: link, json and name one by one through CheckSourceOption, skipping empty ones;
// then that link and json are not both set; then each header line. It returns the first problem as
// text.
QString winSourceOptions::PageProblem()
{
    const QList<std::pair<QLineEdit*, QString>> single{
        {link, QStringLiteral("link")}, {json, QStringLiteral("json")}, {name, QStringLiteral("name")}};
    for (const auto& [edit, key] : single) {
        const QString value = edit->text().trimmed();
        const QString why = value.isEmpty() ? QString() : CheckSourceOption(key, value);
        if (!why.isEmpty()) {
            edit->setFocus();
            return QStringLiteral("\"%1=%2\" cannot be read: %3.").arg(key, value, why);
        }
    }
    if (!link->text().trimmed().isEmpty() && !json->text().trimmed().isEmpty()) {
        json->setFocus();
        return QStringLiteral("Set a link pattern or a JSON pointer, not both.");
    }
    const bool cookiesSet = !cookiesFile->text().trimmed().isEmpty();
    for (const QString& line : headers->toPlainText().split(QLatin1Char('\n'))) {
        const QString trimmed = line.trimmed();
        // A ';' is rejected before CheckHeaderLine sees the line. Whether a cookies file is set is
        // passed on to CheckHeaderLine.
        QString why = trimmed.contains(QLatin1Char(';')) ? QStringLiteral("a header line cannot hold \";\"")
                                                         : CheckHeaderLine(trimmed, cookiesSet);
        // A blank line is ignored even if a reason was computed for it, matching Options, which
        // drops blank lines.
        if (!trimmed.isEmpty() && !why.isEmpty()) {
            headers->setFocus();
            return QStringLiteral("\"header=%1\" cannot be read: %2.").arg(trimmed, why);
        }
    }
    return QString();
}

// Only stores these values; nothing is fetched until Test is pressed.
void winSourceOptions::SetPage(const QString& urlTemplate, const QString& referer, const ProxySettings& proxy)
{
    _urlTemplate = urlTemplate;
    _referer = referer;
    _proxy = proxy;
}

// Validates first, so a bad field never reaches PageTest. The temporary Source uses the field as
// the controls show it now, not the stored one. Test stays disabled until PageTest's Finished
// handler enables it again.
void winSourceOptions::cmdTest_Action()
{
    const QString why = PageProblem();
    if (!why.isEmpty()) {
        testResult->setText(why);
        return;
    }
    if (_urlTemplate.isEmpty()) {
        testResult->setText(QStringLiteral("The source has no URL to test."));
        return;
    }
    Source source(QStringLiteral("test"), _urlTemplate, _referer);
    source.SetOptionsField(OptionsField());
    const QDate day = testDay->date();
    testResult->setText(QStringLiteral("Fetching the page..."));
    cmdTest->setEnabled(false);
    _test->Start(source, Date::FromQDate(day), _proxy);
}
