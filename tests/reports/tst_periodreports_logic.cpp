/*
 * Checks the window-free functions of periodreports: leData reading masked date text,
 * validaCargasPeriodo composing the loads report's error message, and the two period caption
 * builders. Each data-driven slot pairs inputs with the exact expected result.
 */
#include "reports/PeriodReports.h"

#include <QtTest>

using namespace periodreports;

// Dates and validation of the period reports, without windows (what
// their statements select is checked against a database in tst_periodreports).
class TstPeriodReportsLogic : public QObject {
    Q_OBJECT
private slots:
    // One locale for the whole run, set before any row is read.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil)); }

    void dateBoxes_data();
    void dateBoxes();
    void validation_data();
    void validation();
    void periodTexts();
};

void TstPeriodReportsLogic::dateBoxes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QDate>("date");
    // The fully blank mask is accepted and reads as 30/12/1899 rather than failing.
    QTest::newRow("empty mask") << QStringLiteral("  /  /    ") << true << QDate(1899, 12, 30);
    QTest::newRow("date") << QStringLiteral("15/06/2020") << true << QDate(2020, 6, 15);
    QTest::newRow("leap day") << QStringLiteral("29/02/2024") << true << QDate(2024, 2, 29);
    // Rejected: an impossible day, a half-filled mask and a one-digit field with a blank.
    QTest::newRow("impossible") << QStringLiteral("31/02/2024") << false << QDate();
    QTest::newRow("half filled") << QStringLiteral("15/06/    ") << false << QDate();
    QTest::newRow("one digit") << QStringLiteral("1 /06/2020") << false << QDate();
}

void TstPeriodReportsLogic::dateBoxes()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(QDate, date);
    QDate read;
    QCOMPARE(leData(text, &read), ok);
    // The date is compared only on success, since nothing is expected of it on failure.
    if (ok)
        QCOMPARE(read, date);
}

void TstPeriodReportsLogic::validation_data()
{
    const QString empty = QStringLiteral("  /  /    ");
    const QString rota = QStringLiteral("Necessário informar o código da Rota.");
    const QString inicial = QStringLiteral("Necessário informar Data Inicial.");
    const QString final_ = QStringLiteral("Necessário informar Data Final.");
    const QString ordem = QStringLiteral("Data Inicial deve ser menor que Data Final.");

    QTest::addColumn<int>("route");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");
    QTest::addColumn<QString>("message");
    // Messages are joined with '\r' in the order route, start date, end date.
    QTest::newRow("nothing given") << 0 << empty << empty << rota + '\r' + inicial + '\r' + final_;
    // With the route missing, the reversed dates are not reported, so the order check runs only
    // when nothing else fails.
    QTest::newRow("route missing, order not tested") << 0 << QStringLiteral("10/05/2024") << QStringLiteral("09/05/2024") << rota;
    QTest::newRow("start missing") << 3 << empty << QStringLiteral("09/05/2024") << inicial;
    QTest::newRow("end missing") << 3 << QStringLiteral("09/05/2024") << empty << final_;
    QTest::newRow("route and end missing") << 0 << QStringLiteral("09/05/2024") << empty << rota + '\r' + final_;
    // An end date equal to the start passes, and an empty string means no error.
    QTest::newRow("same day") << 3 << QStringLiteral("09/05/2024") << QStringLiteral("09/05/2024") << QString();
    QTest::newRow("end one day earlier") << 3 << QStringLiteral("10/05/2024") << QStringLiteral("09/05/2024") << ordem;
    QTest::newRow("across a year") << 3 << QStringLiteral("31/12/2023") << QStringLiteral("01/01/2024") << QString();
    // An unreadable date is quoted exactly as typed, blanks included.
    QTest::newRow("not a date") << 3 << QStringLiteral("31/02/2024") << QStringLiteral("09/05/2024")
                                << QStringLiteral("'31/02/2024' não é uma data válida.");
    QTest::newRow("half filled end") << 3 << QStringLiteral("09/05/2024") << QStringLiteral("09/05/    ")
                                     << QStringLiteral("'09/05/    ' não é uma data válida.");
}

void TstPeriodReportsLogic::validation()
{
    QFETCH(int, route);
    QFETCH(QString, start);
    QFETCH(QString, end);
    QFETCH(QString, message);
    QCOMPARE(validaCargasPeriodo(route, start, end), message);
}

void TstPeriodReportsLogic::periodTexts()
{
    // The distance report's caption joins both texts as given.
    QCOMPARE(periodoKmPercorrida(QStringLiteral("01/05/2024"), QStringLiteral("31/05/2024")),
             QStringLiteral("Período: 01/05/2024 até 31/05/2024"));
    // The distance report validates nothing: the empty mask shows as it is.
    QCOMPARE(periodoKmPercorrida(QStringLiteral("  /  /    "), QStringLiteral("31/05/2024")),
             QStringLiteral("Período:   /  /     até 31/05/2024"));
    // The loads caption adds " - Rota: " and the route number.
    QCOMPARE(periodoCargasPeriodo(QStringLiteral("01/05/2024"), QStringLiteral("31/05/2024"), 4),
             QStringLiteral("Período: 01/05/2024 até 31/05/2024 - Rota: 4"));
}

QTEST_GUILESS_MAIN(TstPeriodReportsLogic)
#include "tst_periodreports_logic.moc"
