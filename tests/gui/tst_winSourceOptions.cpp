#include "gui/winSourceOptions.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimeEdit>

class tst_winSourceOptions : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void showsEveryKey();
    void controlsGiveTheField();
    void unreadableFieldIsShown();
    void badEntriesKeepTheWindowOpen_data();
    void badEntriesKeepTheWindowOpen();

private:
    static void PressOk(winSourceOptions& w)
    {
        w.findChild<QDialogButtonBox*>(QStringLiteral("buttons"))->button(QDialogButtonBox::Ok)->click();
    }
};

void tst_winSourceOptions::showsEveryKey()
{
    const QString field = QStringLiteral("http=1.0; wait=0.5; retries=1; stop=0; agent=A b; redirects=follow; "
                                         "cookies=c.txt; days=mon,wed,fri; tz=Europe/Paris; at=-02:30; "
                                         "from=2020-01-01; until=2021-01-01; kind=pdf; min=10; repeat=ok; future=1");
    winSourceOptions w(QStringLiteral("Daily"), field, nullptr);
    QCOMPARE(w.windowTitle(), QStringLiteral("Options of Daily"));
    QVERIFY(w.problem->isHidden());
    QCOMPARE(w.httpVersion->currentIndex(), 1);
    QCOMPARE(w.wait->value(), 0.5);
    QCOMPARE(w.retries->value(), 1);
    QCOMPARE(w.stopAfter->value(), 0);
    QCOMPARE(w.stopAfter->text(), QStringLiteral("never"));
    QCOMPARE(w.agent->text(), QStringLiteral("A b"));
    QVERIFY(w.followRedirects->isChecked());
    QCOMPARE(w.cookiesFile->text(), QStringLiteral("c.txt"));
    QList<bool> days;
    for (QCheckBox* box : w.weekdays) {
        days << box->isChecked();
    }
    QCOMPARE(days, (QList<bool>{true, false, true, false, true, false, false}));
    QCOMPARE(w.weekdays.first()->text(), QStringLiteral("Mon"));
    QCOMPARE(w.timeZone->currentText(), QStringLiteral("Europe/Paris"));
    QVERIFY(w.releaseSet->isChecked());
    QCOMPARE(w.releaseDay->currentIndex(), 0); // the day before
    QCOMPARE(w.releaseTime->time(), QTime(21, 30));
    QVERIFY(w.fromSet->isChecked());
    QCOMPARE(w.from->date(), QDate(2020, 1, 1));
    QCOMPARE(w.until->date(), QDate(2021, 1, 1));
    QCOMPARE(w.kind->currentData().toString(), QStringLiteral("pdf"));
    QCOMPARE(w.minBytes->value(), 10);
    QVERIFY(w.repeatAllowed->isChecked());
    // Unchanged, the window gives back what it was given, in its own order, the unknown pair last.
    QCOMPARE(w.OptionsField(), QStringLiteral("http=1.0; wait=0.5; retries=1; stop=0; agent=A b; redirects=follow; "
                                              "cookies=c.txt; days=mon,wed,fri; tz=Europe/Paris; at=-02:30; "
                                              "from=2020-01-01; until=2021-01-01; kind=pdf; min=10; repeat=ok; "
                                              "future=1"));
}

void tst_winSourceOptions::controlsGiveTheField()
{
    winSourceOptions w(QStringLiteral("Daily"), QString(), nullptr);
    QCOMPARE(w.OptionsField(), QString());
    // No typing of the syntax: every value comes from a control.
    w.wait->setValue(2);
    w.weekdays.last()->setChecked(false); // no Sundays
    w.timeZone->setCurrentText(QStringLiteral("America/New_York"));
    w.releaseSet->setChecked(true);
    w.releaseDay->setCurrentIndex(1);
    w.releaseTime->setTime(QTime(6, 0));
    w.untilSet->setChecked(true);
    w.until->setDate(QDate(2024, 5, 31));
    w.kind->setCurrentIndex(w.kind->findData(QStringLiteral("puz")));
    w.repeatAllowed->setChecked(true);
    QCOMPARE(w.OptionsField(), QStringLiteral("wait=2; days=mon-sat; tz=America/New_York; at=06:00; until=2024-05-31; "
                                              "kind=puz; repeat=ok"));
    // The last weekday cannot be cleared: a source publishes on some day.
    for (QCheckBox* box : w.weekdays) {
        box->setChecked(false);
    }
    QCOMPARE(int(std::count_if(w.weekdays.cbegin(), w.weekdays.cend(), [](QCheckBox* b) { return b->isChecked(); })),
             1);
}

void tst_winSourceOptions::unreadableFieldIsShown()
{
    winSourceOptions w(QStringLiteral("Daily"), QStringLiteral("wait=soon; days=sun"), nullptr);
    QVERIFY(!w.problem->isHidden());
    QVERIFY2(w.problem->text().contains(QStringLiteral("wait=soon")), qPrintable(w.problem->text()));
    // What could be read is shown; OK stores the default for the value that could not.
    QCOMPARE(w.OptionsField(), QStringLiteral("days=sun"));
}

void tst_winSourceOptions::badEntriesKeepTheWindowOpen_data()
{
    QTest::addColumn<QString>("zone");
    QTest::addColumn<bool>("datesReversed");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("good") << "Asia/Tokyo" << false << true;
    QTest::newRow("unknown zone") << "Nowhere/Atlantis" << false << false;
    QTest::newRow("last day before the first") << "" << true << false;
}

void tst_winSourceOptions::badEntriesKeepTheWindowOpen()
{
    QFETCH(QString, zone);
    QFETCH(bool, datesReversed);
    QFETCH(bool, accepted);
    winSourceOptions w(QStringLiteral("Daily"), QString(), nullptr);
    w.show();
    if (!zone.isEmpty()) {
        w.timeZone->setCurrentText(zone);
    }
    if (datesReversed) {
        w.fromSet->setChecked(true);
        w.untilSet->setChecked(true);
        w.from->setDate(QDate(2024, 2, 1));
        w.until->setDate(QDate(2024, 1, 1));
    }
    PressOk(w);
    QCOMPARE(w.result() == QDialog::Accepted, accepted);
    QCOMPARE(w.problem->isVisible(), !accepted);
}

QTEST_MAIN(tst_winSourceOptions)
#include "tst_winSourceOptions.moc"
