// The database scripts of db/: the real-time procedure, the ERP objects and
// the facts the demo data promises (every load state and flag variant).
#include "common/TestDb.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"

#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

using testdb::insertRow;
using testdb::scalar;

namespace {

int count(db::Database &database, const QString &sql)
{
    return scalar(database, sql).toInt();
}

// The ERP's password transform, written out independently of the program.
QString transformed(const QString &text)
{
    QString out;
    for (int i = text.size() - 1, pos = 1; i >= 0; --i, ++pos)
        out += QChar(char16_t(text.at(i).unicode() + (pos % 2 ? -1 : 1)));
    return out;
}

} // namespace

class TestDbScripts : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void lastPosition();
    void erpObjects();
    void demoCollections();
    void demoErp();
    void throughServer();

private:
    QTemporaryDir m_demoDir;
    QString m_demoColetas;
    QString m_demoQuorvel;
};

void TestDbScripts::initTestCase()
{
    QVERIFY(m_demoDir.isValid());
    m_demoColetas = testdb::createCollections(m_demoDir.path(), true);
    m_demoQuorvel = testdb::createErp(m_demoDir.path(), true);
}

// ULTIMA_LOCALIZACAO: the latest point of each device, its age in minutes,
// whether it is on an open load, and its name (or IMEI when it has none).
void TestDbScripts::lastPosition()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    auto database = testdb::openDatabase(testdb::createCollections(dir.path()));
    db::Database &d = *database;

    const QDateTime base = scalar(d, "SELECT CAST(CURRENT_TIMESTAMP AS TIMESTAMP) FROM RDB$DATABASE").toDateTime();
    const QDateTime old = base.addSecs(-45 * 60);
    insertRow(d, "DISPOSITIVOS", {{"DIS_ID", "111"}, {"DIS_NOMEAMIGAVEL", "CAMINHÃO A"}, {"DIS_LIBERADO", "S"}});
    insertRow(d, "DISPOSITIVOS", {{"DIS_ID", "222"}, {"DIS_NOMEAMIGAVEL", ""}, {"DIS_LIBERADO", "S"}});
    insertRow(d, "DISPOSITIVOS", {{"DIS_ID", "333"}, {"DIS_NOMEAMIGAVEL", "SEM SINAL"}});
    for (const auto &[dev, when, lat] : {std::tuple{"111", old.addSecs(-3600), -18.1},
                                         std::tuple{"111", old, -18.2},
                                         std::tuple{"111", old.addSecs(-60), -18.3},
                                         std::tuple{"222", base.addDays(-2), -18.4}})
        insertRow(d, "RASTREAMENTO", {{"RAS_DISPOSITIVO", dev}, {"RAS_DATAHORA", when}, {"RAS_LATITUDE", lat},
                                      {"RAS_LONGITUDE", -46.5}});
    insertRow(d, "CARGAS", {{"CAR_CODIGO", 1}, {"CAR_ID_APARELHO", "111"}, {"CAR_FINALIZADO", "N"}});
    insertRow(d, "CARGAS", {{"CAR_CODIGO", 2}, {"CAR_ID_APARELHO", "222"}, {"CAR_FINALIZADO", "S"}});

    const QDateTime before = scalar(d, "SELECT CAST(CURRENT_TIMESTAMP AS TIMESTAMP) FROM RDB$DATABASE").toDateTime();
    db::Query q(&d);
    q.setSql("select * from ULTIMA_LOCALIZACAO(:PAR1);");
    q.setParam("PAR1", "A");
    q.open();
    q.fetchAll();
    const QDateTime after = scalar(d, "SELECT CAST(CURRENT_TIMESTAMP AS TIMESTAMP) FROM RDB$DATABASE").toDateTime();

    QMap<QString, int> rowOf;
    for (q.first(); !q.eof(); q.next())
        rowOf[q.field("DISPOSITIVO").asString()] = q.currentRow();
    QCOMPARE(rowOf.keys(), (QList<QString>{"111", "222"})); // no point, no row

    q.moveTo(rowOf["111"]);
    QCOMPARE(q.field("NOME").asString(), QString("CAMINHÃO A"));
    QCOMPARE(q.field("DATA_HORA").asDateTime(), old);
    QCOMPARE(q.field("LATITUDE").asDouble(), -18.2);
    QCOMPARE(q.field("EMCARGA").asString(), QString("S"));
    const double minutes = q.field("DIFERENCA").asDouble();
    QVERIFY2(minutes >= old.secsTo(before) / 60.0 - 1.0 / 60 && minutes <= old.secsTo(after) / 60.0 + 1.0 / 60,
             qPrintable(QString::number(minutes)));
    QVERIFY(minutes >= 45 - 1.0 / 60);   // minutes, not seconds or hours

    q.moveTo(rowOf["222"]);
    QCOMPARE(q.field("NOME").asString(), QString("222"));
    QCOMPARE(q.field("EMCARGA").asString(), QString("N"));
    QVERIFY(q.field("DIFERENCA").asDouble() >= 2 * 24 * 60 - 1);

    q.close();
    q.setParam("PAR1", "222");
    q.open();
    q.fetchAll();
    QCOMPARE(q.fetchedCount(), 1);
    QCOMPARE(q.field("DISPOSITIVO").asString(), QString("222"));
}

