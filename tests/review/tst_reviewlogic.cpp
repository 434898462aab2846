// Load and collection list rules that need no window; the list's filters
// over known rows of a small real collections database.
#include "common/TestDb.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "review/ReviewLogic.h"

#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using review::FiltroExtra;

// QtTest runs initTestCase once before the other slots and cleanupTestCase once after them. Each
// slot that has a matching _data slot runs once for every row that the _data slot adds.
class TstReviewLogic : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void filters_data();
    void filters();
    void rowsAboveALoad();
    void acidityText_data();
    void acidityText();
    void collectedFlag_data();
    void collectedFlag();
    void periodRefusal_data();
    void periodRefusal();
    void rememberedPeriodMovesWithTheCalendar_data();
    void rememberedPeriodMovesWithTheCalendar();

private:
    // Runs the SQL against the test database. It binds the filter's parameters first and then each
    // extra named parameter. It returns the CAR_CODIGO of every row in the order the query yields
    // them, so each expected list also checks the sort order.
    QList<int> listed(const QStringList &sql, const FiltroExtra &extra, const QVariantMap &more = {});
    // Declared before m_db, so on destruction m_db is released first and the folder holding the
    // database file is removed after it.
    QTemporaryDir m_dir;
    std::unique_ptr<db::Database> m_db;
};

// Eight loads: (code, date, route, finished, confirmed).
void TstReviewLogic::initTestCase()
{
    // The collections database is created inside the temporary folder, so every run starts from
    // the same empty tables.
    m_db = testdb::openDatabase(testdb::createCollections(m_dir.path()));
    struct Carga { int codigo; QDate data; int rota; const char *finalizado, *transmitido; };
    // Codes and dates rise together, so ordering by either gives the same list. Route 10 holds 1,
    // 2, 5 and 8, route 20 holds 3, 4 and 7, and route 30 holds 6. Finished is S on 1, 2, 4, 6 and
    // 7, and confirmed is S only on 1 and 4. Load 8 carries X in both flags, so only the option
    // listing every load shows it.
    const Carga cargas[] = {
        {1, QDate(2026, 3, 1), 10, "S", "S"}, {2, QDate(2026, 3, 2), 10, "S", "N"},
        {3, QDate(2026, 3, 3), 20, "N", "N"}, {4, QDate(2026, 3, 4), 20, "S", "S"},
        {5, QDate(2026, 3, 5), 10, "N", "N"}, {6, QDate(2026, 3, 6), 30, "S", "N"},
        {7, QDate(2026, 3, 7), 20, "S", "N"}, {8, QDate(2026, 3, 8), 10, "X", "X"}, // flags the options do not know
    };
    for (const Carga &c : cargas)
        testdb::insertRow(*m_db, QStringLiteral("CARGAS"),
                          {{"CAR_CODIGO", c.codigo}, {"CAR_DATA", c.data}, {"CAR_ROTA", c.rota},
                           {"CAR_FINALIZADO", QString::fromLatin1(c.finalizado)},
                           {"CAR_TRANSMITIDO", QString::fromLatin1(c.transmitido)}});
}

// Releases the database while the temporary folder still exists.
void TstReviewLogic::cleanupTestCase() { m_db.reset(); }

QList<int> TstReviewLogic::listed(const QStringList &sql, const FiltroExtra &extra, const QVariantMap &more)
{
    db::Query q(m_db.get());
    q.setSql(sql);
    review::bindFiltro(q, extra);
    for (auto it = more.cbegin(); it != more.cend(); ++it)
        q.setParam(it.key(), it.value());
    QList<int> out;
    for (q.open(); !q.eof(); q.next())
        out << q.field(QStringLiteral("CAR_CODIGO")).asInteger();
    return out;
}

