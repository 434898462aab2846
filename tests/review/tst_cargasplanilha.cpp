// The load list and the collection list exported from the page "Cargas" as
// an .xlsx workbook and as CSV: captions as on screen, calculated columns,
// the observation's text, typed cells and no live formula from names that
// come from the devices and the ERP.
#include "common/SheetReadBack.h"
#include "common/TestDb.h"
#include "data/AppContext.h"
#include "platform/db/Database.h"
#include "platform/map/MapView.h"
#include "platform/ui/GridActions.h"
#include "platform/ui/MessageBox.h"
#include "review/CargasPage.h"
#include "platform/ui/DataGrid.h"

#include <QRadioButton>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

using readback::Dde;
using readback::Hyperlink;
using ui::MessageBox;

class TstCargasPlanilha : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void loadListBothFormats();
    void collectionListBothFormats();
    void listOpenedPartWayDownExportsWhole();

private:
    QTemporaryDir m_dir;
    std::unique_ptr<db::Database> m_coletas;
    std::unique_ptr<AppContext> m_ctx;
    std::unique_ptr<CargasPage> m_page;
};

void TstCargasPlanilha::initTestCase()
{
    // The Brazilian locale is what makes the CSV come out with decimal commas and day-first dates,
    // as in "1234,5" and "13/12/2026" below.
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    // The export's closing message is read back later through MessageBox::lastText.
    MessageBox::setTestMode(true);
    maps::MapView::setHeadless(true);
    QVERIFY(m_dir.isValid());
    // The database file, the config file and every exported file live in m_dir, so all of them go
    // when the test object does.
    const QString path = testdb::createCollections(m_dir.path());
    m_coletas = testdb::openDatabase(path);
    // Route 7's description and producer 100's name hold the readback values Hyperlink and Dde,
    // which must reach the workbook as plain text and the CSV behind a leading apostrophe.
    testdb::insertRow(*m_coletas, "ROTAS", {{"ROT_CODIGO", 7}, {"ROT_DESCRICAO", Hyperlink}});
    testdb::insertRow(*m_coletas, "PRODUTORES", {{"PRO_CLIFOR", 100}, {"CLI_RAZAO", Dde}});
    // The semicolon inside this description must survive as part of one field in both formats.
    testdb::insertRow(*m_coletas, "MOTIVO_NAOCOLETA", {{"MOT_ID", 3}, {"MOT_DESCRICAO", "Leite ácido; descartado"}});
    // Load 41 is the one load the first two tests export; its 15-digit device ID must stay a text
    // cell, and the user's leading minus must get an apostrophe in the CSV.
    testdb::insertRow(*m_coletas, "CARGAS",
                      {{"CAR_CODIGO", 41}, {"CAR_DATA", QDate(2026, 12, 13)}, {"CAR_ROTA", 7}, {"CAR_FINALIZADO", "S"},
                       {"CAR_TRANSMITIDO", "N"}, {"CAR_NUMEROCOLETAS", 2}, {"CAR_TOTALCARGA", 1234.5},
                       {"CAR_DATAHORAINICIO", QDateTime(QDate(2026, 12, 13), QTime(5, 30, 15))},
                       {"CAR_ID_APARELHO", "356938035643809"}, {"CAR_USUARIO", "-JOSÉ"}, {"CAR_FILIAL", 1},
                       // The observation is a blob of sub-type 0 holding text.
                       {"CAR_OBSERVACAO", QByteArray("Tanque 2 lavado;\r\nmotorista avisou")},
                       {"CAR_DISTANCIAPERCORRIDA", 75824.8}});
    // Collection 1 was taken: COL_COLETOU "1" shows as "Sim", the negative temperature must stay
    // numeric and the sample ID "1,3" must stay text.
    testdb::insertRow(*m_coletas, "COLETAS",
                      {{"CAR_CODIGO", 41}, {"COL_SEQU", 1}, {"COL_PRODUTOR", 100}, {"COL_QTDE", 250.5}, {"COL_COLETOU", "1"},
                       {"COL_TESTEACIDEZ", "N"}, {"COL_TEMPERATURA", -1.5},
                       {"COL_DATAHORA", QDateTime(QDate(2026, 12, 13), QTime(6, 1, 2))}, {"COL_AMOSTRA", "1,3"}});
    // Collection 2 was not taken, so motive 3 fills "Motivo", and COL_TESTEACIDEZ "S" shows as
    // "Positivo" under "Alizarol".
    testdb::insertRow(*m_coletas, "COLETAS",
                      {{"CAR_CODIGO", 41}, {"COL_SEQU", 2}, {"COL_PRODUTOR", 100}, {"COL_QTDE", 0.0}, {"COL_COLETOU", "0"},
                       {"COL_MOTIVONAOCOLETA", 3}, {"COL_TESTEACIDEZ", "S"}, {"COL_TEMPERATURA", 4.0}});

    // The context opens its own connection to the same file, apart from m_coletas, which is only
    // used to write rows.
    m_ctx = std::make_unique<AppContext>();
    m_ctx->setConfigPath(m_dir.filePath(QStringLiteral("Config_Ordalya.ini")));
    m_ctx->DBColetas()->setDatabaseName(path);
    m_ctx->DBColetas()->open();
    m_page = std::make_unique<CargasPage>(*m_ctx);
    m_page->resize(1366, 700);
    m_page->show();
    // The window must be exposed before its buttons are clicked.
    QVERIFY(QTest::qWaitForWindowExposed(m_page.get()));
    m_page->findChild<QRadioButton *>(QStringLiteral("sRadioGroup1_4"))->click(); // "Todos"
    m_page->findChild<QPushButton *>(QStringLiteral("BtnAtualizar"))->click();
    QCOMPARE(m_page->currentLoad(), 41);
}

