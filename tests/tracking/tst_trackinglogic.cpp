/*
 * Table-driven checks of three helpers: markerColor turns a load flag and a difference into an
 * optional colour, periodBound joins a masked date and time into a timestamp or an error, and
 * markerTitle joins a producer name and a time. Each `_data` slot fills rows, and its matching
 * slot fetches the same columns and compares them with what the helper returns. The default locale
 * is set once, before any row runs.
 */
#include "tracking/TrackingLogic.h"

#include <QDateTime>
#include <QtTest>

using namespace tracking;

// Needed so std::optional<QColor> can be a QTest column and be read back with QFETCH.
Q_DECLARE_METATYPE(std::optional<QColor>)

class TstTrackingLogic : public QObject {
    Q_OBJECT
private slots:
    // Any helper that formats through the default locale then produces the day-first Brazilian
    // text the rows expect.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil)); }
    void colourRule_data();
    void colourRule();
    void period_data();
    void period();
    void title_data();
    void title();
};

void TstTrackingLogic::colourRule_data()
{
    QTest::addColumn<QVariant>("emCarga");
    QTest::addColumn<QVariant>("diferenca");
    QTest::addColumn<std::optional<QColor>>("colour");
    // An empty optional: no colour at all. The rows below expect it for every flag other than an
    // exact "S" or "N".
    const std::optional<QColor> none;
    QTest::newRow("S recent") << QVariant("S") << QVariant(0.0) << std::optional(Green);
    // The limit is inclusive: 30.0 still gives the recent colour, and 30.5 already gives the old
    // one.
    QTest::newRow("S at 30 is recent") << QVariant("S") << QVariant(30.0) << std::optional(Green);
    QTest::newRow("S at 30.5 is old") << QVariant("S") << QVariant(30.5) << std::optional(Blue);
    QTest::newRow("S at 10.5 is still recent") << QVariant("S") << QVariant(10.5) << std::optional(Green);
    QTest::newRow("N recent") << QVariant("N") << QVariant(29.9) << std::optional(Yellow);
    QTest::newRow("N at 30 is recent") << QVariant("N") << QVariant(30.0) << std::optional(Yellow);
    QTest::newRow("N at 30.5 is old") << QVariant("N") << QVariant(30.5) << std::optional(Red);
    // A null difference is read as 0, so "S" stays recent.
    QTest::newRow("null difference counts as 0") << QVariant("S") << QVariant() << std::optional(Green);
    QTest::newRow("negative difference") << QVariant("N") << QVariant(-5.0) << std::optional(Yellow);
    // The flag is matched case-sensitively and without trimming, so "s", "n", "" and " " all give
    // no colour.
    QTest::newRow("lower case s") << QVariant("s") << QVariant(0.0) << none;
    QTest::newRow("lower case n") << QVariant("n") << QVariant(99.0) << none;
    QTest::newRow("empty") << QVariant("") << QVariant(0.0) << none;
    QTest::newRow("blank (padded char)") << QVariant(" ") << QVariant(0.0) << none;
    // With a null flag the difference is not used, so even 50 gives no colour.
    QTest::newRow("null") << QVariant() << QVariant(50.0) << none;
}

void TstTrackingLogic::colourRule()
{
    QFETCH(QVariant, emCarga);
    QFETCH(QVariant, diferenca);
    QFETCH(std::optional<QColor>, colour);
    QCOMPARE(markerColor(emCarga, diferenca), colour);
}

void TstTrackingLogic::period_data()
{
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("time");
    QTest::addColumn<QString>("text");  // empty = refused
    QTest::addColumn<QString>("error"); // start of the message
    QTest::newRow("whole") << "05/06/2020" << "00:00:00" << "05/06/2020 00:00:00" << "";
    QTest::newRow("end of day") << "31/12/2024" << "23:59:59" << "31/12/2024 23:59:59" << "";
    // "_" is the mask's empty placeholder. A one-digit hour is accepted and padded to two digits
    // in the text.
    QTest::newRow("hour of one digit") << "05/06/2020" << "_8:30:00" << "05/06/2020 08:30:00" << "";
    // Blanks padding the day and month are accepted and become leading zeros.
    QTest::newRow("day and month with blanks") << " 5/ 6/2020" << "08:30:00" << "05/06/2020 08:30:00" << "";
    QTest::newRow("blank date") << "  /  /    " << "00:00:00" << "" << "Data Inicial inválida";
    QTest::newRow("impossible date") << "31/02/2024" << "00:00:00" << "" << "Data Inicial inválida";
    // A two-digit year is refused, so the date must have four digits.
    QTest::newRow("two-digit year") << "05/06/20  " << "00:00:00" << "" << "Data Inicial inválida";
    QTest::newRow("blank time") << "05/06/2020" << "__:__:__" << "" << "Hora Inicial inválida";
    QTest::newRow("hour 24") << "05/06/2020" << "24:00:00" << "" << "Hora Inicial inválida";
    QTest::newRow("minutes half typed") << "05/06/2020" << "10:3_:00" << "" << "Hora Inicial inválida";
    QTest::newRow("seconds 60") << "05/06/2020" << "10:30:60" << "" << "Hora Inicial inválida";
}

void TstTrackingLogic::period()
{
    QFETCH(QString, date);
    QFETCH(QString, time);
    QFETCH(QString, text);
    QFETCH(QString, error);
    // The two labels passed in begin the error text; for example "Data Inicial" gives "Data
    // Inicial inválida".
    const PeriodBound b = periodBound(date, time, QStringLiteral("Data Inicial"), QStringLiteral("Hora Inicial"));
    QCOMPARE(b.text, text);
    // ok() must be true exactly when the row expects no error.
    QCOMPARE(b.ok(), error.isEmpty());
    // Only the start of the message is compared, so text may follow it. On failure the actual
    // message is printed.
    if (!error.isEmpty())
        QVERIFY2(b.error.startsWith(error), qPrintable(b.error));
}

void TstTrackingLogic::title_data()
{
    QTest::addColumn<QVariant>("name");
    QTest::addColumn<QVariant>("when");
    QTest::addColumn<QString>("title");
    const QDateTime t(QDate(2020, 6, 5), QTime(14, 7, 9));
    QTest::newRow("both") << QVariant("FAZENDA BOA VISTA") << QVariant(t) << "FAZENDA BOA VISTA - 05/06/2020 14:07:09";
    // A missing name leaves nothing before the " - " separator.
    QTest::newRow("producer missing") << QVariant() << QVariant(t) << " - 05/06/2020 14:07:09";
    // A time of exactly 00:00:00 drops the time part and keeps only the date.
    QTest::newRow("at midnight the time is left out")
        << QVariant("X") << QVariant(QDateTime(QDate(2020, 6, 5), QTime(0, 0))) << "X - 05/06/2020";
}

void TstTrackingLogic::title()
{
    QFETCH(QVariant, name);
    QFETCH(QVariant, when);
    QFETCH(QString, title);
    QCOMPARE(markerTitle(name, when), title);
}

// The .moc include is needed because the Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(TstTrackingLogic)
#include "tst_trackinglogic.moc"
