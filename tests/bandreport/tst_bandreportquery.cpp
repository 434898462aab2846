/*
 * Checks that a band report built over live database queries prints the expected header and one
 * line per route, through the QueryDataSource adapter. initTestCase fills two temporary databases:
 * one with a company row, its city and a 300×100 logo, and one with routes and loads. The single
 * test wraps two queries as the report's data and company sources and prepares the report twice.
 * Each run checks the page texts in order, the logo's placement, and which query is left open
 * afterwards.
 */
#include "ReportFixture.h"

#include "common/TestDb.h"
#include "platform/bandreport/QueryDataSource.h"
#include "platform/bandreport/Report.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace bandreport;

// The engine over real queries: the adapter a report helper gives it.
class TestBandReportQuery : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void routeReportOverQueries();

private:
    // Holds both database files, so it must outlive the two databases opened inside it.
    QTemporaryDir m_dir;
    std::unique_ptr<db::Database> m_coletas;
    std::unique_ptr<db::Database> m_erp;
};

void TestBandReportQuery::initTestCase()
{
    // Brazilian number formatting is what turns the totals into "50,25" and "1234,5" in the
    // expected texts.
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    m_coletas = testdb::openDatabase(testdb::createCollections(m_dir.path()));
    m_erp = testdb::openDatabase(testdb::createErp(m_dir.path()));

    // The 3:1 proportions of this image are checked again on the printed logo, which must be 26
    // wide by 26/3 high.
    QImage logo(300, 100, QImage::Format_RGB32);
    logo.fill(QColor(0, 128, 0));
    testdb::insertRow(*m_erp, QStringLiteral("CIDADES"), {{"CID_CODIGO", 5}, {"CID_NOME", QStringLiteral("Formiga")}, {"CID_UF", QStringLiteral("MG")}});
    testdb::insertRow(*m_erp, QStringLiteral("FILIAIS"),
                      {{"FL_CODIGO", 1}, {"FL_DESCRICAO", QStringLiteral("Laticínio Serra Azul Ltda")},
                       {"FL_ENDERECO", QStringLiteral("Rodovia MG-050, km 12")}, {"FL_BAIRRO", QStringLiteral("Zona Rural")},
                       {"FL_CIDADE", 5}, {"FL_LOGO", fixture::png(logo)}});

    testdb::insertRow(*m_coletas, QStringLiteral("ROTAS"), {{"ROT_CODIGO", 1}, {"ROT_DESCRICAO", QStringLiteral("Linha Lagoa Formosa")}});
    testdb::insertRow(*m_coletas, QStringLiteral("ROTAS"), {{"ROT_CODIGO", 2}, {"ROT_DESCRICAO", QStringLiteral("Linha Córrego Fundo")}});
    // The grouped totals come out as route 1 = 1000.5 + 234 = 1234.5, route 2 = 50.25 and route 9
    // = 10.
    const QList<QPair<int, double>> loads = {{1, 1000.5}, {1, 234}, {2, 50.25}, {9, 10}}; // route 9 has no ROTAS row
    // Each load gets a distinct CAR_CODIGO, from 1 to 4, all on the same date.
    int code = 1;
    for (const auto &load : loads)
        testdb::insertRow(*m_coletas, QStringLiteral("CARGAS"),
                          {{"CAR_CODIGO", code++}, {"CAR_ROTA", load.first}, {"CAR_TOTALCARGA", load.second},
                           {"CAR_DATA", QDate(2026, 12, 1)}});
}

void TestBandReportQuery::cleanupTestCase()
{
    m_coletas.reset();
    m_erp.reset();
}

void TestBandReportQuery::routeReportOverQueries()
{
    db::Query filial(m_erp.get());
    filial.setSql(QStringList{QStringLiteral("SELECT FL_DESCRICAO, FL_ENDERECO, FL_BAIRRO,"), QStringLiteral("CID_NOME, CID_UF, FL_LOGO"),
                              QStringLiteral("FROM FILIAIS A"), QStringLiteral("LEFT OUTER JOIN CIDADES B ON A.FL_CIDADE = B.CID_CODIGO"),
                              QStringLiteral("WHERE FL_CODIGO = 1")});
    db::Query rows(m_coletas.get());
    // The LEFT OUTER JOIN keeps route 9 with a null ROT_DESCRICAO. The test expects that null row
    // to come first in the description order.
    rows.setSql(QStringList{QStringLiteral("select car_rota, ROT_DESCRICAO, sum(car_totalcarga) as TOTAL from cargas A"),
                            QStringLiteral("LEFT OUTER JOIN ROTAS B ON A.CAR_ROTA = B.ROT_CODIGO"),
                            QStringLiteral("group by car_rota, ROT_DESCRICAO ORDER BY ROT_DESCRICAO")});
    // The adapters hold the queries by pointer, and the queries are declared before the report, so
    // they outlive it.
    QueryDataSource<db::Query> company(&filial);
    QueryDataSource<db::Query> data(&rows);
    Report report;
    fixture::buildRouteReport(report, &data, &company);
    // The placeholders are filled from the company query's city columns and are expected to print
    // as "Formiga / MG".
    report.pageHeader()->addMemo(30, 13.2, 145, 4, QStringLiteral("[CID_NOME] / [CID_UF]"));

    // A second run shows that preparing again reopens the report query and still finds the company
    // row.
    for (int run = 0; run < 2; ++run) {
        const PreparedReport prepared = report.prepare();
        QCOMPARE(prepared.pageCount(), 1);
        const QStringList texts = prepared.pages.at(0).texts();
        // Matching runs on the texts joined by '|'. The leading '|' on each piece anchors it to
        // the start of a text.
        QVERIFY2(fixture::inOrder(texts.join(QLatin1Char('|')),
                                  {QStringLiteral("Página 1 de 1"), QStringLiteral("|Laticínio Serra Azul Ltda"),
                                   QStringLiteral("|Rodovia MG-050, km 12 - Zona Rural"), QStringLiteral("|Formiga / MG"),
                                   QStringLiteral("|9||10"),                                 // no route row: empty description
                                   QStringLiteral("|2|Linha Córrego Fundo|50,25"),
                                   QStringLiteral("|1|Linha Lagoa Formosa|1234,5")}),
                 qPrintable(texts.join(QLatin1Char('|'))));

        // The logo is expected to be the first thing drawn on the page.
        const DrawItem &logo = prepared.pages.at(0).items.at(0);
        QCOMPARE(logo.kind, ReportObject::Picture);
        QCOMPARE(logo.image.size(), QSize(300, 100));
        QCOMPARE(logo.rect, QRectF(10, 10, 26, 26.0 / 3));

        QVERIFY(!rows.isOpen());  // the report query is closed after the run
        QVERIFY(filial.isOpen()); // the company row stays open for later runs
    }
}

QTEST_MAIN(TestBandReportQuery)
#include "tst_bandreportquery.moc"
