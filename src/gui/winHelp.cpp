/*
 * Shows one help window with read-only rich text. ShowInstance makes it through SingleWindow on
 * first use, and the constructor builds a single QTextEdit that Anchors places over the whole
 * window. EditField1_Open then renders the markup from HelpMarkup into that field with entity
 * decoding. The platform's close shortcut and Escape both close the window, which deletes itself
 * on closing, so a later ShowInstance builds and renders it again.
 */
#include "gui/winHelp.h"

#include "gui/SingleWindow.h"

#include "gui/Anchors.h"
#include "gui/Fonts.h"
#include "gui/MarkupRenderer.h"

#include <QPointer>
#include <QShortcut>
#include <QTextEdit>

// The factory makes the window with owner as its parent.
winHelp* winHelp::ShowInstance(QWidget* owner)
{
    return SingleWindow<winHelp>::Show([owner] { return new winHelp(owner); });
}

winHelp* winHelp::Instance()
{
    return SingleWindow<winHelp>::Instance();
}

// CustomizeWindowHint turns off the default decorations, so only a title, a system menu, a
// minimise button and a close button are given; no maximise button is listed.
winHelp::winHelp(QWidget* owner)
    : QWidget(owner, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("winHelp"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Help"));
    setAccessibleName(QStringLiteral("Help"));
    // Very loose size limits, so the user may shrink the window almost to nothing or make it as
    // large as the screen allows.
    setMinimumSize(64, 64);
    setMaximumSize(32000, 32000);
    // The window is first sized to the design size, which is also the reference size handed to
    // Anchors for the rectangles added below.
    resize(LayoutWidth, LayoutHeight);
    _anchors = new Anchors(this, QSize(LayoutWidth, LayoutHeight));

    EditField1 = new QTextEdit(this);
    EditField1->setObjectName(QStringLiteral("EditField1"));
    EditField1->setAccessibleName(QStringLiteral("Help text"));
    // Read-only text, with Tab moving the focus on rather than inserting a tab character.
    EditField1->setReadOnly(true);
    EditField1->setTabChangesFocus(true);
    // The vertical scroll bar is always shown and the horizontal one never, because lines wrap at
    // the widget's width and so never run past it.
    EditField1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    EditField1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    EditField1->setLineWrapMode(QTextEdit::WidgetWidth);
    // The system font is set to 12 points for the body text; the markup's own font sizes are used
    // for headings and tables.
    QFont font = Fonts::System();
    font.setPointSize(12);
    EditField1->setFont(font);
    // The field's border lies outside the window, so the text keeps a margin of its own.
    EditField1->document()->setDocumentMargin(8);
    // White base and black text regardless of the desktop theme, so the markup's colours and
    // tables read the same everywhere.
    QPalette palette = EditField1->palette();
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Text, Qt::black);
    EditField1->setPalette(palette);
    // Two pixels beyond every edge, so the field's border is not seen.
    _anchors->Add(EditField1, QRect(-2, -2, 402, 402), Anchors::Left | Anchors::Top | Anchors::Right | Anchors::Bottom);
    // The text is rendered once, at construction; nothing renders it again while the window is
    // open.
    EditField1_Open();
    // One QShortcut per key, each parented to the window so it goes away with it. Both keys call
    // close, which triggers WA_DeleteOnClose.
    for (const QKeySequence& key : {QKeySequence(QKeySequence::Close), QKeySequence(Qt::Key_Escape)}) {
        connect(new QShortcut(key, this), &QShortcut::activated, this, &QWidget::close);
    }
}

// The markup writes angle brackets that are meant as text, such as the date placeholders, as &lt;
// and &gt;. The Decode mode is passed along with the markup into RenderMarkup.
void winHelp::EditField1_Open()
{
    RenderMarkup(EditField1, HelpMarkup(), MarkupEntities::Decode);
}

