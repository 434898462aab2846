// The devices and users lists exported as an .xlsx workbook and as CSV:
// identifiers and route lists stay text, names from the devices run no
// formula, and no password leaves the program (export or "Copiar").
#include "admin/AdminPanels.h"
#include "common/SheetReadBack.h"
#include "common/TestDb.h"
#include "data/AppContext.h"
#include "platform/db/Database.h"
#include "platform/ui/GridActions.h"
#include "platform/ui/MessageBox.h"

#include <QFile>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

using readback::Hyperlink;

namespace {

// Looks up a grid by its object name under the host; qFatal ends the whole run when it is missing,
// so callers never get a null grid.
QTableView *grid(QWidget *host, const char *name)
{
    auto *g = host->findChild<QTableView *>(QString::fromLatin1(name));
    if (!g)
        qFatal("no grid %s", name);
    return g;
}

} // namespace

class TstAdminPlanilha : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void devicesBothFormats();
    void usersLeaveNoPassword();

private:
    // Holds the seeded database file and every exported file; all of it is removed when the test
    // object is destroyed.
    QTemporaryDir m_dir;
    // A separate connection used only to seed rows before the context opens the same file.
    std::unique_ptr<db::Database> m_check;
    std::unique_ptr<AppContext> m_ctx;
    std::unique_ptr<QWidget> m_host;
    // Both panels are children of m_host, so resetting m_host deletes them; these pointers are not
    // owned.
    DispositivosPanel *m_dispositivos = nullptr;
    UsuariosPanel *m_usuarios = nullptr;
};

void TstAdminPlanilha::initTestCase()
{
    // Set before any panel exists so the CSV shows dates as dd/MM/yyyy and the 0/1 flags as
    // "Sim"/"Não".
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    ui::MessageBox::setTestMode(true);
    const QString path = testdb::createCollections(m_dir.path());
    m_check = testdb::openDatabase(path);
    // A 15-digit identifier that must stay text, with a connection time, a route list "1,3" and a
    // name taken from readback::Hyperlink.
    testdb::insertRow(*m_check, "DISPOSITIVOS",
                      {{"DIS_ID", "356938035643809"}, {"DIS_DATAHORACONEXAO", QDateTime(QDate(2026, 12, 13), QTime(7, 8, 9))},
                       {"DIS_LIBERADO", "S"}, {"DIS_ROTAS", "1,3"}, {"DIS_NOMEAMIGAVEL", Hyperlink}});
    // This device has no connection time, and its identifier starts with '@', which the CSV must
    // prefix with an apostrophe.
    testdb::insertRow(*m_check, "DISPOSITIVOS", {{"DIS_ID", "@AP2"}, {"DIS_LIBERADO", "N"}, {"DIS_ROTAS", "12"}});
    testdb::insertRow(*m_check, "USUARIOS", {{"USU_NOME", "ANA"}, {"USU_SENHA", "SEGREDO-ANA"}, {"USU_ATIVO", 1}, {"USU_MASTER", 0}});
    // A name starting with '=' checks that the workbook still holds no formula and that the CSV
    // writes it as "'=BETO".
    testdb::insertRow(*m_check, "USUARIOS", {{"USU_NOME", "=BETO"}, {"USU_SENHA", "SEGREDO-BETO"}, {"USU_ATIVO", 0}, {"USU_MASTER", 1}});
    m_ctx = std::make_unique<AppContext>();
    // The context opens the same file the rows were written to, so the panels list exactly these
    // rows.
    m_ctx->DBColetas()->setDatabaseName(path);
    m_ctx->DBColetas()->open();
    m_host = std::make_unique<QWidget>();
    m_dispositivos = new DispositivosPanel(*m_ctx, nullptr, m_host.get());
    m_usuarios = new UsuariosPanel(*m_ctx, nullptr, m_host.get());
    m_host->resize(1000, 400);
    // Both lists are loaded once here; each test reads what these two calls loaded.
    m_dispositivos->BtnAtualizarComputadoresClick();
    m_usuarios->BtnAtualizarListaUsuariosClick();
}

void TstAdminPlanilha::cleanupTestCase()
{
    // The panels were built on *m_ctx, so they go before the context, and the seeding connection
    // goes last.
    m_host.reset();
    m_ctx.reset();
    m_check.reset();
}