void TstCargasPlanilha::cleanupTestCase()
{
    // The page goes before the context whose connection it uses, and both go before the seeding
    // connection.
    m_page.reset();
    m_ctx.reset();
    m_coletas.reset();
}

void TstCargasPlanilha::loadListBothFormats()
{
    QTableView *grid = m_page->GridPedidos();
    ui::GridActions *actions = ui::GridActions::of(grid);
    QVERIFY(actions);
    // The suggested name is "Cargas " plus today's date as yyyy-MM-dd plus ".xlsx".
    QCOMPARE(actions->suggestedFileName(),
             QStringLiteral("Cargas %1.xlsx").arg(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))));
    // Columns are found by their on-screen caption rather than by position, so a reordered grid
    // still finds them.
    const QStringList captions = readback::captions(grid->model());
    const QString xlsx = m_dir.filePath(QStringLiteral("cargas.xlsx"));
    const QString csv = m_dir.filePath(QStringLiteral("cargas.csv"));
    // The two calls differ only in the path's suffix, so the format follows the suffix.
    QVERIFY(actions->exportTo(xlsx));
    QVERIFY(actions->exportTo(csv));

    const readback::Workbook wb = readback::readXlsx(xlsx);
    QVERIFY2(wb.error.isEmpty(), qPrintable(wb.error));
    QCOMPARE(wb.title, QStringLiteral("Cargas"));
    QCOMPARE(wb.formulas, 0);
    // The workbook holds the header row and one row for load 41.
    QCOMPARE(wb.rows.size(), 2);
    QCOMPARE(wb.texts(0), captions);
    // If a caption is missing, indexOf gives -1 and QList::value returns a default cell, so the
    // comparison fails instead of crashing.
    auto cell = [&](const char *caption) { return wb.rows[1].value(captions.indexOf(QString::fromUtf8(caption))); };
    QCOMPARE(cell("Carga Nro").type, QStringLiteral("n"));
    QCOMPARE(cell("Carga Nro").value.toInt(), 41);
    // Dates are typed date cells, and a date with no time reads back as midnight.
    QCOMPARE(cell("Data").type, QStringLiteral("d"));
    QCOMPARE(cell("Data").value.toString(), QStringLiteral("2026-12-13T00:00:00"));
    QCOMPARE(cell("Data/Hora Início").value.toString(), QStringLiteral("2026-12-13T05:30:15"));
    QCOMPARE(cell("Rota").type, QStringLiteral("s")); // the calculated route description
    QCOMPARE(cell("Rota").value.toString(), Hyperlink);
    QCOMPARE(cell("Total da Carga").value.toDouble(), 1234.5);
    QCOMPARE(cell("Aparelho").type, QStringLiteral("s"));
    QCOMPARE(cell("Aparelho").value.toString(), QStringLiteral("356938035643809"));
    // In the workbook the observation blob's text keeps its CR/LF pair intact.
    QCOMPARE(cell("CAR_OBSERVACAO").value.toString(), QStringLiteral("Tanque 2 lavado;\r\nmotorista avisou"));
    QCOMPARE(cell("Distância Percorrida").value.toDouble(), 75824.8);

    const QList<QStringList> recs = readback::readCsv(csv);
    QCOMPARE(recs.size(), 2);
    QCOMPARE(recs[0], captions);
    auto field = [&](const char *caption) { return recs[1].value(captions.indexOf(QString::fromUtf8(caption))); };
    // Both the route and the user start with characters a spreadsheet could act on, so both get an
    // apostrophe, while the all-digit device ID does not.
    QCOMPARE(field("Rota"), QStringLiteral("'") + Hyperlink);
    QCOMPARE(field("Aparelho"), QStringLiteral("356938035643809"));
    QCOMPARE(field("Usuário"), QStringLiteral("'-JOSÉ"));
    // The number is written in the pt-BR form, with a comma decimal.
    QCOMPARE(field("Total da Carga"), QStringLiteral("1234,5"));
    QCOMPARE(field("Data"), QStringLiteral("13/12/2026"));
    QCOMPARE(field("CAR_OBSERVACAO"), QStringLiteral("Tanque 2 lavado;\r\nmotorista avisou"));
    // The message counts data rows only: one load gives "1 linhas".
    QVERIFY(MessageBox::lastText().startsWith(QStringLiteral("Planilha gravada com 1 linhas:")));

    // "Copiar" carries the observation's text too, on the row's one line.
    grid->selectRow(0);
    // The copy is tab-separated, and the observation's CR/LF becomes one space, so
    // "lavado;\r\nmotorista" turns into "lavado; motorista".
    const QStringList copied = actions->selectionText().split(QLatin1Char('\t'));
    QCOMPARE(copied.size(), captions.size());
    QCOMPARE(copied[captions.indexOf(QStringLiteral("CAR_OBSERVACAO"))], QStringLiteral("Tanque 2 lavado; motorista avisou"));
}

