/*
 * Builds the main window and drives it. A Parameters group holds a source list, two month/day/year
 * triples and Start, and a Status group holds a read-only log, all placed through Anchors. The
 * constructor builds the layout, registers the Preferences and Sources menu commands, then calls
 * Event_Open, which fills both dates with today. Closing the window calls Event_Close at most
 * once. ReadPrefs, WritePrefs, LoadSources, SaveSources and PushButton1_Action have empty bodies,
 * and the two menu actions return false.
 */
#include "app/winMain.h"

#include "about/MiscUtilities.h"
#include "app/MenuBar1.h"
#include "platform/Anchors.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/Fonts.h"
#include "platform/MenuCommands.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextCursor>

winMain::winMain(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("winMain"));
    setWindowTitle(QStringLiteral("Tessaly"));
    setWindowFlag(Qt::WindowMaximizeButtonHint, false);
    menuBar1 = new MenuBar1(this);
    setMenuBar(menuBar1);
    BuildLayout();
    AddMenuHandlers();
    // Event_Open comes last because it writes into fields that BuildLayout creates.
    Event_Open();
}

winMain::~winMain()
{
    // The menu lambdas registered in AddMenuHandlers capture this, so they are unregistered before
    // the window goes away.
    MenuCommands::Unregister(this);
}

void winMain::BuildLayout()
{
    auto* content = new QWidget(this);
    content->setObjectName(QStringLiteral("content"));
    // The content cannot shrink below the design size handed to Anchors, so no anchored control is
    // pushed past its design rectangle.
    content->setMinimumSize(LayoutWidth, LayoutHeight);
    content->setMaximumSize(32000, 32000);
    setCentralWidget(content);
    content->resize(LayoutWidth, LayoutHeight);
    // Rectangles passed to Add are in the content's coordinates, even for controls inside a group
    // box. For example, EditField7's (31, 249) lies inside GroupBox2's (20, 219, 246, 202).
    _anchors = new Anchors(content, QSize(LayoutWidth, LayoutHeight));

    auto label = [](QWidget* parent, const char* name, const char* text) {
        auto* l = new QLabel(QString::fromUtf8(text), parent);
        l->setObjectName(QString::fromUtf8(name));
        l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        QPalette palette = l->palette();
        palette.setColor(QPalette::WindowText, Qt::black);
        l->setPalette(palette);
        return l;
    };
    auto dateField = [](QWidget* parent, const char* name) {
        auto* f = new QLineEdit(parent);
        f->setObjectName(QString::fromUtf8(name));
        f->setFont(Fonts::System());
        f->setAlignment(Qt::AlignLeft);
        return f;
    };
    using A = Anchors;

    GroupBox1 = new QGroupBox(QStringLiteral("Parameters"), content);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox1->setFont(Fonts::System());
    // Left, Top and Right anchoring lets the group widen with the window while its height stays
    // fixed.
    _anchors->Add(GroupBox1, QRect(20, 14, 246, 193), A::Left | A::Top | A::Right);

    StaticText3 = label(GroupBox1, "StaticText3", "Source:");
    _anchors->Add(StaticText3, QRect(30, 34, 100, 20), A::None);
    PopupMenu1 = new QComboBox(GroupBox1);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    _anchors->Add(PopupMenu1, QRect(30, 57, 224, 20), A::Left | A::Top | A::Right);
    StaticText1 = label(GroupBox1, "StaticText1", "First Date (MM DD YYYY):");
    _anchors->Add(StaticText1, QRect(30, 89, 200, 22), A::None);
    EditField1 = dateField(GroupBox1, "EditField1");
    _anchors->Add(EditField1, QRect(30, 112, 30, 22), A::None);
    EditField2 = dateField(GroupBox1, "EditField2");
    _anchors->Add(EditField2, QRect(65, 112, 30, 22), A::None);
    EditField3 = dateField(GroupBox1, "EditField3");
    _anchors->Add(EditField3, QRect(100, 112, 60, 22), A::None);
    StaticText2 = label(GroupBox1, "StaticText2", "Last Date (MM DD YYYY):");
    _anchors->Add(StaticText2, QRect(30, 151, 200, 22), A::None);
    EditField4 = dateField(GroupBox1, "EditField4");
    _anchors->Add(EditField4, QRect(30, 174, 30, 22), A::None);
    EditField5 = dateField(GroupBox1, "EditField5");
    _anchors->Add(EditField5, QRect(65, 174, 30, 22), A::None);
    EditField6 = dateField(GroupBox1, "EditField6");
    _anchors->Add(EditField6, QRect(100, 174, 60, 22), A::None);
    PushButton1 = new QPushButton(QStringLiteral("Start"), GroupBox1);
    PushButton1->setObjectName(QStringLiteral("PushButton1"));
    PushButton1->setDefault(true);
    // Start is anchored only to the top and right, unlike the date fields, which use None.
    _anchors->Add(PushButton1, QRect(185, 174, 69, 20), A::Top | A::Right);

    GroupBox2 = new QGroupBox(QStringLiteral("Status"), content);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    GroupBox2->setFont(Fonts::System());
    // Only this group is anchored on all four sides, so it, and the log inside it, take up extra
    // height.
    _anchors->Add(GroupBox2, QRect(20, 219, 246, 202), A::Left | A::Top | A::Right | A::Bottom);
    EditField7 = new QPlainTextEdit(GroupBox2);
    EditField7->setObjectName(QStringLiteral("EditField7"));
    EditField7->setReadOnly(true);
    EditField7->setFont(Fonts::SmallSystem());
    EditField7->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab leaves the log instead of being taken as input, so the tab chain set below can run
    // through it.
    EditField7->setTabChangesFocus(true);
    EditField7->setUndoRedoEnabled(false);
    _anchors->Add(EditField7, QRect(31, 249, 223, 160), A::Left | A::Top | A::Right | A::Bottom);

    // Tab order inside the parameters: the first date, the last date, Start, then the source.
    QWidget::setTabOrder(EditField1, EditField2);
    QWidget::setTabOrder(EditField2, EditField3);
    QWidget::setTabOrder(EditField3, EditField4);
    QWidget::setTabOrder(EditField4, EditField5);
    QWidget::setTabOrder(EditField5, EditField6);
    QWidget::setTabOrder(EditField6, PushButton1);
    QWidget::setTabOrder(PushButton1, PopupMenu1);
    QWidget::setTabOrder(PopupMenu1, EditField7);

    for (QLineEdit* field : {EditField1, EditField2, EditField3, EditField4, EditField5, EditField6}) {
        MiscUtilities::RegisterEditField(field);
        // Return in a date field presses the default button, as in a dialog.
        connect(field, &QLineEdit::returnPressed, PushButton1, &QPushButton::click);
    }
    MiscUtilities::RegisterEditField(EditField7);
    connect(PushButton1, &QPushButton::clicked, this, &winMain::PushButton1_Action);

    // These run after every child exists, so the size hints account for all of them.
    setMinimumSize(minimumSizeHint());
    resize(sizeHint());
}

