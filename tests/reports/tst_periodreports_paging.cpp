#include "common/TestDb.h"
#include "data/AppContext.h"
#include "platform/bandreport/PreparedReport.h"
#include "platform/db/Database.h"
#include "reports/PeriodReports.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace bandreport;
using namespace periodreports;

// The period reports over several pages: where the bands break, and memos
// that grow with long texts.
class TstPeriodReportsPaging : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void loadBlockMovesToTheNextPageWithItsFirstCollection();
    void longProducerAndCompanyNamesGrow();
    void distanceCaptionsOnEveryPage();

private:
    PreparedReport cargas(int rota)
    {
        return m_reports->prepara(Relatorio::CargasPeriodo, sqlCargasPeriodo(QDate(2024, 5, 1), QDate(2024, 5, 31), rota),
                                  periodoCargasPeriodo(QStringLiteral("01/05/2024"), QStringLiteral("31/05/2024"), rota));
    }

    QTemporaryDir m_dir;
    QString m_coletasPath;
    QString m_erpPath;
    std::unique_ptr<AppContext> m_ctx;
    std::unique_ptr<PeriodReports> m_reports;
};

void TstPeriodReportsPaging::initTestCase()
{
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    m_coletasPath = testdb::createCollections(m_dir.path());
    m_erpPath = testdb::createErp(m_dir.path());
    auto coletas = testdb::openDatabase(m_coletasPath);
    auto erp = testdb::openDatabase(m_erpPath);

    testdb::insertRow(*erp, QStringLiteral("FILIAIS"),
                      {{"FL_CODIGO", 1},
                       {"FL_DESCRICAO", QStringLiteral("COOPERATIVA MISTA DOS PRODUTORES DE LEITE DO VALE DO MUCURI")},
                       {"FL_ENDERECO", QStringLiteral("Rodovia MG-050, km 12, Fazenda Santa Cruz do Bom Retiro")},
                       {"FL_BAIRRO", QStringLiteral("Comunidade Rural São Sebastião da Vala")}});

    testdb::insertRow(*coletas, QStringLiteral("PRODUTORES"), {{"PRO_CLIFOR", 100}, {"CLI_RAZAO", QStringLiteral("João da Silva")}});
    testdb::insertRow(*coletas, QStringLiteral("PRODUTORES"),
                      {{"PRO_CLIFOR", 101}, {"CLI_RAZAO", QStringLiteral("Agropecuária Irmãos Vasconcelos e Filhos Produtores Rurais")}});

    auto load = [&](int code, int route, int collections, int producer = 100) {
        testdb::insertRow(*coletas, QStringLiteral("CARGAS"),
                          {{"CAR_CODIGO", code}, {"CAR_ROTA", route}, {"CAR_DATA", QDate(2024, 5, 10)},
                           {"CAR_TOTALCARGA", 100.0 * collections}, {"CAR_NUMEROCOLETAS", collections},
                           {"CAR_FINALIZADO", QStringLiteral("S")}, {"CAR_TRANSMITIDO", QStringLiteral("N")}});
        for (int seq = 1; seq <= collections; ++seq)
            testdb::insertRow(*coletas, QStringLiteral("COLETAS"),
                              {{"CAR_CODIGO", code}, {"COL_SEQU", seq}, {"COL_PRODUTOR", seq == 2 ? producer : 100},
                               {"COL_QTDE", 100.0}, {"COL_CANCELADA", QStringLiteral("N")}, {"COL_COLETOU", QStringLiteral("1")}});
    };
    // Route 1, without the company block: the page holds 277 - 34 mm of bands.
    // Load 10 ends 26.3 mm above the foot of page 1: room for the load block
    // (22.7 mm) but not for the block and its first line (26.7 mm).
    load(10, 1, 47);
    load(11, 1, 3);
    load(12, 1, 70);   // breaks inside its collections
    load(13, 1, 5);
    // Route 2: one long producer name.
    load(20, 2, 3, 101);
    // Route 3: many routes for the distance report.
    for (int i = 0; i < 70; ++i) {
        testdb::insertRow(*coletas, QStringLiteral("ROTAS"), {{"ROT_CODIGO", 100 + i}, {"ROT_DESCRICAO", QStringLiteral("Linha %1").arg(i, 3, 10, QLatin1Char('0'))}});
        load(1000 + i, 100 + i, 0);
    }
}

void TstPeriodReportsPaging::init()
{
    m_ctx = std::make_unique<AppContext>();
    m_ctx->DBColetas()->setDatabaseName(m_coletasPath);
    m_ctx->DBColetas()->open();
    m_ctx->DBQuorvel()->setDatabaseName(m_erpPath);
    m_ctx->DBQuorvel()->open();
    m_ctx->setIntegrationMode(false);
    m_reports = std::make_unique<PeriodReports>(*m_ctx);
}

void TstPeriodReportsPaging::cleanup()
{
    m_reports.reset();
    m_ctx.reset();
}

