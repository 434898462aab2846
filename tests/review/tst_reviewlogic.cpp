// Load and collection list rules that need no window.
#include "review/ReviewLogic.h"

#include <QtTest>

class TstReviewLogic : public QObject {
    Q_OBJECT
private slots:
    void filterLines_data();
    void filterLines();
    void acidityText_data();
    void acidityText();
    void collectedFlag_data();
    void collectedFlag();
    void periodRefusal_data();
    void periodRefusal();
    void rememberedPeriodMovesWithTheCalendar_data();
    void rememberedPeriodMovesWithTheCalendar();
};

void TstReviewLogic::filterLines_data()
{
    QTest::addColumn<int>("option");
    QTest::addColumn<QString>("sql");
    QTest::newRow("Não Confirmados") << 0 << "SELECT * FROM CARGAS\nWHERE CAR_TRANSMITIDO = 'N' \nORDER BY CAR_CODIGO DESC";
    QTest::newRow("Não Finalizados") << 1 << "SELECT * FROM CARGAS\nWHERE CAR_FINALIZADO = 'N' \nORDER BY CAR_CODIGO DESC";
    QTest::newRow("Só Finalizados") << 2
                                    << "SELECT * FROM CARGAS\nWHERE CAR_FINALIZADO = 'S' \nAND CAR_TRANSMITIDO = 'N' \nORDER BY CAR_CODIGO DESC";
    QTest::newRow("Só Confirmados") << 3 << "SELECT * FROM CARGAS\nWHERE CAR_TRANSMITIDO = 'S' \nORDER BY CAR_CODIGO DESC";
    QTest::newRow("Todos") << 4 << "SELECT * FROM CARGAS\nORDER BY CAR_CODIGO DESC";
}

void TstReviewLogic::filterLines()
{
    QFETCH(int, option);
    QFETCH(QString, sql);
    QCOMPARE(review::cargasSql(option).join(QLatin1Char('\n')), sql);
    QCOMPARE(review::filtroCaptions().size(), 5);
}

void TstReviewLogic::acidityText_data()
{
    QTest::addColumn<QVariant>("flag");
    QTest::addColumn<QString>("text");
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
    const QString vazia = QStringLiteral("  /  /    ");
    QTest::newRow("both empty") << vazia << vazia << QString() << -1;
    QTest::newRow("open end") << "05/03/2026" << vazia << QString() << -1;
    QTest::newRow("one day") << "05/03/2026" << "05/03/2026" << QString() << -1;
    QTest::newRow("reversed") << "05/03/2026" << "01/03/2026"
                              << "A data final do período (01/03/2026) é anterior à data inicial (05/03/2026)." << 1;
    QTest::newRow("no such start") << "31/02/2026" << "03/03/2026"
                                   << "A data inicial do período (31/02/2026) não é uma data válida." << 0;
    QTest::newRow("no such end") << vazia << "29/02/2026" << "A data final do período (29/02/2026) não é uma data válida." << 1;
    QTest::newRow("half typed") << "12/03/    " << vazia << "A data inicial do período (12/03/) não é uma data válida." << 0;
}

void TstReviewLogic::periodRefusal()
{
    QFETCH(QString, de);
    QFETCH(QString, ate);
    QFETCH(QString, message);
    QFETCH(int, box);
    int caixa = -1;
    QCOMPARE(review::periodoInvalido(de, ate, &caixa), message);
    QCOMPARE(caixa, box);
}

void TstReviewLogic::rememberedPeriodMovesWithTheCalendar_data()
{
    QTest::addColumn<QDate>("de");
    QTest::addColumn<QDate>("ate");
    QTest::addColumn<int>("days"); // -1 = not kept
    const QDate hoje(2026, 3, 10);
    QTest::newRow("up to today") << hoje.addDays(-7) << hoje << 7;
    QTest::newRow("open end") << hoje.addDays(-2) << QDate() << 2;
    QTest::newRow("end ahead") << hoje.addDays(-1) << hoje.addDays(5) << 1;
    QTest::newRow("today only") << hoje << hoje << 0;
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
    const std::optional<int> kept = review::diasDoPeriodo(f, QDate(2026, 3, 10));
    QCOMPARE(kept.value_or(-1), days);
}

QTEST_GUILESS_MAIN(TstReviewLogic)
#include "tst_reviewlogic.moc"