void TestDbScripts::erpObjects()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    auto database = testdb::openDatabase(testdb::createErp(dir.path()));
    db::Database &d = *database;

    insertRow(d, "DESCARGAS", {{"DES_CODIGO", 7}, {"DES_TOTALCARGA", 4000.0}, {"DES_GORDURA", 3.5},
                               {"DES_OBSERVACAO", "Linha 1\nLinha 2 – ç"}, {"DES_ANTIBIOTICO", "0"}});
    QCOMPARE(scalar(d, "SELECT DES_CALCULADO FROM DESCARGAS WHERE DES_CODIGO = 7").toDouble(), 140.0);
    QCOMPARE(scalar(d, "SELECT DES_OBSERVACAO FROM DESCARGAS").toString(), QString("Linha 1\nLinha 2 – ç"));

    const int first = scalar(d, "SELECT GEN_ID( GEN_COLETAS,1) from RDB$DATABASE").toInt();
    QCOMPARE(scalar(d, "SELECT GEN_ID( GEN_COLETAS,1) from RDB$DATABASE").toInt(), first + 1);

    insertRow(d, "COLETA", {{"COL_FILIAL", 1}, {"COL_SEQU", first}, {"COL_CDPRODUTOR", 1001},
                            {"COL_QTDE", 1234.5675}, {"COL_DESCONTO", 0}, {"COL_MESANO", "0620"}});
    QCOMPARE(scalar(d, "SELECT COL_QTDE FROM COLETA").toDouble(), 1234.568);   // NUMERIC(18,3)
    // a collection without producer is refused
    QVERIFY_THROWS_EXCEPTION(db::DbError,
                             insertRow(d, "COLETA", {{"COL_FILIAL", 1}, {"COL_SEQU", first + 1}, {"COL_QTDE", 1.0}}));
}