void TstPeriodReportsPaging::loadBlockMovesToTheNextPageWithItsFirstCollection()
{
    const PreparedReport report = cargas(1);
    QCOMPARE(report.pageCount(), 3);

    QStringList seen;
    for (int p = 0; p < report.pageCount(); ++p) {
        const QList<DrawItem> &items = report.pages.at(p).items;
        for (int i = 0; i < items.size(); ++i) {
            if (items.at(i).objectName != QLatin1String("Carga"))
                continue;
            seen.append(QStringLiteral("%1@%2").arg(items.at(i).text).arg(p + 1));
            // Below the block, on the same page, its first collection line.
            bool line = false;
            for (int j = i + 1; j < items.size() && !line; ++j)
                line = items.at(j).band == BandType::MasterData;
            QVERIFY2(line, qPrintable(QStringLiteral("%1 alone at the foot of page %2").arg(items.at(i).text).arg(p + 1)));
        }
    }
    // Load 12 goes on over page 3, which opens with its block (and captions) again.
    QCOMPARE(seen, (QStringList{QStringLiteral("Carga: 10@1"), QStringLiteral("Carga: 11@2"), QStringLiteral("Carga: 12@2"),
                                QStringLiteral("Carga: 12@3"), QStringLiteral("Carga: 13@3")}));
    QCOMPARE(report.pages.at(2).named(QStringLiteral("Produtor")).at(0).rect.top(), 10.0 + 34 + 18);

    // Page 1 ends with load 10's closing rule, with the block's height still free.
    double lastBottom = 0;
    for (const DrawItem &item : report.pages.at(0).items)
        lastBottom = std::max(lastBottom, item.rect.bottom());
    QVERIFY2(287 - lastBottom >= 22.7 - 1e-6, qPrintable(QString::number(lastBottom)));
    // Load 11 opens page 2 right below the page header.
    QCOMPARE(report.pages.at(1).named(QStringLiteral("Carga")).at(0).rect.top(), 10.0 + 34);

    // Load 12's collections continue on page 3 below its block, in order.
    const QList<DrawItem> before = report.pages.at(1).named(QStringLiteral("COL_SEQU"));
    const QList<DrawItem> seqs = report.pages.at(2).named(QStringLiteral("COL_SEQU"));
    QVERIFY(!seqs.isEmpty());
    QCOMPARE(seqs.first().rect.top(), 10.0 + 34 + 22.7);
    QCOMPARE(seqs.first().text.toInt(), before.last().text.toInt() + 1);
}

void TstPeriodReportsPaging::longProducerAndCompanyNamesGrow()
{
    m_ctx->setIntegrationMode(true);
    const PreparedReport report = cargas(2);
    QCOMPARE(report.pageCount(), 1);
    const PreparedPage &page = report.pages.at(0);

    // A long company name keeps its place; a long address wraps and the lines
    // below it move down by as much.
    QCOMPARE(page.named(QStringLiteral("EmpresaNome")).at(0).text,
             QStringLiteral("COOPERATIVA MISTA DOS PRODUTORES DE LEITE DO VALE DO MUCURI"));
    const DrawItem address = page.named(QStringLiteral("EmpresaEndereco")).at(0);
    QCOMPARE(address.text, QStringLiteral("Rodovia MG-050, km 12, Fazenda Santa Cruz do Bom Retiro - "
                                          "Comunidade Rural São Sebastião da Vala"));
    QCOMPARE(address.rect.top(), 10.0 + 9);
    const double extra = address.rect.height() - 4;
    QVERIFY2(extra > 0, qPrintable(QString::number(address.rect.height())));
    QCOMPARE(page.named(QStringLiteral("EmpresaCidade")).at(0).rect.top(), 10.0 + 13.2 + extra);
    QCOMPARE(page.named(QStringLiteral("Periodo")).at(0).rect.top(), 10.0 + 28 + extra);
    QCOMPARE(page.named(QStringLiteral("Carga")).at(0).rect.top(), 10.0 + 34 + extra);

    // The long producer name takes two lines; the next collection line starts below it.
    const QList<DrawItem> names = page.named(QStringLiteral("CLI_RAZAO"));
    QCOMPARE(names.size(), 3);
    QCOMPARE(names.at(0).rect.height(), 4.0);
    // a second line
    QVERIFY2(names.at(1).rect.height() > 7, qPrintable(QString::number(names.at(1).rect.height())));
    QCOMPARE(names.at(2).rect.top(), names.at(1).rect.top() + 4 + (names.at(1).rect.height() - 4));
    const QList<DrawItem> qty = page.named(QStringLiteral("COL_QTDE"));
    QCOMPARE(qty.at(1).rect.top(), names.at(1).rect.top());   // beside the name: same line
}

void TstPeriodReportsPaging::distanceCaptionsOnEveryPage()
{
    const PreparedReport report = m_reports->prepara(Relatorio::KmPercorrida, sqlKmPercorrida(QDate(2024, 5, 1), QDate(2024, 5, 31)),
                                                     periodoKmPercorrida(QStringLiteral("01/05/2024"), QStringLiteral("31/05/2024")));
    QCOMPARE(report.pageCount(), 2);
    for (const PreparedPage &page : report.pages) {
        const QList<DrawItem> caption = page.named(QStringLiteral("Nro Coletas"));
        QCOMPARE(caption.size(), 1);
        QCOMPARE(caption.at(0).band, BandType::ColumnHeader);
        QCOMPARE(page.named(QStringLiteral("CAR_ROTA")).at(0).rect.top(), 10.0 + 34 + 6);
    }
}

QTEST_MAIN(TstPeriodReportsPaging)
#include "tst_periodreports_paging.moc"
