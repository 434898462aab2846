#include "common/TestDb.h"
#include "data/URotinas.h"
#include "platform/db/Database.h"

#include <QTemporaryDir>
#include <QtTest>

class TstRotinas : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void preencheEsquerda_data();
    void preencheEsquerda();
    void codificaSenha_data();
    void codificaSenha();
    void nomeComputador_data();
    void nomeComputador();
    void buscaCampo_data();
    void buscaCampo();
    void buscaCampoErrorsReachTheCaller();
    void buscaCampoChaveSkipsEmptyKeys();
    void proximoCodigoAdvances();
    void valueAsText_data();
    void valueAsText();

private:
    QTemporaryDir m_dir;
    std::unique_ptr<db::Database> m_coletas;
    std::unique_ptr<db::Database> m_erp;
};

void TstRotinas::initTestCase()
{
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    m_coletas = testdb::openDatabase(testdb::createCollections(m_dir.path()));
    m_erp = testdb::openDatabase(testdb::createErp(m_dir.path()));
    testdb::insertRow(*m_coletas, QStringLiteral("ROTAS"), {{"ROT_CODIGO", 1}, {"ROT_DESCRICAO", QStringLiteral("Linha Lagoa Formosa")}});
    testdb::insertRow(*m_coletas, QStringLiteral("ROTAS"), {{"ROT_CODIGO", 2}, {"ROT_DESCRICAO", QVariant()}});
    testdb::insertRow(*m_coletas, QStringLiteral("PARAMETROSESPECIAIS"), {{"PAR_CAMPO", QStringLiteral("INTEGRAQUORVEL")}, {"PAR_VALOR", QStringLiteral("N")}});
    testdb::insertRow(*m_coletas, QStringLiteral("CARGAS"), {{"CAR_CODIGO", 7}, {"CAR_TOTALCARGA", 1234.5}});
}

void TstRotinas::cleanupTestCase()
{
    m_coletas.reset();
    m_erp.reset();
}

void TstRotinas::preencheEsquerda_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("pad");
    QTest::addColumn<QString>("expected");
    QTest::newRow("pads to width") << "12" << 7 << " " << "     12";
    QTest::newRow("longer stays whole") << "12345678" << 7 << " " << "12345678";
    QTest::newRow("exact width") << "1234567" << 7 << " " << "1234567";
    QTest::newRow("empty text") << "" << 3 << " " << "   ";
    QTest::newRow("long pad overshoots") << "1" << 4 << "ab" << "abab1";
    QTest::newRow("empty pad returns text") << "1" << 4 << "" << "1";
}

void TstRotinas::preencheEsquerda()
{
    QFETCH(QString, text);
    QFETCH(int, width);
    QFETCH(QString, pad);
    QFETCH(QString, expected);
    QCOMPARE(PreencheEsquerda(text, width, pad), expected);
}

void TstRotinas::codificaSenha_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("example") << "abc" << "bc`";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("one character goes down") << "A" << "@";
    QTest::newRow("upper-case name") << "ADMIN" << "MJLE@";
    QTest::newRow("wraps below zero") << QString(QChar(0)) << QString(QChar(0xFFFF));
    QTest::newRow("wraps above max") << QString(QChar(0xFFFF)) + QChar(0x41) << QString(QChar(0x40)) + QChar(0);
    QTest::newRow("accented") << QStringLiteral("é") << QString(QChar(0xE9 - 1));
}

void TstRotinas::codificaSenha()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(CodificaSenha(text), expected);
    QCOMPARE(CodificaSenha(text).size(), text.size());
}

void TstRotinas::nomeComputador_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("name");
    QTest::newRow("plain") << "balanca01" << "balanca01";
    QTest::newRow("cut at the first dot") << "laticinio.fazenda.local" << "laticinio";
    QTest::newRow("exactly 15") << "RECEPCAO-LEITE1" << "RECEPCAO-LEITE1";
    QTest::newRow("cut at 15") << "laboratorio-qualidade" << "laboratorio-qua";
    QTest::newRow("dot after 15") << "escritoriocentral02.lan" << "escritoriocentr";
    QTest::newRow("empty") << "" << "ESTACAO";
}

void TstRotinas::nomeComputador()
{
    QFETCH(QString, host);
    QFETCH(QString, name);
    QCOMPARE(NomeComputador(host), name);
}