void TstCargasPlanilha::collectionListBothFormats()
{
    // This second grid lists the collections of the current load, 41.
    QTableView *grid = m_page->sDBGrid2();
    ui::GridActions *actions = ui::GridActions::of(grid);
    QVERIFY(actions);
    QCOMPARE(actions->options().caption, QStringLiteral("Coletas"));
    const QStringList captions = readback::captions(grid->model());
    QCOMPARE(captions.size(), 16);
    const QString xlsx = m_dir.filePath(QStringLiteral("coletas.xlsx"));
    const QString csv = m_dir.filePath(QStringLiteral("coletas.csv"));
    QVERIFY(actions->exportTo(xlsx));
    QVERIFY(actions->exportTo(csv));

    const readback::Workbook wb = readback::readXlsx(xlsx);
    QVERIFY2(wb.error.isEmpty(), qPrintable(wb.error));
    QCOMPARE(wb.title, QStringLiteral("Coletas"));
    QCOMPARE(wb.formulas, 0);
    QCOMPARE(wb.texts(0), captions);
    // The header plus collections 1 and 2, in sequence order.
    QCOMPARE(wb.rows.size(), 3);
    auto cell = [&](int row, const char *caption) {
        return wb.rows[row].value(captions.indexOf(QString::fromUtf8(caption)));
    };
    QCOMPARE(cell(1, "Nome do Produtor").value.toString(), Dde);
    QCOMPARE(cell(1, "Temperatura").type, QStringLiteral("n"));
    QCOMPARE(cell(1, "Temperatura").value.toDouble(), -1.5);
    QCOMPARE(cell(1, "ID da Amostra").type, QStringLiteral("s"));
    // "1,3" stays text and is not read as a Brazilian decimal.
    QCOMPARE(cell(1, "ID da Amostra").value.toString(), QStringLiteral("1,3"));
    QCOMPARE(cell(1, "Data e Hora").value.toString(), QStringLiteral("2026-12-13T06:01:02"));
    QCOMPARE(cell(1, "Coletou").value.toString(), QStringLiteral("Sim"));
    QCOMPARE(cell(2, "Motivo").value.toString(), QStringLiteral("Leite ácido; descartado"));
    QCOMPARE(cell(2, "Alizarol").value.toString(), QStringLiteral("Positivo"));

    const QList<QStringList> recs = readback::readCsv(csv);
    QCOMPARE(recs.size(), 3);
    QCOMPARE(recs[0], captions);
    auto field = [&](int row, const char *caption) { return recs[row].value(captions.indexOf(QString::fromUtf8(caption))); };
    QCOMPARE(field(1, "Nome do Produtor"), QStringLiteral("'") + Dde);
    // A negative number gets no apostrophe, unlike the text "-JOSÉ", because the temperature is a
    // numeric column.
    QCOMPARE(field(1, "Temperatura"), QStringLiteral("-1,5"));
    QCOMPARE(field(1, "ID da Amostra"), QStringLiteral("1,3"));
    QCOMPARE(field(2, "Motivo"), QStringLiteral("Leite ácido; descartado"));
}