void TstReviewLogic::filters_data()
{
    QTest::addColumn<int>("option");
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<int>("route"); // 0 = every route
    QTest::addColumn<int>("upTo");  // the list opened part way down; 0 = from the top
    QTest::addColumn<QList<int>>("loads");
    using L = QList<int>;
    // A null QDate leaves that end of the period open.
    const QDate none;
    // Option 0 lists the unconfirmed loads (2, 3, 5, 6, 7) and option 1 those with finished N (3,
    // 5). Option 2 lists finished loads that are unconfirmed (2, 6, 7), option 3 the confirmed
    // ones (1, 4) and option 4 every load. Every list comes newest first.
    QTest::newRow("Não Confirmados") << 0 << none << none << 0 << 0 << L{7, 6, 5, 3, 2};
    QTest::newRow("Não Finalizados") << 1 << none << none << 0 << 0 << L{5, 3};
    QTest::newRow("Só Finalizados") << 2 << none << none << 0 << 0 << L{7, 6, 2};
    QTest::newRow("Só Confirmados") << 3 << none << none << 0 << 0 << L{4, 1};
    QTest::newRow("Todos") << 4 << none << none << 0 << 0 << L{8, 7, 6, 5, 4, 3, 2, 1};
    // Both ends of the period count: 3 to 5 March keeps loads 3, 4 and 5.
    QTest::newRow("period") << 4 << QDate(2026, 3, 3) << QDate(2026, 3, 5) << 0 << 0 << L{5, 4, 3};
    // From 6 March on, the unconfirmed loads are 6 and 7; load 8 fails the flag test.
    QTest::newRow("open end") << 0 << QDate(2026, 3, 6) << none << 0 << 0 << L{7, 6};
    QTest::newRow("open start") << 3 << none << QDate(2026, 3, 3) << 0 << 0 << L{1};
    QTest::newRow("route") << 0 << none << none << 10 << 0 << L{5, 2};
    // Route 20 holds 3, 4 and 7, and all three lie between 2 and 7 March.
    QTest::newRow("route and period") << 4 << QDate(2026, 3, 2) << QDate(2026, 3, 7) << 20 << 0 << L{7, 4, 3};
    QTest::newRow("route without loads") << 4 << none << none << 99 << 0 << L{};
    // The load the list opens at is kept itself. Up to 5 gives 5, then the unconfirmed loads below
    // it, 3 and 2.
    QTest::newRow("from a load down") << 0 << none << none << 0 << 5 << L{5, 3, 2};
    // Load 7 is above 6 and is left out; 4 and 3 are the route-20 loads below it.
    QTest::newRow("from a load down, route") << 4 << none << none << 20 << 6 << L{4, 3};
}

void TstReviewLogic::filters()
{
    QFETCH(int, option);
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QFETCH(int, route);
    QFETCH(int, upTo);
    QFETCH(QList<int>, loads);
    FiltroExtra extra;
    extra.dataInicial = from;
    extra.dataFinal = to;
    // Route 0 leaves rota unset, so no route condition applies.
    if (route)
        extra.rota = route;
    QVariantMap more;
    // CARGA_ATE is bound only when the SQL was built with that limit, which the third cargasSql
    // argument asks for.
    if (upTo)
        more.insert(QStringLiteral("CARGA_ATE"), upTo);
    QCOMPARE(listed(review::cargasSql(option, extra, upTo != 0), extra, more), loads);
    // The remaining checks run only for rows with no period, no route and no start load.
    if (!extra.vazio() || upTo)
        return;
    // With an empty filter, the one-argument form must build the same SQL as passing the filter.
    QCOMPARE(review::cargasSql(option), review::cargasSql(option, extra));
    // One caption for each of options 0 to 4.
    QCOMPARE(review::filtroCaptions().size(), 5);
}

// The loads above a list opened part way down: nearest first, under the
// same filters, as many as asked.
void TstReviewLogic::rowsAboveALoad()
{
    FiltroExtra extra;
    const QStringList sql = review::cargasAcimaSql(0, extra);
    // Above load 2 the nearest come first: 3, then 4 is skipped as confirmed, then 5. The limit of
    // 2 stops the list there.
    QCOMPARE(listed(sql, extra, {{"CARGA_ACIMA", 2}, {"LIMITE_ACIMA", 2}}), (QList<int>{3, 5}));
    // Above load 5 only 6 and 7 qualify, because 8 fails the flag test, so fewer rows than the
    // limit come back.
    QCOMPARE(listed(sql, extra, {{"CARGA_ACIMA", 5}, {"LIMITE_ACIMA", 10}}), (QList<int>{6, 7}));
    extra.rota = 10;
    // Option 4 ignores the flags, so route 10 above load 1 gives 2, 5 and 8.
    QCOMPARE(listed(review::cargasAcimaSql(4, extra), extra, {{"CARGA_ACIMA", 1}, {"LIMITE_ACIMA", 10}}),
             (QList<int>{2, 5, 8}));
    // extra still carries route 10 here. Load 5 is an unconfirmed route-10 load, while 8's X flags
    // keep it out of option 0's list.
    QVERIFY(review::naLista(*m_db, 0, extra, 5));
    QVERIFY(!review::naLista(*m_db, 0, extra, 8));
}

void TstReviewLogic::acidityText_data()
{
    QTest::addColumn<QVariant>("flag");
    QTest::addColumn<QString>("text");
    // Only an exact upper-case S reads Positivo; lower case, empty and null all read Negativo.
    QTest::newRow("S") << QVariant(QStringLiteral("S")) << "Positivo";
    QTest::newRow("lower-case s") << QVariant(QStringLiteral("s")) << "Negativo";
    QTest::newRow("N") << QVariant(QStringLiteral("N")) << "Negativo";
    QTest::newRow("empty") << QVariant(QString()) << "Negativo";
    QTest::newRow("null") << QVariant() << "Negativo";
}

