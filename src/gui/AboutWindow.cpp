#include "gui/AboutWindow.h"

#include "gui/SingleWindow.h"

#include "core/base/Dialogs.h"
#include "core/base/VersionString.h"
#include "gui/Fonts.h"
#include "gui/MarkupRenderer.h"
#include "gui/MenuCommands.h"
#include "gui/MiscUtilities.h"

#include <QBitmap>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTextEdit>

#include <functional>

namespace {

// A control that only paints, and may answer a mouse press.
class Canvas : public QWidget
{
public:
    Canvas(QWidget* parent, std::function<void(QPainter&)> paint) : QWidget(parent), _paint(std::move(paint))
    {
        // Tab passes over it. Filling the background first lets the window's colour show where a
        // masked picture is cut away.
        setFocusPolicy(Qt::NoFocus);
        setAutoFillBackground(true);
    }

    std::function<bool(int, int)> mouseDown;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        _paint(painter);
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        // Only a left press with a handler set is taken and accepted. Anything else goes to
        // QWidget, which ignores it so the parent may handle it.
        if (mouseDown && event->button() == Qt::LeftButton) {
            mouseDown(int(event->position().x()), int(event->position().y()));
            event->accept();
            return;
        }
        QWidget::mousePressEvent(event);
    }

private:
    std::function<void(QPainter&)> _paint;
};

// The four pictures, read from the program's resources on first use and kept from then on.
const QImage& Picture(const char* name)
{
    // Filled once per name and kept. A name with no resource is cached as a null image, which
    // DrawMasked then skips.
    static QHash<QByteArray, QImage> pictures;
    auto it = pictures.find(name);
    if (it == pictures.end()) {
        it = pictures.insert(name, QImage(QStringLiteral(":/pictures/%1.png").arg(QLatin1String(name))));
    }
    return *it;
}

// Draws `picture`, made transparent where `mask` is white, from its `source` part into `target`.
void DrawMasked(QPainter& g, const QImage& picture, const QImage& mask, const QRect& target, const QRect& source)
{
    if (picture.isNull()) {
        return;
    }
    QPixmap pixmap = QPixmap::fromImage(picture);
    // A mask of another size is not used, and the picture is then drawn whole, background
    // included.
    if (mask.size() == picture.size()) {
        pixmap.setMask(QBitmap::fromImage(mask, Qt::MonoOnly | Qt::ThresholdDither));
    }
    g.drawPixmap(target, pixmap, source);
}

QFont SystemFont(int points, bool bold = false)
{
    QFont font = Fonts::System();
    font.setPointSize(points);
    font.setBold(bold);
    return font;
}

// The labels' boxes were laid out for sizes counted in pixels, so their text is sized in pixels too:
// at the usual 96 dots per inch a size in points would overflow them.
QLabel* Label(QWidget* parent, const char* name, int pixels, bool bold)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromUtf8(name));
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    QFont font = Fonts::System();
    font.setPixelSize(pixels);
    font.setBold(bold);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::black);
    label->setPalette(palette);
    return label;
}

} // namespace

AboutWindow* AboutWindow::Show(QWidget* owner, bool useCredits)
{
    // The first function builds the window. The second runs on every Show, with `made` true only
    // for a window just built, so a window already open keeps its place.
    return SingleWindow<AboutWindow>::Show(
        [owner] { return new AboutWindow(owner); },
        [useCredits](AboutWindow* window, bool made) {
            // Opens centred on the main screen.
            QScreen* screen = QGuiApplication::primaryScreen();
            if (made && screen != nullptr) {
                // The frame is given the height the window is about to take. With credits, a 284
                // by 366 box is centred in the screen's free area, and the window's top-left goes
                // to that box's corner.
                QRect frame(QPoint(0, 0), QSize(LayoutWidth, useCredits ? HeightWithCredits : HeightWithoutCredits));
                frame.moveCenter(screen->availableGeometry().center());
                window->move(frame.topLeft());
            }
            window->UseCredits = useCredits;
            window->SetupWindow();
        });
}

AboutWindow* AboutWindow::Instance()
{
    return SingleWindow<AboutWindow>::Instance();
}

