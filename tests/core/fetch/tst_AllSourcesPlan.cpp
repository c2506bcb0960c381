/*
 * Tests three helpers from AllSourcesPlan. FolderName turns a source name into one folder name
 * that can neither climb out of its parent nor collide with another name's folder. FolderFor
 * chooses where a source's files go. ByServer groups the sources whose URLs reach the same server.
 * Each data function feeds a table to its slot, and folderNamesNeverMeet checks that the mapping
 * stays one-to-one over names built to collide.
 */
#include "core/fetch/AllSourcesPlan.h"

#include <QDir>
#include <QSet>
#include <QTest>

using namespace AllSourcesPlan;

class tst_AllSourcesPlan : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void folderName_data();
    void folderName();
    void folderNamesNeverMeet();
    void folderFor_data();
    void folderFor();
    void byServer_data();
    void byServer();
};

void tst_AllSourcesPlan::folderName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("folder");
    QTest::newRow("plain") << "Daily"
                           << "Daily";
    QTest::newRow("blanks and letters of any script")
        << QStringLiteral("Daily Caf\u00e9 \u65e5\u520a") << QStringLiteral("Daily Caf\u00e9 \u65e5\u520a");
    // A slash becomes %2F, so a name can never add a level of folders.
    QTest::newRow("a slash") << "News/Daily"
                             << "News%2FDaily";
    QTest::newRow("climbing out") << "../../etc"
                                  << "..%2F..%2Fetc";
    QTest::newRow("absolute") << "/tmp"
                              << "%2Ftmp";
    // A name of only "." or ".." would mean this folder or its parent, so every dot in it is
    // escaped; three dots or a leading dot are ordinary names and stay as they are.
    QTest::newRow("dot") << "."
                         << "%2E";
    QTest::newRow("dot dot") << ".."
                             << "%2E%2E";
    QTest::newRow("three dots are a name") << "..."
                                           << "...";
    QTest::newRow("a leading dot is a name") << ".hidden"
                                             << ".hidden";
    // The percent sign itself becomes %25, which keeps an escaped name apart from a name that
    // already held the escape, such as "a%2Fb" against "a/b".
    QTest::newRow("percent") << "50% off"
                             << "50%25 off";
    // Control characters are written as %XX for each of their UTF-8 bytes: U+0085 is two bytes,
    // hence %C2%85 in the next row.
    QTest::newRow("control characters") << QStringLiteral("a\nb\u001b[31mc\u007f") << "a%0Ab%1B[31mc%7F";
    QTest::newRow("a C1 control character, as UTF-8") << QStringLiteral("a\u0085b") << "a%C2%85b";
    QTest::newRow("NUL") << QString(QChar(0)) << "%00";
    // An empty name cannot be a folder, so it becomes a bare "%"; the uniqueness test keeps this
    // apart from the names "%" and "%25".
    QTest::newRow("empty") << ""
                           << "%";
}

void tst_AllSourcesPlan::folderName()
{
    QFETCH(QString, name);
    QFETCH(QString, folder);
    QCOMPARE(FolderName(name), folder);
    // One folder right inside the parent, whatever the name.
    const QString parent = QStringLiteral("/home/jo/Tessaly");
    // Beyond the exact text, joining the folder to a parent and cleaning the path must leave
    // exactly one level below that parent. section(…, 0, -2) drops the last component, so
    // "/home/jo/Tessaly/News%2FDaily" gives the parent back, whereas a raw ".." would have cleaned
    // to "/home/jo".
    QCOMPARE(QDir::cleanPath(parent + QLatin1Char('/') + FolderName(name)).section(QLatin1Char('/'), 0, -2), parent);
}

