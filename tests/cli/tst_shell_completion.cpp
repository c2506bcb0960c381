// Completion of tessaly-fetch in a real bash with bash-completion loaded, finding the script where
// an installation puts it, and in a real interactive zsh.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Loads the completion as bash-completion does for a command it has none for yet, from
// share/bash-completion/completions of a folder of XDG_DATA_DIRS, then completes the line given
// as the first argument with the cursor at its end. COMP_WORDS is split as readline splits it:
// at unquoted blanks, and at "=" which stands as a word of its own. Prints COMPREPLY, one a line.
const char kBashCompleter[] = R"(
. /usr/share/bash-completion/bash_completion
# bash-completion 2.12 renamed the loader; the old name stays for a while.
{ _comp_load tessaly-fetch || __load_completion tessaly-fetch; } 2>/dev/null || { echo "no completion found" >&2; exit 1; }
line=$1
words=() word= quote=
for ((i = 0; i < ${#line}; i++)); do
    c=${line:i:1}
    if [[ -n $quote ]]; then
        word+=$c
        [[ $c == "$quote" ]] && quote=
    elif [[ $c == '\' ]]; then
        word+=$c${line:i+1:1}
        ((i++))
    elif [[ $c == [\"\'] ]]; then
        quote=$c
        word+=$c
    elif [[ $c == ' ' ]]; then
        [[ -n $word ]] && words+=("$word")
        word=
    elif [[ $c == '=' ]]; then
        [[ -n $word ]] && words+=("$word")
        words+=("=")
        word=
    else
        word+=$c
    fi
done
words+=("$word")
COMP_WORDS=("${words[@]}")
COMP_CWORD=$((${#words[@]} - 1))
COMP_LINE=$line
COMP_POINT=${#line}
$(complete -p tessaly-fetch | sed -n 's/.*-F \([^ ]*\).*/\1/p') tessaly-fetch "${words[COMP_CWORD]}" "${words[COMP_CWORD-1]}"
for reply in "${COMPREPLY[@]}"; do printf '%s\n' "$reply"; done
)";

// Types the line and a TAB into an interactive zsh that loads the completion from fpath, and
// prints what zsh shows once `until` appears on its terminal.
const char kZshCompleter[] = R"(
zmodload zsh/zpty
zpty z zsh -f -i
zpty -w z 'PS1="> "; fpath=("$TESSALY_ZSH_FUNCTIONS" $fpath); autoload -Uz compinit; compinit -u -D'
zpty -n -w z "$1"$'\t'
zpty -r z shown "*$2*" || exit 1
print -r -- "$shown"
zpty -d z
)";

struct Ran
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

} // namespace

class tst_shell_completion : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void bash_data();
    void bash();
    void zsh_data();
    void zsh();

private:
    Ran Run(const QString& shell, const QStringList& arguments);
    QString Line(QString line) const;

    QTemporaryDir _dir;
    QString _sources;
};

void tst_shell_completion::initTestCase()
{
    QVERIFY(_dir.isValid());
    _sources = _dir.filePath(QStringLiteral("my sources.txt"));
    QFile file(_sources);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("Daily Puzzle\thttp://a.test/d<D>.puz\n"
               "Weekly\thttp://b.test/w<D>.puz\n"
               "Caf\xc3\xa9\thttp://c.test/c<D>.puz\n");
    file.close();
    QVERIFY(QDir().mkpath(_dir.filePath(QStringLiteral("out/sub folder"))));
    QFile(_dir.filePath(QStringLiteral("out/file.txt"))).open(QIODevice::WriteOnly);
}

QString tst_shell_completion::Line(QString line) const
{
    // SOURCES: the sources file, quoted as a person would type it; DIR: the scratch folder.
    return line.replace(QStringLiteral("SOURCES"), QLatin1Char('\'') + _sources + QLatin1Char('\''))
        .replace(QStringLiteral("DIR"), _dir.path());
}

Ran tst_shell_completion::Run(const QString& shell, const QStringList& arguments)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The runner of this build is the one on the PATH, as an installed one would be.
    environment.insert(QStringLiteral("PATH"), QFileInfo(QStringLiteral(TESSALY_FETCH)).path() + QLatin1Char(':') +
                                                   environment.value(QStringLiteral("PATH")));
    environment.insert(QStringLiteral("XDG_DATA_DIRS"), QStringLiteral(TESSALY_SHARE));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), _dir.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("TESSALY_ZSH_FUNCTIONS"), QStringLiteral(TESSALY_SHARE "/zsh/site-functions"));
    environment.insert(QStringLiteral("HOME"), _dir.path());
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    // zsh edits a line (and completes it) only on a terminal it knows.
    environment.insert(QStringLiteral("TERM"), QStringLiteral("xterm"));
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(_dir.path());
    process.start(shell, arguments);
    Ran ran;
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
        ran.err = "the shell did not finish: " + process.readAllStandardOutput();
        return ran;
    }
    ran.exitCode = process.exitCode();
    ran.out = process.readAllStandardOutput();
    ran.err = process.readAllStandardError();
    return ran;
}

void tst_shell_completion::bash_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("replies"); // in any order

    QTest::newRow("options") << "tessaly-fetch --s" << QStringList{"--sources", "--skip-existing"};
    QTest::newRow("one option") << "tessaly-fetch --no-p" << QStringList{"--no-proxy"};
    QTest::newRow("short options") << "tessaly-fetch -" << QStringList{"-d",
                                                                       "--dir",
                                                                       "--all",
                                                                       "--missing",
                                                                       "--sources",
                                                                       "--list",
                                                                       "--skip-existing",
                                                                       "--proxy",
                                                                       "--no-proxy",
                                                                       "--json",
                                                                       "--no-history",
                                                                       "--delay",
                                                                       "--retries",
                                                                       "--max-failures",
                                                                       "--follow-redirects",
                                                                       "-q",
                                                                       "--quiet",
                                                                       "--timeout",
                                                                       "-h",
                                                                       "--help",
                                                                       "--version"};
    QTest::newRow("sources of the --sources file")
        << "tessaly-fetch --sources SOURCES " << QStringList{"Daily Puzzle", "Weekly", QStringLiteral("Caf\u00e9")};
    QTest::newRow("a name with a blank, typed with a backslash")
        << "tessaly-fetch --sources SOURCES Daily\\ P" << QStringList{"Daily Puzzle"};
    QTest::newRow("a name typed in quotes") << "tessaly-fetch --sources SOURCES 'Dai" << QStringList{"Daily Puzzle"};
    QTest::newRow("--sources=FILE") << "tessaly-fetch --sources=SOURCES W" << QStringList{"Weekly"};
    QTest::newRow("after options that take values")
        << "tessaly-fetch -d out --timeout 5 --sources SOURCES --json C" << QStringList{QStringLiteral("Caf\u00e9")};
    QTest::newRow("no source matches") << "tessaly-fetch --sources SOURCES Monthly" << QStringList{};
    QTest::newRow("the first day") << "tessaly-fetch --sources SOURCES Weekly " << QStringList{"today", "yesterday"};
    QTest::newRow("the last day") << "tessaly-fetch Weekly today-6 t" << QStringList{"today"};
    QTest::newRow("nothing after the last day") << "tessaly-fetch Weekly today today " << QStringList{};
    QTest::newRow("nothing after --list") << "tessaly-fetch --list " << QStringList{};
    QTest::newRow("every source: no source, the first day")
        << "tessaly-fetch --sources SOURCES --all " << QStringList{"today", "yesterday"};
    QTest::newRow("every source: the last day") << "tessaly-fetch --all --missing today-6 t" << QStringList{"today"};
    QTest::newRow("every source: nothing after the last day")
        << "tessaly-fetch --sources SOURCES today today --all " << QStringList{};
    QTest::newRow("folders for -d") << "tessaly-fetch -d DIR/out/" << QStringList{"DIR/out/sub folder"};
    QTest::newRow("files for --sources") << "tessaly-fetch --sources DIR/m" << QStringList{"DIR/my sources.txt"};
    QTest::newRow("no guess for --timeout") << "tessaly-fetch --timeout " << QStringList{};
    QTest::newRow("no guess for --proxy=") << "tessaly-fetch --proxy=h" << QStringList{};
}

void tst_shell_completion::bash()
{
    QFETCH(QString, line);
    QFETCH(QStringList, replies);
    const Ran ran = Run(QStringLiteral("bash"), {QStringLiteral("-c"), QString::fromLatin1(kBashCompleter),
                                                 QStringLiteral("bash"), Line(line)});
    QVERIFY2(ran.exitCode == 0, ran.err.constData());
    QStringList got = QString::fromUtf8(ran.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    got.sort();
    QStringList want = replies;
    for (QString& reply : want) {
        reply.replace(QStringLiteral("DIR"), _dir.path());
    }
    want.sort();
    QCOMPARE(got, want);
}

void tst_shell_completion::zsh_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("until");     // what zsh shows once it has completed
    QTest::addColumn<QStringList>("shown"); // what it must show then
    QTest::addColumn<QStringList>("hidden"); // and what it must not

    QTest::newRow("source names") << "tessaly-fetch --sources SOURCES "
                                  << "Weekly" << QStringList{"Daily\\ Puzzle", "Weekly", QStringLiteral("Caf\u00e9")}
                                  << QStringList{"yesterday"};
    QTest::newRow("an option") << "tessaly-fetch --no-p"
                               << "--no-proxy" << QStringList{"tessaly-fetch --no-proxy"} << QStringList{};
    QTest::newRow("every source: days, no source names")
        << "tessaly-fetch --sources SOURCES --all "
        << "yesterday" << QStringList{"today", "yesterday"} << QStringList{"Weekly"};
}

void tst_shell_completion::zsh()
{
    QFETCH(QString, line);
    QFETCH(QString, until);
    QFETCH(QStringList, shown);
    QFETCH(QStringList, hidden);
    const Ran ran =
        Run(QStringLiteral("zsh"), {QStringLiteral("-f"), QStringLiteral("-c"), QString::fromLatin1(kZshCompleter),
                                    QStringLiteral("zsh"), Line(line), until});
    QVERIFY2(ran.exitCode == 0, ran.err.constData());
    const QString screen = QString::fromUtf8(ran.out);
    for (const QString& text : shown) {
        QVERIFY2(screen.contains(text), qPrintable(text + QStringLiteral(" not in: ") + screen));
    }
    for (const QString& text : hidden) {
        QVERIFY2(!screen.contains(text), qPrintable(text + QStringLiteral(" in: ") + screen));
    }
}

QTEST_GUILESS_MAIN(tst_shell_completion)
#include "tst_shell_completion.moc"