// Returns one literal: the adjacent string pieces join at compile time. It uses a small tag set
// (font size, b, i, tt), and newlines break lines, with blank lines between paragraphs and two
// blank lines before each bold heading. Quotes and backslashes are escaped for C++, so \" shows as
// a quote and the doubled backslash in the link pattern shows as one backslash before the dot. The
// aligned columns inside tt blocks depend on the spaces written here, so edits must keep them
// lined up.
QString winHelp::HelpMarkup()
{
    return QStringLiteral(
        "<font size=\"14\"><b>Tessaly - Help</b></font>\n"
        "\n"
        "Tessaly downloads puzzle files, or any other files whose names contain dates, for a span of dates. "
        "The addresses to download from are stored in an external file, <i>sources.txt</i>, in the same folder "
        "as the application. An installed Tessaly keeps it in your data folder, ~/.local/share/tessaly.\n"
        "\n"
        "\n"
        "<b>Downloading Puzzles</b>\n"
        "Choose a source in the pull-down menu, enter valid first and last dates and press \"Start\". A dialog "
        "opens: pick the folder that receives the downloads and press \"Select\".\n"
        "\n"
        "\n"
        "<b>Adding Sources to sources.txt</b>\n"
        "Sources are listed one per line. They can be added with 'File/Sources...', whose dialog adds, edits and "
        "deletes sources; double-click a field to edit it. They can also be added with a text editor. Each source "
        "has 2 or 3 fields separated by TAB characters:\n"
        "\n"
        "         <i>Name&lt;TAB&gt;File URL&lt;TAB&gt;Referer URL</i>\n"
        "\n"
        "<i>Name</i>: the name shown for the source in the pull-down menu.\n"
        "\n"
        "<i>File URL</i>: the address each day's file is downloaded from. The date in it is written with "
        "placeholders:\n"
        "\n"
        "<font size=\"10\"><tt>&lt;YYYY&gt;   year, 4 digits: 2007\n"
        "&lt;YY&gt;     year, 2 digits with leading 0: 07 for 2007\n"
        "&lt;Y&gt;      year, 1 or 2 digits: 7 for 2007\n"
        "&lt;MMM&gt;    month, 3 characters: APR for April\n"
        "&lt;MM&gt;     month, 2 digits with leading 0: 04 for April\n"
        "&lt;M&gt;      month, 1 or 2 digits: 4 for April\n"
        "&lt;DD&gt;     day, 2 digits with leading 0: 09 for 9\n"
        "&lt;D&gt;      day, 1 or 2 digits: 9</tt></font>\n"
        "\n"
        "<i>Referer URL</i> (optional): some web sites require the \"Referer\" header of download requests to be "
        "set correctly. Give the address of the page that links to the files.\n"
        "\n"
        "<i>Examples:</i>\n"
        "\n"
        "Morning Crossword    http://puzzles.example.com/daily/mc&lt;YY&gt;&lt;MM&gt;&lt;DD&gt;.puz\n"
        "\n"
        "Weekend Acrostic    http://www.example.org/acrostic/&lt;YYYY&gt;/wa&lt;MMM&gt;&lt;D&gt;.puz\n"
        "\n"
        "\n"
        "<b>Files Found on a Page</b>\n"
        "A fourth field may hold the source's options, \"key=value\" pairs separated by \";\" (the Options... "
        "button of the Sources window writes them). Four of them serve publishers whose files carry no date:\n"
        "\n"
        "<i>link=PATTERN</i>: the URL names the day's page; the file's address is the first match of the regular "
        "expression PATTERN in it (its first group, if it has one), placeholders expanded, relative addresses "
        "resolved.\n"
        "\n"
        "<i>json=POINTER</i>: the URL names a JSON page; the file's address is the text at that JSON pointer.\n"
        "\n"
        "<i>name=TEMPLATE</i>: the name the file is saved under, with placeholders; without it, the last part of the "
        "file's address.\n"
        "\n"
        "<i>header=NAME: VALUE</i>: a header line sent with every request of the source; it may be given more than "
        "once. Host, Content-Length, Transfer-Encoding and Connection cannot be set.\n"
        "\n"
        "<i>Examples (fourth field):</i>\n"
        "\n"
        "link=href=\"([^\"]+\\.puz)\"\n"
        "\n"
        "json=/puzzle/download\n"
        "\n"
        "link=/files/[0-9a-f]+\\.puz; name=daily-&lt;YYYY&gt;-&lt;MM&gt;-&lt;DD&gt;.puz\n"
        "\n"
        "json=/file; header=Accept: application/json\n"
        "\n"
        "Options... has a Test button that fetches the page of a day and shows the address it finds. In the "
        "Calendar, Enter or a double-click opens a day's file; File/Open Folder opens the folder of the last run.\n"
        "\n"
        "\n"
        "<b>Proxy Settings</b>\n"
        "Tessaly supports simple web proxies. To use one, choose \"Preferences...\", tick \"Use Web Proxy\" and "
        "fill in the settings of your network's proxy.\n"
        "\n"
        "\n"
        "<b>Source Options</b>\n"
        "A fourth field after the referer holds the source's options: key=value pairs separated by \";\". "
        "When the source needs no referer, leave the third field empty, so that two TABs come before the "
        "options:\n"
        "\n"
        "<font "
        "size=\"10\"><tt>Daily&lt;TAB&gt;https://example.com/dp&lt;YY&gt;&lt;MM&gt;&lt;DD&gt;.puz&lt;TAB&gt;&lt;TAB&gt;"
        "days=mon-sat; kind=puz</tt></font>\n"
        "\n"
        "Options typed into the third field would be sent as the Referer: the Sources window marks such a "
        "referer with a warning. \"Options...\" in the Sources window sets them for the current row, and the "
        "list shows them in its fourth column:\n"
        "\n"
        "<font size=\"10\"><tt>days=      the weekdays the source publishes: mon-sat, sat,sun\n"
        "from=      the first day it has: 2020-01-01\n"
        "until=     the last day it has\n"
        "tz=        its time zone: America/New_York\n"
        "at=        when a day comes out there: 18:00\n"
        "kind=      what a good file is: puz pdf png jpeg gif xml json any\n"
        "min=       smaller files are rejected, in bytes\n"
        "repeat=    ok: a file like the day before's is good\n"
        "wait=      seconds between files (default 1)\n"
        "retries=   asks again after a 429 or 503 (default 3)\n"
        "stop=      failed days in a row that end a run\n"
        "http=      1.0: a connection per file\n"
        "agent=     the User-Agent sent\n"
        "redirects= follow: redirects are followed\n"
        "cookies=   a cookies.txt file sent along</tt></font>\n"
        "\n"
        "\n"
        "<b>The Calendar</b>\n"
        "\"File/Calendar...\" shows the days of the selected source in its folder, a month at a time, each "
        "in the colour of what is known of it: fetched by Tessaly, in the folder but not fetched by Tessaly, "
        "failed, removed since it was fetched, not published, or never tried. Selected days keep their colour "
        "and get a frame. Select a span with the mouse or with Shift and the arrow keys (Page Up and Page Down "
        "turn the month) and press \"Fetch missing\" to fetch its days that have no good file. The calendar "
        "follows its folder and every run, the window's or the command line's, while it is open; it opens on "
        "the month it was left on for the source, else on the source's latest fetched day.\n"
        "\n"
        "\n"
        "<b>The Log's Results</b>\n"
        "Each day gets one line, the file's name and how it ended:\n"
        "\n"
        "<font size=\"10\"><tt>OK                        the file was saved\n"
        "404:Not Found             the server's status\n"
        "0:No valid HTTP response  no status line\n"
        "File not found            a \"no such file\" page\n"
        "File is NIL               an answer without a file\n"
        "Incomplete (N of M bytes) it broke off\n"
        "Error N                   no connection; run ends\n"
        "Cancelled                 the run was stopped\n"
        "Skipped (why)             exists, not published\n"
        "Rejected (why)            empty, an HTML page</tt></font>\n"
        "\n"
        "At the end of a run the line below the log sums it up, such as \"31 days: 26 OK, 4 skipped, 1 "
        "failed, 0 rejected, into ~/Tessaly/Daily\"; \"File/Open Folder\" shows that folder.\n"
        "\n"
        "\n"
        "<b>The Command-Line Runner</b>\n"
        "tessaly-fetch fetches without a window, for scripts and timers, from the same sources.txt:\n"
        "\n"
        "<font size=\"10\"><tt>tessaly-fetch -d ~/Puzzles Daily 2024-03-01 2024-03-31\n"
        "tessaly-fetch --all --missing today-6 today\n"
        "tessaly-fetch --option days=mon-sat 'https://example.com/dp&lt;YY&gt;&lt;MM&gt;&lt;DD&gt;.puz' "
        "today</tt></font>\n"
        "\n"
        "It prints the log's lines, or one JSON object a day with --json, and the run's summary on standard "
        "error. The systemd timer tessaly-fetch@SOURCE.timer runs it every morning; with --notify it tells "
        "the desktop when a run saved new files or days failed. \"man tessaly-fetch\" says more.");
}