void TstAdminPlanilha::devicesBothFormats()
{
    QTableView *g = grid(m_host.get(), "GridComputadorLiberados");
    ui::GridActions *actions = ui::GridActions::of(g);
    // The suggested name carries today's date as yyyy-MM-dd, so it is built here the same way.
    QCOMPARE(actions->suggestedFileName(),
             QStringLiteral("Dispositivos %1.xlsx").arg(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))));
    const QString xlsx = m_dir.filePath(QStringLiteral("dispositivos.xlsx"));
    const QString csv = m_dir.filePath(QStringLiteral("dispositivos.csv"));
    QVERIFY(actions->exportTo(xlsx));
    QVERIFY(actions->exportTo(csv));
    const QStringList header = {"Imei do Dispositivo", "Data/Hora Ultima Conexão", "Liberado?", "Rotas", "Identificação do Dispositivo"};
    QCOMPARE(readback::captions(g->model()), header);

    const readback::Workbook wb = readback::readXlsx(xlsx);
    QVERIFY2(wb.error.isEmpty(), qPrintable(wb.error));
    QCOMPARE(wb.title, QStringLiteral("Dispositivos"));
    QCOMPARE(wb.formulas, 0);
    QCOMPARE(wb.texts(0), header);
    // One header row plus the two seeded devices.
    QCOMPARE(wb.rows.size(), 3);
    // Oldest connection first; a device that never connected comes first.
    QCOMPARE(wb.texts(1), (QStringList{"@AP2", "", "N", "12", ""}));
    QCOMPARE(wb.texts(2), (QStringList{"356938035643809", "2026-12-13T07:08:09", "S", "1,3", Hyperlink}));
    QCOMPARE(wb.rows[1][3].type, QStringLiteral("s")); // "12" stays the text it is
    // The 15-digit identifier is a text cell, not a number.
    QCOMPARE(wb.rows[2][0].type, QStringLiteral("s"));
    QCOMPARE(wb.rows[2][1].type, QStringLiteral("d"));
    QCOMPARE(wb.rows[2][3].type, QStringLiteral("s"));
    QCOMPARE(wb.rows[2][4].type, QStringLiteral("s"));

    const QList<QStringList> recs = readback::readCsv(csv);
    QCOMPARE(recs.size(), 3);
    QCOMPARE(recs[0], header);
    // Only the value starting with '@' gets the apostrophe; "12" stays as it is.
    QCOMPARE(recs[1], (QStringList{"'@AP2", "", "N", "12", ""}));
    // The CSV gives the date in the locale's format, and the name from Hyperlink is prefixed with
    // an apostrophe.
    QCOMPARE(recs[2], (QStringList{"356938035643809", "13/12/2026 07:08:09", "S", "1,3", "'" + Hyperlink}));
}

void TstAdminPlanilha::usersLeaveNoPassword()
{
    QTableView *g = grid(m_host.get(), "sDBGrid1");
    // The grid itself still shows the passwords.
    QCOMPARE(readback::captions(g->model()), (QStringList{"Nome de Usuário", "Senha", "Ativo", "Master"}));
    // Row 1 is ANA because the list puts "=BETO" first, as the export order below also shows.
    QCOMPARE(g->model()->index(1, 1).data().toString(), QStringLiteral("SEGREDO-ANA"));

    ui::GridActions *actions = ui::GridActions::of(g);
    QCOMPARE(actions->suggestedFileName(),
             QStringLiteral("Usuários %1.xlsx").arg(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))));
    const QString xlsx = m_dir.filePath(QStringLiteral("usuarios.xlsx"));
    const QString csv = m_dir.filePath(QStringLiteral("usuarios.csv"));
    QVERIFY(actions->exportTo(xlsx));
    QVERIFY(actions->exportTo(csv));
    // The export drops the "Senha" column, so only three headings remain.
    const QStringList header = {"Nome de Usuário", "Ativo", "Master"};

    const readback::Workbook wb = readback::readXlsx(xlsx);
    QVERIFY2(wb.error.isEmpty(), qPrintable(wb.error));
    QCOMPARE(wb.title, QStringLiteral("Usuários"));
    QCOMPARE(wb.texts(0), header);
    // BETO has USU_ATIVO 0 and USU_MASTER 1, which give "Não" and "Sim".
    QCOMPARE(wb.texts(1), (QStringList{"=BETO", "Não", "Sim"}));
    QCOMPARE(wb.texts(2), (QStringList{"ANA", "Sim", "Não"}));
    QCOMPARE(wb.formulas, 0);

    QFile f(csv);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // Checked on the raw bytes, so neither a password nor the column heading can appear anywhere
    // in the file.
    QVERIFY(!bytes.contains("SEGREDO"));
    QVERIFY(!bytes.contains("Senha"));
    // The first three bytes, which come before the header, are skipped before the text is parsed.
    QCOMPARE(readback::parseCsv(QString::fromUtf8(bytes.mid(3))),
             (QList<QStringList>{header, {"'=BETO", "Não", "Sim"}, {"ANA", "Sim", "Não"}}));

    // "Copiar" of a whole row leaves the password out too.
    g->selectRow(1);
    // A whole copied row is tab-separated and keeps only the three exported columns.
    QCOMPARE(actions->selectionText(), QStringLiteral("ANA\tSim\tNão"));
}

QTEST_MAIN(TstAdminPlanilha)
#include "tst_admin_planilha.moc"