// After "Último" the page holds only the oldest loads (the rest above comes
// as the operator goes up); the export reads the whole list on its own.
void TstCargasPlanilha::listOpenedPartWayDownExportsWhole()
{
    // 1500 loads is more than the page fetches in one go after "Último", as held < Loads checks
    // below.
    constexpr int Loads = 1500;
    db::Query fill(m_coletas.get());
    fill.setParamCheck(false);
    // This adds codes 1001 to 2500, all on route 7, dated before load 41, so load 41 stays the
    // newest by date.
    fill.setSql(QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= %1) DO BEGIN "
                               "INSERT INTO CARGAS (CAR_CODIGO, CAR_DATA, CAR_ROTA, CAR_FINALIZADO, CAR_TRANSMITIDO) "
                               "VALUES (1000 + :I, DATE '2026-12-01', 7, 'S', 'N'); I = I + 1; END END")
                    .arg(Loads));
    fill.execSql();
    // commitRetaining makes the new rows visible to the page's own connection before the refresh.
    m_coletas->defaultTransaction()->commitRetaining();
    m_page->findChild<QPushButton *>(QStringLiteral("BtnAtualizar"))->click();
    // "Último" moves to the end of the list, and with load 41 dated latest it lands on load 41,
    // fetching only the end of the list.
    m_page->findChild<QPushButton *>(QStringLiteral("BtnUltimo"))->click();
    QCOMPARE(m_page->currentLoad(), 41);
    const int held = m_page->QCargas()->fetchedCount();
    QVERIFY(held < Loads);

    ui::GridActions *actions = ui::GridActions::of(m_page->GridPedidos());
    const QString csv = m_dir.filePath(QStringLiteral("todas-as-cargas.csv"));
    QVERIFY(actions->exportTo(csv));
    const QList<QStringList> recs = readback::readCsv(csv);
    // That is 1502 records: one header, the 1500 new loads and load 41.
    QCOMPARE(recs.size(), Loads + 2); // header, the loads, load 41
    // The first record is code 2500 (1000 + 1500), the highest among the loads that share the
    // earlier date.
    QCOMPARE(recs[1].value(0), QString::number(1000 + Loads)); // newest first
    // Column 3 is the route, filled in by the export's own lookup.
    QCOMPARE(recs[1].value(3), QStringLiteral("'") + Hyperlink); // its route, looked up on the export's side
    QCOMPARE(recs[Loads + 1].value(0), QStringLiteral("41"));
    // The page is as it was.
    QCOMPARE(m_page->currentLoad(), 41);
    // The export reads the list on its own, so the page's dataset has fetched no further rows.
    QCOMPARE(m_page->QCargas()->fetchedCount(), held);
}

QTEST_MAIN(TstCargasPlanilha)
#include "tst_cargasplanilha.moc"