void TstReviewLogic::acidityText()
{
    QFETCH(QVariant, flag);
    QFETCH(QString, text);
    QCOMPARE(review::testeAcidezTexto(flag), text);
}

void TstReviewLogic::collectedFlag_data()
{
    QTest::addColumn<QVariant>("flag");
    QTest::addColumn<bool>("collected");
    // Only the text 1 counts as collected; 0, non-numbers, empty and null do not.
    QTest::newRow("1") << QVariant(QStringLiteral("1")) << true;
    QTest::newRow("0") << QVariant(QStringLiteral("0")) << false;
    QTest::newRow("null") << QVariant() << false;
    QTest::newRow("not a number") << QVariant(QStringLiteral("x")) << false;
    QTest::newRow("empty") << QVariant(QString()) << false;
}

void TstReviewLogic::collectedFlag()
{
    QFETCH(QVariant, flag);
    QFETCH(bool, collected);
    QCOMPARE(review::coletou(flag), collected);
}

void TstReviewLogic::periodRefusal_data()
{
    QTest::addColumn<QString>("de");
    QTest::addColumn<QString>("ate");
    QTest::addColumn<QString>("message"); // empty = accepted
    QTest::addColumn<int>("box");
    // The blank date mask counts as no date at all.
    const QString vazia = QStringLiteral("  /  /    ");
    // box names the field the refusal points at: 0 for the start, 1 for the end, and -1 when the
    // period is accepted.
    QTest::newRow("both empty") << vazia << vazia << QString() << -1;
    QTest::newRow("open end") << "05/03/2026" << vazia << QString() << -1;
    QTest::newRow("one day") << "05/03/2026" << "05/03/2026" << QString() << -1;
    // The message quotes the end date before the start date and points at the end field.
    QTest::newRow("reversed") << "05/03/2026" << "01/03/2026"
                              << "A data final do período (01/03/2026) é anterior à data inicial (05/03/2026)." << 1;
    QTest::newRow("no such start") << "31/02/2026" << "03/03/2026"
                                   << "A data inicial do período (31/02/2026) não é uma data válida." << 0;
    // 2026 is not a leap year, so 29 February is refused just like 31 February.
    QTest::newRow("no such end") << vazia << "29/02/2026" << "A data final do período (29/02/2026) não é uma data válida." << 1;
    // A partly typed date is refused and quoted with the mask's trailing spaces trimmed.
    QTest::newRow("half typed") << "12/03/    " << vazia << "A data inicial do período (12/03/) não é uma data válida." << 0;
}

void TstReviewLogic::periodRefusal()
{
    QFETCH(QString, de);
    QFETCH(QString, ate);
    QFETCH(QString, message);
    QFETCH(int, box);
    // Set to -1 before the call; accepted rows expect it still to be -1 afterwards.
    int caixa = -1;
    QCOMPARE(review::periodoInvalido(de, ate, &caixa), message);
    QCOMPARE(caixa, box);
}

void TstReviewLogic::rememberedPeriodMovesWithTheCalendar_data()
{
    QTest::addColumn<QDate>("de");
    QTest::addColumn<QDate>("ate");
    QTest::addColumn<int>("days"); // -1 = not kept
    // hoje must equal the reference date the test passes in, because days counts from the start
    // back to it.
    const QDate hoje(2026, 3, 10);
    // A start of 3 March with an end of today gives 7 days back from 10 March.
    QTest::newRow("up to today") << hoje.addDays(-7) << hoje << 7;
    QTest::newRow("open end") << hoje.addDays(-2) << QDate() << 2;
    // An end after today still keeps the start's distance, here 1 day.
    QTest::newRow("end ahead") << hoje.addDays(-1) << hoje.addDays(5) << 1;
    QTest::newRow("today only") << hoje << hoje << 0;
    // A period that ends before today is not kept, and neither is one without a start.
    QTest::newRow("a look at the past") << hoje.addDays(-30) << hoje.addDays(-20) << -1;
    QTest::newRow("no start") << QDate() << hoje << -1;
    QTest::newRow("nothing") << QDate() << QDate() << -1;
}

void TstReviewLogic::rememberedPeriodMovesWithTheCalendar()
{
    QFETCH(QDate, de);
    QFETCH(QDate, ate);
    QFETCH(int, days);
    review::FiltroExtra f;
    f.dataInicial = de;
    f.dataFinal = ate;
    // The reference day is passed in, so the result does not depend on the date the test runs.
    const std::optional<int> kept = review::diasDoPeriodo(f, QDate(2026, 3, 10));
    QCOMPARE(kept.value_or(-1), days);
}

QTEST_GUILESS_MAIN(TstReviewLogic)
#include "tst_reviewlogic.moc"