AboutWindow::AboutWindow(QWidget* owner)
    : QWidget(owner, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("AboutWindow"));
    // Closing deletes the window, so nothing of it outlives the close.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QString());
    setAccessibleName(QStringLiteral("About Tessaly"));
    // Starts at the taller size; SetupWindow sets the height it keeps.
    setFixedSize(LayoutWidth, HeightWithCredits);
    CreateControls();
    AddMenuHandlers();
}

void AboutWindow::CreateControls()
{
    AppIconCanvas = new Canvas(this, [this](QPainter& g) { AppIconCanvas_Paint(g); });
    AppIconCanvas->setObjectName(QStringLiteral("AppIconCanvas"));
    AppIconCanvas->setAccessibleName(QStringLiteral("Tessaly icon"));
    // 110 = (284 - 64) / 2 centres the 64-pixel icon. The labels' 20 + 244 + 20 and the badge's 34
    // + 216 + 34 make up the same 284.
    AppIconCanvas->setGeometry(110, 8, 64, 64);

    // 13 pixels: the 16-pixel box holds a 13-pixel line with its descenders, not a 14-pixel one.
    StatAppName = Label(this, "StatAppName", 13, true);
    // This placeholder and the others stand only until SetupWindow replaces them.
    StatAppName->setText(QStringLiteral("kAppName"));
    StatAppName->setGeometry(20, 86, 244, 16);
    StatAppName->setMinimumHeight(0);

    StatAppVersion = Label(this, "StatAppVersion", 10, false);
    StatAppVersion->setText(QStringLiteral("kAppVersion"));
    StatAppVersion->setGeometry(20, 112, 244, 12);

    EditAppCredits = new QTextEdit(this);
    EditAppCredits->setObjectName(QStringLiteral("EditAppCredits"));
    EditAppCredits->setAccessibleName(QStringLiteral("Credits"));
    EditAppCredits->setReadOnly(true);
    // Tab moves the focus on rather than being typed into the read-only field.
    EditAppCredits->setTabChangesFocus(true);
    EditAppCredits->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    EditAppCredits->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    EditAppCredits->setFont(SystemFont(12));
    QPalette palette = EditAppCredits->palette();
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Text, Qt::black);
    EditAppCredits->setPalette(palette);
    EditAppCredits->setPlainText(QStringLiteral("Plain Text: kAppCredits\nHTML Text: kAppCreditsHTML"));
    EditAppCredits->setGeometry(0, 132, 284, 140);
    MiscUtilities::RegisterEditField(EditAppCredits);

    StatAppCopyright = Label(this, "StatAppCopyright", 10, false);
    StatAppCopyright->setWordWrap(true);
    StatAppCopyright->setText(QStringLiteral("kAppCopyright"));
    StatAppCopyright->setGeometry(20, 280, 244, 32);

    auto* badge = new Canvas(this, [this](QPainter& g) { ZephIconCanvas_Paint(g); });
    badge->mouseDown = [this](int x, int y) { return ZephIconCanvas_MouseDown(x, y); };
    badge->setCursor(Qt::PointingHandCursor);
    ZephIconCanvas = badge;
    ZephIconCanvas->setObjectName(QStringLiteral("ZephIconCanvas"));
    ZephIconCanvas->setAccessibleName(QStringLiteral("Built with Qt"));
    ZephIconCanvas->setAccessibleDescription(QStringLiteral("Opens %1 in the web browser").arg(BadgeURL()));
    ZephIconCanvas->setToolTip(BadgeURL());
    ZephIconCanvas->setGeometry(34, 324, 216, 30);

    // Beside the icon, where the window has room at either height.
    cmdClose = new QPushButton(QStringLiteral("Close"), this);
    cmdClose->setObjectName(QStringLiteral("cmdClose"));
    cmdClose->setAccessibleName(QStringLiteral("Close"));
    // 206 + 70 leaves an 8-pixel margin at the right, level with the icon's top.
    cmdClose->setGeometry(LayoutWidth - 78, 8, 70, 24);
    connect(cmdClose, &QPushButton::clicked, this, &QWidget::close);
}