void winMain::AddMenuHandlers()
{
    MenuCommands::Register(this, QStringLiteral("FilePreferences"), [this] { return FilePreferences_Action(); });
    MenuCommands::Register(this, QStringLiteral("FileSources"), [this] { return FileSources_Action(); });
}

void winMain::Event_Open()
{
    // A single reading of the clock feeds all six fields and both dates, so they cannot disagree
    // if the day changes in between.
    const Date now = Clock::Now();
    ReadPrefs();
    for (QLineEdit* field : {EditField1, EditField4}) {
        field->setText(QString::number(now.Month()));
    }
    for (QLineEdit* field : {EditField2, EditField5}) {
        field->setText(QString::number(now.Day()));
    }
    for (QLineEdit* field : {EditField3, EditField6}) {
        field->setText(QString::number(now.Year()));
    }
    FirstDate = now;
    LastDate = now;
    LoadSources();
}

void winMain::Event_Close()
{
    WritePrefs();
}

void winMain::closeEvent(QCloseEvent* event)
{
    // A second close event writes nothing more, but it is still accepted.
    if (!_closed) {
        _closed = true;
        Event_Close();
    }
    event->accept();
}

int winMain::Left() const
{
    return geometry().x();
}

int winMain::Top() const
{
    return geometry().y();
}

int winMain::Width() const
{
    // Width and Height are the content's size without the frame or menu bar, while Left and Top
    // come from the window's geometry.
    return centralWidget()->width();
}

int winMain::Height() const
{
    return centralWidget()->height();
}

void winMain::SetBounds(int left, int top, int width, int height)
{
    // The width and height are clamped to the same limits BuildLayout gives the content.
    width = qBound(LayoutWidth, width, 32000);
    height = qBound(LayoutHeight, height, 32000);
    // Height is meant for the content. The difference between window and content, such as a menu
    // bar, is added back: with a chrome of 22, a height of 300 becomes 322.
    const int chrome = geometry().height() - centralWidget()->height();
    setGeometry(left, top, width, height + qMax(0, chrome));
}

QRect winMain::WindowRectForTesting(const QWidget* control) const
{
    return _anchors->WindowRect(control);
}

void winMain::LogEvent(const QString& text)
{
    // Appending through a cursor at the end costs the same however long the log is.
    QTextCursor cursor(EditField7->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(text);
    QScrollBar* bar = EditField7->verticalScrollBar();
    // Each append scrolls the log to its last line.
    bar->setValue(bar->maximum());
}

QList<QWidget*> winMain::InputControls() const
{
    // PushButton1 and the log are left out, so they stay enabled while DisableGUI has the button
    // read Cancel.
    return {EditField1, EditField2, EditField3, EditField4, EditField5,
            EditField6, StaticText1, StaticText2, StaticText3, PopupMenu1};
}

void winMain::EnableGUI()
{
    PushButton1->setText(QStringLiteral("Start"));
    for (QWidget* control : InputControls()) {
        control->setEnabled(true);
    }
}

void winMain::DisableGUI()
{
    // Only the caption changes. The clicked connection to PushButton1_Action stays the same in
    // both states.
    PushButton1->setText(QStringLiteral("Cancel"));
    for (QWidget* control : InputControls()) {
        control->setEnabled(false);
    }
}

void winMain::ReadPrefs() {}

void winMain::WritePrefs() {}

QString winMain::GetMStr(int) const
{
    return {};
}

void winMain::LoadSources() {}

void winMain::SaveSources() {}

void winMain::PushButton1_Action() {}

bool winMain::FilePreferences_Action()
{
    return false;
}

bool winMain::FileSources_Action()
{
    return false;
}
