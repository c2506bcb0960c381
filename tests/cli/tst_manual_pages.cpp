// The manual pages as man shows them: rendered without a warning, found by name, and
// tessaly-fetch's page naming every option that its --help lists.
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

namespace {

// The outcome of one program run. exitCode stays -1 and err carries a message when the program did
// not finish normally.
struct Ran
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Waits up to 30 seconds. On a timeout or a crash it returns a message in err instead of the
// output, so a caller that expects empty stderr or exit code 0 fails and shows that message.
Ran RunProgram(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    Ran ran;
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit) {
        ran.err = program.toUtf8() + " did not finish";
        return ran;
    }
    ran.exitCode = process.exitCode();
    ran.out = process.readAllStandardOutput();
    ran.err = process.readAllStandardError();
    return ran;
}

// The section 1 page file under the share folder the build defines, for example
// ".../man/man1/tessaly-fetch.1".
QString Page(const QString& name)
{
    return QStringLiteral(TESSALY_SHARE "/man/man1/") + name + QStringLiteral(".1");
}

// man as a person at an 80-column terminal runs it.
QProcessEnvironment ManEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // A fixed UTF-8 C locale makes the output's encoding and its headings the same on every
    // machine.
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    environment.insert(QStringLiteral("MANWIDTH"), QStringLiteral("80"));
    // MANPATH holds only this share folder, so "man -w name" can resolve only to the page built
    // here.
    environment.insert(QStringLiteral("MANPATH"), QStringLiteral(TESSALY_SHARE "/man"));
    // The pager variables are removed so that none comes from the test's environment.
    environment.remove(QStringLiteral("MANPAGER"));
    environment.remove(QStringLiteral("PAGER"));
    return environment;
}

} // namespace

class tst_manual_pages : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void rendersWithoutWarnings_data();
    void rendersWithoutWarnings();
    void everyOptionOfTheHelpIsInThePage();
    void fileNamesAndPathsAreWhole_data();
    void fileNamesAndPathsAreWhole();
    void everyJsonResultIsDescribed();
};

void tst_manual_pages::rendersWithoutWarnings_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("sections");
    // Each heading must appear as a line of its own in the rendered page.
    QTest::newRow("tessaly") << "tessaly"
                             << QStringList{"NAME",        "SYNOPSIS",    "DESCRIPTION", "OPTIONS", "DATES",
                                            "EXIT STATUS", "ENVIRONMENT", "FILES",       "EXAMPLES"};
    QTest::newRow("tessaly-fetch") << "tessaly-fetch"
                                   << QStringList{"NAME",        "SYNOPSIS",  "DESCRIPTION", "OPTIONS",
                                                  "DAYS",        "WEB PROXY", "JSON OUTPUT", "EXIT STATUS",
                                                  "ENVIRONMENT", "FILES",     "EXAMPLES"};
}

void tst_manual_pages::rendersWithoutWarnings()
{
    QFETCH(QString, name);
    QFETCH(QStringList, sections);
    const Ran rendered = RunProgram(
        QStringLiteral("man"), {QStringLiteral("--warnings=all"), QStringLiteral("-l"), Page(name)}, ManEnvironment());
    // With --warnings=all every groff warning goes to stderr, so empty stderr means the page
    // renders cleanly.
    QCOMPARE(rendered.err, QByteArray());
    QCOMPARE(rendered.exitCode, 0);
    const QStringList lines = QString::fromUtf8(rendered.out).split(QLatin1Char('\n'));
    for (const QString& section : sections) {
        // QStringList::contains compares whole lines, so the heading must stand alone on its line.
        QVERIFY2(lines.contains(section), qPrintable(section));
    }
    // Nothing runs past the edge of the terminal, examples included.
    for (const QString& line : lines) {
        // 80 is the width that MANWIDTH sets.
        QVERIFY2(line.size() <= 80, qPrintable(line));
    }

    // man finds the page by its name, and whatis (man -k) by its NAME line.
    const Ran found = RunProgram(QStringLiteral("man"), {QStringLiteral("-w"), name}, ManEnvironment());
    // man -w prints the file it would show; equality with Page(name) proves lookup through MANPATH
    // finds this very file.
    QCOMPARE(found.out.trimmed(), Page(name).toUtf8());
    const Ran whatis = RunProgram(QStringLiteral("lexgrog"), {Page(name)}, ManEnvironment());
    QCOMPARE(whatis.exitCode, 0);
    // lexgrog reads the NAME line the way the whatis database does; its output has to hold the
    // quoted "name - fetch ..." line.
    QVERIFY2(whatis.out.contains(": \"" + name.toUtf8() + " - fetch "), whatis.out.constData());
}