void AboutWindow::AddMenuHandlers()
{
    MenuCommands::Register(this, QStringLiteral("FileCloseWindow"), [this] { return FileCloseWindow_Action(); });
    MenuCommands::Register(this, QStringLiteral("EditSelectAll"), [this] { return EditSelectAll_Action(); });
    // The menu bar belongs to the main window, so this window gives itself the usual close keys.
    for (const QKeySequence& key : {QKeySequence(QKeySequence::Close), QKeySequence(Qt::Key_Escape)}) {
        // Each key gets its own shortcut on this window, so it fires only while this window is
        // active. It runs the same FileCloseWindow command the menu uses.
        auto* closeKey = new QShortcut(key, this);
        connect(closeKey, &QShortcut::activated, this,
                [] { MenuCommands::Dispatch(QStringLiteral("FileCloseWindow")); });
    }
}

bool AboutWindow::FileCloseWindow_Action()
{
    close();
    return false;
}

bool AboutWindow::EditSelectAll_Action()
{
    MiscUtilities::SelectAll();
    return false;
}

QString AboutWindow::BadgeURL()
{
    return QStringLiteral("https://www.qt.io/");
}

QString AboutWindow::AppName()
{
    return QStringLiteral("Tessaly");
}

QString AboutWindow::CopyrightNotice()
{
    return QStringLiteral("Copyright \u00a9 2026 the Tessaly authors\nAll rights reserved.");
}

QString AboutWindow::CreditsMarkup()
{
    return QStringLiteral("<b>Author:</b>\n"
                          "      The Tessaly authors\n"
                          "\n"
                          "<b>Disclaimer:</b>\n"
                          "<font size=\"10\">THIS SOFTWARE IS PROVIDED \"AS IS\", WITHOUT WARRANTY OF ANY KIND, "
                          "EXPRESS OR IMPLIED. THE AUTHORS ARE NOT LIABLE FOR ANY DAMAGES, DIRECT OR INDIRECT, "
                          "THAT ARISE FROM ITS USE.</font>");
}

void AboutWindow::SetCreditsFieldText(const QString& text, bool markup)
{
    if (markup) {
        RenderMarkup(EditAppCredits, text, MarkupEntities::Keep);
    } else {
        EditAppCredits->setPlainText(text);
    }
}

void AboutWindow::SetupWindow()
{
    // Runs on every Show, so the texts and layout follow the latest useCredits even for a window
    // already open.
    StatAppName->setText(AppName());
    StatAppVersion->setText(QStringLiteral("Version ") + VersionString(AppVersionRecord()));
    StatAppCopyright->setText(CopyrightNotice());
    if (UseCredits) {
        SetCreditsFieldText(CreditsMarkup(), true);
        StatAppCopyright->move(20, 280);
        EditAppCredits->setVisible(true);
        setFixedSize(LayoutWidth, HeightWithCredits);
        ZephIconCanvas->move(34, 324);
    } else {
        EditAppCredits->setVisible(false);
        StatAppCopyright->move(20, 132);
        setFixedSize(LayoutWidth, HeightWithoutCredits);
        ZephIconCanvas->move(34, 176);
    }
}

void AboutWindow::AppIconCanvas_Paint(QPainter& g)
{
    const QImage& icon = Picture("AboutIcon");
    // The whole icon goes into the 64 by 64 box. It is scaled if its size differs, smoothly, since
    // Canvas sets that hint.
    DrawMasked(g, icon, Picture("AboutMask"), QRect(0, 0, 64, 64), icon.rect());
}

void AboutWindow::ZephIconCanvas_Paint(QPainter& g)
{
    // The top-left 216 by 30 of the picture is drawn unscaled.
    DrawMasked(g, Picture("MwZephHzMd"), Picture("MwZephHzMdMask"), QRect(0, 0, 216, 30), QRect(0, 0, 216, 30));
}

bool AboutWindow::ZephIconCanvas_MouseDown(int, int)
{
    // A left press anywhere on the badge opens the address; the point is not used.
    Dialogs::OpenURL(BadgeURL());
    return false;
}