void TestDbScripts::demoCollections()
{
    auto database = testdb::openDatabase(m_demoColetas);
    db::Database &d = *database;

    QCOMPARE(scalar(d, "SELECT PAR_VALOR FROM PARAMETROSESPECIAIS WHERE PAR_CAMPO = 'INTEGRAQUORVEL'").toString(),
             QString("S"));
    QVERIFY(count(d, "SELECT COUNT(*) FROM ROTAS") >= 3);
    QVERIFY(count(d, "SELECT COUNT(*) FROM PRODUTORES") >= 40);
    QVERIFY(count(d, "SELECT COUNT(*) FROM CARGAS") >= 30);

    // every state of a load
    const QStringList states{
        "CAR_FINALIZADO = 'N' AND CAR_TRANSMITIDO = 'N'",                                    // open on the device
        "CAR_FINALIZADO = 'S' AND CAR_TRANSMITIDO = 'N' AND CAR_ALGUEMMECHENDO = 'N' AND CAR_GORDURA IS NULL",
        "CAR_FINALIZADO = 'S' AND CAR_TRANSMITIDO = 'N' AND CAR_ALGUEMMECHENDO = 'S' "
        "AND CAR_USUARIOMECHENDO > '' AND CAR_COMPUTADORMECHENDO > '' AND CAR_DATAHORAMECHENDO IS NOT NULL",
        "CAR_TRANSMITIDO = 'S' AND CAR_FILIAL = 1 AND CAR_DATAHORACONFIRMACAO IS NOT NULL",   // confirmed
        "CAR_FINALIZADO = 'S' AND CAR_TRANSMITIDO = 'N' AND CAR_USUARIOCONFIRMACAO > ''",    // returned
        "CAR_KMINICIAL = 0", "CAR_KMINICIAL > 0",
        "NOT EXISTS (SELECT 1 FROM ROTAS R WHERE R.ROT_CODIGO = CAR_ROTA)",
        "CAR_NUMEROCOLETAS <> (SELECT COUNT(*) FROM COLETAS C WHERE C.CAR_CODIGO = CARGAS.CAR_CODIGO)",
    };
    for (const QString &cond : states)
        QVERIFY2(count(d, "SELECT COUNT(*) FROM CARGAS WHERE " + cond) > 0, qPrintable(cond));
    QCOMPARE(count(d, "SELECT COUNT(*) FROM CARGAS WHERE CAR_NUMEROCOLETAS <> "
                      "(SELECT COUNT(*) FROM COLETAS C WHERE C.CAR_CODIGO = CARGAS.CAR_CODIGO)"), 1);

    // every flag variant of a collection
    const QStringList variants{
        "COL_CANCELADA = 'S'", "COL_COLETOU = 0 AND COL_MOTIVONAOCOLETA IN (SELECT MOT_ID FROM MOTIVO_NAOCOLETA)",
        "COL_COLETOU = 0 AND COL_MOTIVONAOCOLETA NOT IN (SELECT MOT_ID FROM MOTIVO_NAOCOLETA)",
        "COL_TESTEACIDEZ = 'S'", "COL_TESTEACIDEZ = 'N'", "COL_TESTEACIDEZ = 's'", "COL_TESTEACIDEZ = ''",
        "COL_COLETOU = 1 AND COL_TESTEACIDEZ IS NULL",
        "COL_LATITUDE = 0 AND COL_LONGITUDE = 0", "PRO_LATITUDE = 0 AND PRO_LONGITUDE = 0",
        "COL_NROAMOSTRA = 0 AND COL_AMOSTRA > ''", "COL_NROAMOSTRA > 0",
        "COL_RESULTADOALIZAROL > 0",
        "COL_PRODUTOR NOT IN (SELECT PRO_CLIFOR FROM PRODUTORES)",
    };
    for (const QString &cond : variants)
        QVERIFY2(count(d, "SELECT COUNT(*) FROM COLETAS WHERE " + cond) > 0, qPrintable(cond));
    QCOMPARE(count(d, "SELECT COUNT(*) FROM COLETAS WHERE COL_COLETOU NOT IN ('0', '1')"), 0);

    // devices, users and the four colours of the real-time map
    QVERIFY(count(d, "SELECT COUNT(*) FROM DISPOSITIVOS WHERE DIS_LIBERADO = 'N'") > 0);
    QVERIFY(count(d, "SELECT COUNT(*) FROM USUARIOS WHERE USU_ATIVO = 0") > 0);
    QVERIFY(count(d, "SELECT COUNT(*) FROM USUARIOS WHERE USU_ATIVO = 1 AND USU_MASTER = 1") > 0);
    for (const QString &cond : {QString("EMCARGA = 'S' AND DIFERENCA <= 30"), QString("EMCARGA = 'S' AND DIFERENCA > 30"),
                                QString("EMCARGA = 'N' AND DIFERENCA <= 30"), QString("EMCARGA = 'N' AND DIFERENCA > 30")})
        QVERIFY2(count(d, "SELECT COUNT(*) FROM ULTIMA_LOCALIZACAO('A') WHERE LATITUDE <> 0 AND " + cond) > 0,
                 qPrintable(cond));
}

