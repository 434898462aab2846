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

QTEST_GUILESS_MAIN(TstReviewLogic)
#include "tst_reviewlogic.moc"