void TstRotinas::buscaCampo_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("condition");
    QTest::addColumn<QString>("expected");
    QTest::newRow("found") << "ROTAS" << "ROT_DESCRICAO" << "ROT_CODIGO = 1" << "Linha Lagoa Formosa";
    QTest::newRow("no row") << "ROTAS" << "ROT_DESCRICAO" << "ROT_CODIGO = 99" << "";
    QTest::newRow("null value") << "ROTAS" << "ROT_DESCRICAO" << "ROT_CODIGO = 2" << "";
    QTest::newRow("blank condition reads the whole table") << "PARAMETROSESPECIAIS" << "PAR_VALOR" << "   " << "N";
    QTest::newRow("string condition") << "PARAMETROSESPECIAIS" << "PAR_VALOR" << "PAR_CAMPO = 'INTEGRAQUORVEL'" << "N";
    QTest::newRow("integer as digits") << "CARGAS" << "CAR_CODIGO" << "" << "7";
    QTest::newRow("float with decimal comma") << "CARGAS" << "CAR_TOTALCARGA" << "" << "1234,5";
}

void TstRotinas::buscaCampo()
{
    QFETCH(QString, table);
    QFETCH(QString, column);
    QFETCH(QString, condition);
    QFETCH(QString, expected);
    QCOMPARE(BuscaCampo(table, column, condition, *m_coletas), expected);
}

void TstRotinas::buscaCampoErrorsReachTheCaller()
{
    // The start-up relies on this: "FL_CODIGO = " with nothing after it fails.
    QVERIFY_THROWS_EXCEPTION(std::exception, BuscaCampo(QStringLiteral("ROTAS"), QStringLiteral("ROT_DESCRICAO"), QStringLiteral("ROT_CODIGO = "), *m_coletas));
    QVERIFY_THROWS_EXCEPTION(std::exception, BuscaCampo(QStringLiteral("NAO_EXISTE"), QStringLiteral("X"), QString(), *m_coletas));
}

void TstRotinas::buscaCampoChaveSkipsEmptyKeys()
{
    QCOMPARE(BuscaCampoChave(QStringLiteral("ROTAS"), QStringLiteral("ROT_DESCRICAO"), QStringLiteral("ROT_CODIGO"), 1, *m_coletas),
             QStringLiteral("Linha Lagoa Formosa"));
    QCOMPARE(BuscaCampoChave(QStringLiteral("ROTAS"), QStringLiteral("ROT_DESCRICAO"), QStringLiteral("ROT_CODIGO"), QVariant(), *m_coletas), QString());
    QCOMPARE(BuscaCampoChave(QStringLiteral("ROTAS"), QStringLiteral("ROT_DESCRICAO"), QStringLiteral("ROT_CODIGO"), QString(), *m_coletas), QString());
    LookupMemo memo(QStringLiteral("ROTAS"), QStringLiteral("ROT_DESCRICAO"), QStringLiteral("ROT_CODIGO"));
    QCOMPARE(memo.get(1, *m_coletas), QStringLiteral("Linha Lagoa Formosa"));
    QCOMPARE(memo.get(QVariant(), *m_coletas), QString());
    QCOMPARE(memo.get(99, *m_coletas), QString());
}

void TstRotinas::proximoCodigoAdvances()
{
    const int a = ProximoCodigo(QStringLiteral("GEN_COLETAS"), *m_erp);
    const int b = ProximoCodigo(QStringLiteral("GEN_COLETAS"), *m_erp);
    QCOMPARE(b, a + 1);
    QVERIFY_THROWS_EXCEPTION(std::exception, ProximoCodigo(QStringLiteral("GEN_NAO_EXISTE"), *m_erp));
}

void TstRotinas::valueAsText_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("expected");
    QTest::newRow("null") << QVariant() << "";
    QTest::newRow("integer") << QVariant(1234567) << "1234567";
    QTest::newRow("decimal comma") << QVariant(3834.5) << "3834,5";
    QTest::newRow("round thousands stay plain") << QVariant(20000.0) << "20000";
    QTest::newRow("a million stays plain") << QVariant(1000000.0) << "1000000";
    QTest::newRow("negative") << QVariant(-0.25) << "-0,25";
    QTest::newRow("zero") << QVariant(0.0) << "0";
    QTest::newRow("negative zero") << QVariant(-0.0) << "0";
    QTest::newRow("fifteen significant digits") << QVariant(0.1 + 0.2) << "0,3";
    QTest::newRow("date") << QVariant(QDate(2026, 3, 5)) << "05/03/2026";
    QTest::newRow("timestamp") << QVariant(QDateTime(QDate(2026, 3, 5), QTime(7, 8, 9))) << "05/03/2026 07:08:09";
    QTest::newRow("raw bytes in Windows-1252") << QVariant(QByteArray("Jo\xe3o")) << "João";
}

void TstRotinas::valueAsText()
{
    QFETCH(QVariant, value);
    QFETCH(QString, expected);
    QCOMPARE(::valueAsText(value), expected);
}

QTEST_GUILESS_MAIN(TstRotinas)
#include "tst_rotinas.moc"