void tst_AllSourcesPlan::folderNamesNeverMeet()
{
    // Names that a simpler rule (a slash made "_", dots dropped) would put into one folder.
    const QStringList names{"a/b", "a_b", "a%2Fb", "a%b", ".", "%2E", "..", "%2E%2E", "", "%", "%25", "a\nb", "a%0Ab"};
    QSet<QString> folders;
    for (const QString& name : names) {
        folders.insert(FolderName(name));
    }
    // The set holds one entry per distinct folder, so equal sizes mean that no two of the 13 names
    // share a folder.
    QCOMPARE(folders.size(), names.size());
}

void tst_AllSourcesPlan::folderFor_data()
{
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QString>("remembered");
    QTest::addColumn<QString>("folder");
    // An explicit parent comes first and gets the escaped source name appended. A remembered
    // folder is used as it stands, without the name. With neither, the folder is Tessaly plus the
    // escaped name under the home folder passed in.
    QTest::newRow("-d wins over the remembered folder") << "/data/puzzles"
                                                        << "/elsewhere"
                                                        << "/data/puzzles/News%2FDaily";
    QTest::newRow("the remembered folder") << ""
                                           << "/home/jo/my puzzles"
                                           << "/home/jo/my puzzles";
    QTest::newRow("neither: under the home folder") << ""
                                                    << ""
                                                    << "/home/jo/Tessaly/News%2FDaily";
}

void tst_AllSourcesPlan::folderFor()
{
    QFETCH(QString, parent);
    QFETCH(QString, remembered);
    QFETCH(QString, folder);
    QCOMPARE(FolderFor(QStringLiteral("News/Daily"), parent, remembered, QStringLiteral("/home/jo")), folder);
}

void tst_AllSourcesPlan::byServer_data()
{
    QTest::addColumn<QStringList>("templates");
    QTest::addColumn<QList<QList<int>>>("groups");
    QTest::newRow("one server") << QStringList{"http://a.test/x<D>.puz", "http://a.test/y<D>.puz"}
                                << QList<QList<int>>{{0, 1}};
    // Servers compare by scheme, host and effective port: letter case, an explicit default port
    // and a user name with password do not split a group.
    QTest::newRow("letter case, the default port and a user name are the same server")
        << QStringList{"http://a.test/x.puz", "HTTP://A.Test:80/y.puz", "http://jo:pw@a.test/z.puz"}
        << QList<QList<int>>{{0, 1, 2}};
    // https with :443 joins https with no port, while :8080, another scheme or another host each
    // start a group of their own.
    QTest::newRow("another port, scheme or host is another server")
        << QStringList{"http://a.test/1", "http://a.test:8080/2", "https://a.test/3", "http://b.test/4",
                       "https://a.test:443/5"}
        << QList<QList<int>>{{0}, {1}, {2, 4}, {3}};
    // Groups are lists of indices into the input, ordered by the first source in each group.
    QTest::newRow("groups in the order of their first source")
        << QStringList{"http://b.test/1", "http://a.test/2", "http://b.test/3"} << QList<QList<int>>{{0, 2}, {1}};
    // The template is expanded for the given day before the host is read: with 2008-02-27, s<YYYY>
    // becomes s2008 and joins the second source, while s2009 stays apart.
    QTest::newRow("a host named by the day, as that day's URL names it")
        << QStringList{"http://s<YYYY>.test/1", "http://s2008.test/2", "http://s2009.test/3"}
        << QList<QList<int>>{{0, 1}, {2}};
    QTest::newRow("none") << QStringList{} << QList<QList<int>>{};
}

void tst_AllSourcesPlan::byServer()
{
    QFETCH(QStringList, templates);
    QFETCH(QList<QList<int>>, groups);
    QList<Source> sources;
    for (const QString& urlTemplate : templates) {
        // Each source gets a distinct name S0, S1, and so on; the groups are compared by position
        // in this list.
        sources.append(Source(QStringLiteral("S%1").arg(sources.size()), urlTemplate));
    }
    QCOMPARE(ByServer(sources, Date(2008, 2, 27)), groups);
}

QTEST_GUILESS_MAIN(tst_AllSourcesPlan)
#include "tst_AllSourcesPlan.moc"