void TestDbScripts::demoErp()
{
    QCOMPARE(transformed("abc"), QString("bc`"));
    auto database = testdb::openDatabase(m_demoQuorvel);
    db::Database &d = *database;

    for (const QString &user : {QString("ADMIN"), QString("LAB")})
        QCOMPARE(count(d, QString("SELECT COUNT(USUARIO) FROM DB_USUARIOS_ WHERE USUARIO = '%1' AND PASS = '%2'")
                              .arg(transformed(user), transformed("1234"))),
                 1);

    QCOMPARE(scalar(d, "SELECT FIRST 1 FL_DESCRICAO from FILIAIS\n Where FL_CODIGO = "
                       "(SELECT PAR_FILIAL FROM PARAMETROS WHERE PAR_SEQ = 1)").toString(),
             QString("Laticínios Serra da Canastra Ltda"));
    QImage logo;
    QVERIFY(logo.loadFromData(scalar(d, "SELECT FL_LOGO FROM FILIAIS WHERE FL_CODIGO = 1").toByteArray()));
    QCOMPARE(scalar(d, "SELECT CID_NOME FROM CIDADES WHERE CID_CODIGO = (SELECT FL_CIDADE FROM FILIAIS "
                       "WHERE FL_CODIGO = 1)").toString(), QString("Patos de Minas"));

    // the next collection number does not collide with the ones in the ERP
    QVERIFY(scalar(d, "SELECT GEN_ID( GEN_COLETAS,1) from RDB$DATABASE").toInt()
            > scalar(d, "SELECT MAX(COL_SEQU) FROM COLETA").toInt());
    QVERIFY(count(d, "SELECT COUNT(*) FROM DESCARGAS") > 0);
    QCOMPARE(count(d, "SELECT COUNT(*) FROM COLETA WHERE COL_DESCARGA NOT IN (SELECT DES_CODIGO FROM DESCARGAS)"), 0);

    // confirmed loads are in the ERP, returned ones are not
    auto coletas = testdb::openDatabase(m_demoColetas);
    db::Query q(coletas.get());
    q.setSql("SELECT CAR_CODIGO, CAR_TRANSMITIDO, CAR_USUARIOCONFIRMACAO FROM CARGAS");
    q.open();
    int confirmed = 0;
    for (; !q.eof(); q.next()) {
        const bool inErp = count(d, "SELECT COUNT(*) FROM DESCARGAS WHERE DES_CODIGO = "
                                        + q.field("CAR_CODIGO").asString()) == 1;
        if (q.field("CAR_TRANSMITIDO").asString() == "S") {
            QVERIFY(inErp);
            ++confirmed;
        } else if (!q.field("CAR_USUARIOCONFIRMACAO").asString().isEmpty()) {
            QVERIFY(!inErp);
        }
    }
    QCOMPARE(count(d, "SELECT COUNT(*) FROM DESCARGAS"), confirmed + 1);   // plus the load the ERP kept
}

// Workstations share the databases through the loopback server.
void TestDbScripts::throughServer()
{
    if (!testdb::serverAvailable())
        QSKIP("no test server (ORDALYA_TEST_SERVER)");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = testdb::createCollections(dir.path());
    auto first = testdb::openDatabase(testdb::serverConnectionString(path));
    auto second = testdb::openDatabase(testdb::serverConnectionString(path));
    insertRow(*first, "ROTAS", {{"ROT_CODIGO", 1}, {"ROT_DESCRICAO", "ROTA 01 - LAGOA FORMOSA"}});
    QCOMPARE(scalar(*second, "SELECT ROT_DESCRICAO FROM ROTAS WHERE ROT_CODIGO = 1").toString(),
             QString("ROTA 01 - LAGOA FORMOSA"));
}

QTEST_GUILESS_MAIN(TestDbScripts)
#include "tst_dbscripts.moc"