void tst_manual_pages::everyOptionOfTheHelpIsInThePage()
{
    const Ran help = RunProgram(QStringLiteral(TESSALY_FETCH), {QStringLiteral("--help")}, ManEnvironment());
    QCOMPARE(help.exitCode, 0);
    // The options are the lines of the Options: block that start with a dash: "-d, --dir <FOLDER>".
    const QString text = QString::fromUtf8(help.out);
    // Takes the text after the first "Options:" line up to the first blank line.
    const QString block = text.section(QStringLiteral("Options:\n"), 1).section(QStringLiteral("\n\n"), 0, 0);
    // From "  -d, --dir <FOLDER>" group 1 takes "-d" and group 2 "--dir"; a line with only a long
    // option fills just group 2.
    static const QRegularExpression option(QStringLiteral("^\\s+(-\\w)?(?:, )?(--[\\w-]+)?"),
                                           QRegularExpression::MultilineOption);
    QSet<QString> options;
    for (auto it = option.globalMatch(block); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        for (const int group : {1, 2}) {
            if (!match.captured(group).isEmpty()) {
                options.insert(match.captured(group));
            }
        }
    }
    // Checks that the block was really found and parsed, so an empty set cannot pass the loop
    // below.
    QVERIFY2(options.size() >= 10 && options.contains(QStringLiteral("--json")) &&
                 options.contains(QStringLiteral("-d")),
             qPrintable(block));

    // The page's OPTIONS section runs up to the next all-capital heading line; a newline is put in
    // front so that the first entry also begins with "\n".
    const Ran page = RunProgram(QStringLiteral("man"), {QStringLiteral("-l"), Page(QStringLiteral("tessaly-fetch"))},
                                ManEnvironment());
    // The OPTIONS section of the page, each option at the start of its entry.
    const QString options_section =
        QLatin1Char('\n') + QString::fromUtf8(page.out)
                                .section(QStringLiteral("\nOPTIONS\n"), 1)
                                .section(QRegularExpression(QStringLiteral("\n[A-Z][A-Z ]+\n")), 0, 0);
    for (const QString& name : options) {
        // An entry starts seven spaces in, after an optional short form, and the name must be
        // followed by a space, comma or newline; so "--proxy" does not match "--no-proxy" or
        // "--proxy-foo".
        const QRegularExpression entry(QStringLiteral("\n {7}(-\\w, )?") + QRegularExpression::escape(name) +
                                       QStringLiteral("[ ,\n]"));
        QVERIFY2(options_section.contains(entry), qPrintable(name + QStringLiteral(" is not in the page")));
    }
}

void tst_manual_pages::fileNamesAndPathsAreWhole_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("whole");
    const QString share = QStringLiteral(TESSALY_SHARE);
    QTest::newRow("tessaly") << "tessaly"
                             << QStringList{share + "/tessaly/default-sources.txt", "~/.local/share/tessaly/sources.txt",
                                            "Daily<TAB>https://example.com/cs<YY><MM><DD>.puz<TAB><TAB>days=mon-sat"};
    QTest::newRow("tessaly-fetch") << "tessaly-fetch"
                                   << QStringList{share + "/tessaly/default-sources.txt",
                                                  share + "/systemd/user/tessaly-fetch@.service",
                                                  share + "/systemd/user/tessaly-fetch@.timer",
                                                  "tessaly-fetch@all.service.d/all-sources.conf",
                                                  "~/.local/share/tessaly/sources.txt",
                                                  "~/.local/share/tessaly/history.sqlite",
                                                  "'https://example.com/cs<YY><MM><DD>.puz'",
                                                  "Daily<TAB>https://example.com/cs<YY><MM><DD>.puz<TAB><TAB>days=mon-sat"};
}

void tst_manual_pages::fileNamesAndPathsAreWhole()
{
    // At 80 columns no word is hyphenated, and each file name, path and example stays on one line
    // as it is typed.
    QFETCH(QString, name);
    QFETCH(QStringList, whole);
    const Ran rendered = RunProgram(QStringLiteral("man"), {QStringLiteral("-l"), Page(name)}, ManEnvironment());
    QCOMPARE(rendered.exitCode, 0);
    const QStringList lines = QString::fromUtf8(rendered.out).split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        // A line that ends in a hyphen, either the Unicode hyphen groff inserts or an ASCII one
        // after a letter, means a word was split.
        QVERIFY2(!line.endsWith(QChar(0x2010)) && !QRegularExpression(QStringLiteral("\\w-$")).match(line).hasMatch(),
                 qPrintable(line));
    }
    for (const QString& text : whole) {
        // A build folder deeper than the page is wide may only break after a slash: the path is
        // then whole with its line ends taken out.
        const bool fits = text.size() <= 64;
        // Texts up to 64 characters must appear within a single line. Longer ones are checked in
        // the joined lines with spaces removed; none of these texts holds a space, so this only
        // drops indentation, and a path broken after a slash becomes whole again.
        QVERIFY2(fits ? !lines.filter(text).isEmpty()
                      : QString(lines.join(QString())).remove(QLatin1Char(' ')).contains(text),
                 qPrintable(text));
    }
}

void tst_manual_pages::everyJsonResultIsDescribed()
{
    const Ran page = RunProgram(QStringLiteral("man"), {QStringLiteral("-l"), Page(QStringLiteral("tessaly-fetch"))},
                                ManEnvironment());
    // simplified() turns line breaks and indentation into single spaces, so a description wrapped
    // across lines still matches.
    const QString json = QString::fromUtf8(page.out)
                             .section(QStringLiteral("\nJSON OUTPUT\n"), 1)
                             .section(QRegularExpression(QStringLiteral("\n[A-Z][A-Z ]+\n")), 0, 0)
                             .simplified();
    // Each result the runner can give, most with what it means.
    for (const char* result : {"ok,", "http-status (", "file-not-found (", "file-is-nil (", "incomplete (", "error (",
                               "cancelled (", "skipped (", "rejected ("}) {
        // The comma or parenthesis after each name makes it match where the result is listed with
        // its description, not a bare mention.
        QVERIFY2(json.contains(QString::fromUtf8(result)), result);
    }
}

QTEST_GUILESS_MAIN(tst_manual_pages)
#include "tst_manual_pages.moc"
