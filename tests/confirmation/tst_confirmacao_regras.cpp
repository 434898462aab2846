// Rules of the confirmation that need no window: the date rules, the
// validation order, the export filter, the cancellation table and the
// collection date rule read from the special parameters.

#include "common/TestDb.h"
#include "confirmation/ConfirmacaoLogic.h"
#include "confirmation/GravacaoConfirmacao.h"
#include "confirmation/RetornoCancelamento.h"
#include "platform/db/Database.h"

#include <QLocale>
#include <QTemporaryDir>
#include <QTest>

using namespace confirmacao;

// Checks the rule functions of the confirmation through data-driven rows. Only regraData touches a
// database, and it builds a fresh one in a temporary folder for each row.
class TstConfirmacaoRegras : public QObject {
    Q_OBJECT
private slots:
    // Makes Brazilian Portuguese the default locale before any test runs, so the date rows below
    // do not depend on the locale of the machine running them.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil)); }

    // The texts carry the input mask's blanks, and an empty message means the date is accepted. A
    // mask left wholly blank asks for the date, while a partly filled one is simply invalid. The
    // last two year rows fix the limit: 31/12/2014 is refused and 01/01/2015 passes, so the year
    // must be above 2014.
    void saidaData_data()
    {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QString>("mensagem");
        QTest::newRow("empty mask") << "  /  /    " << "Necessário confirmar data da coleta";
        QTest::newRow("partial year") << "25/06/20  " << "Data inválida";
        QTest::newRow("blank day") << "  /06/2020" << "Data inválida";
        QTest::newRow("impossible") << "31/02/2020" << "Data inválida";
        QTest::newRow("2014 refused") << "31/12/2014" << "Data inválida. Ano deve ser maior que 2014.";
        QTest::newRow("2015 accepted") << "01/01/2015" << "";
        QTest::newRow("today") << "25/06/2020" << "";
    }
    void saidaData()
    {
        QFETCH(QString, texto);
        QFETCH(QString, mensagem);
        QCOMPARE(regraSaidaData(texto), mensagem);
    }

    // The foco column holds the Validacao enum as an int so it can be a test column. Rows a to e
    // leave every earlier field valid, so the first empty field decides both the message and the
    // focus. That traces the order date, start, end, hauler, quantity.
    void validacao_data()
    {
        QTest::addColumn<QString>("data");
        QTest::addColumn<QString>("hi");
        QTest::addColumn<QString>("hf");
        QTest::addColumn<QString>("freteiro");
        QTest::addColumn<double>("qtde");
        QTest::addColumn<double>("confirma");
        QTest::addColumn<QString>("motivo");
        QTest::addColumn<int>("foco");
        const QString ok = QStringLiteral("25/06/2020");
        QTest::newRow("all good") << ok << "07:30" << "08:00" << "ZE" << 10.0 << 10.0 << "" << int(Validacao::Nenhum);
        QTest::newRow("a date") << "  /  /    " << "  :  " << "  :  " << "" << 0.0 << 0.0 << "Data não informada."
                                << int(Validacao::Data);
        QTest::newRow("b start") << ok << "  :  " << "  :  " << "" << 0.0 << 0.0 << "Hora Início não informada."
                                 << int(Validacao::HoraInicio);
        QTest::newRow("c end") << ok << "07:30" << "  :  " << "" << 0.0 << 0.0 << "Hora Fim não informada."
                               << int(Validacao::HoraFim);
        // A hauler made only of spaces counts as not informed.
        QTest::newRow("d hauler blanks") << ok << "07:30" << "08:00" << "   " << 0.0 << 0.0 << "Freteiro não informado."
                                         << int(Validacao::Freteiro);
        QTest::newRow("e both quantities 0") << ok << "07:30" << "08:00" << "ZE" << 0.0 << 0.0
                                             << "Quantidade descarregada não informada." << int(Validacao::QtdeDescarregada);
        // A negative quantity gets the same message as zero, so any value not above zero is
        // missing.
        QTest::newRow("e negative") << ok << "07:30" << "08:00" << "ZE" << -5.0 << -5.0
                                    << "Quantidade descarregada não informada." << int(Validacao::QtdeDescarregada);
        // With the date blank, the mismatch between 10 and 11 still wins, so the quantity check is
        // made before the date check.
        QTest::newRow("f replaces a") << "  /  /    " << "07:30" << "08:00" << "ZE" << 10.0 << 11.0
                                      << "Confirmação da quantidade descarregada diferente da quantidade descarregada."
                                      << int(Validacao::QtdeDescarregada);
        // Here the message ends in a period, unlike regraSaidaData's "Data inválida".
        QTest::newRow("impossible date") << "31/02/2020" << "07:30" << "08:00" << "ZE" << 10.0 << 10.0 << "Data inválida."
                                         << int(Validacao::Data);
    }
    void validacao()
    {
        QFETCH(QString, data);
        QFETCH(QString, hi);
        QFETCH(QString, hf);
        QFETCH(QString, freteiro);
        QFETCH(double, qtde);
        QFETCH(double, confirma);
        QFETCH(QString, motivo);
        QFETCH(int, foco);
        DadosConfirmacao d;
        d.data = data;
        d.horaInicio = hi;
        d.horaFim = hf;
        d.freteiro = freteiro;
        d.qtdeDescarregada = qtde;
        d.confirmaQtde = confirma;
        const Validacao v = validar(d);
        QCOMPARE(v.motivo, motivo);
        QCOMPARE(int(v.foco), foco);
    }

    // A collection is exportable only when the first flag is exactly "N", the second flag is
    // exactly "N" (empty and lower case both refuse), and the third argument is "1". Both "0" and
    // a null QVariant refuse. mesAno keeps month and two-digit year: 25/06/2020 gives "0620".
    // cortar cuts the 17 letters to 15, the width of largura::DigUsuario.
    void exportavelEMesAno()
    {
        QVERIFY(coletaExportavel("N", "N", QStringLiteral("1")));
        QVERIFY(!coletaExportavel("S", "N", QStringLiteral("1")));
        QVERIFY(!coletaExportavel("N", "S", QStringLiteral("1")));
        QVERIFY(!coletaExportavel("N", "", QStringLiteral("1")));  // empty test is not negative
        QVERIFY(!coletaExportavel("N", "n", QStringLiteral("1")));
        QVERIFY(!coletaExportavel("N", "N", QStringLiteral("0")));
        QVERIFY(!coletaExportavel("N", "N", QVariant()));
        QCOMPARE(mesAno(QStringLiteral("25/06/2020")), QStringLiteral("0620"));
        QCOMPARE(mesAno(QStringLiteral("01/12/2031")), QStringLiteral("1231"));
        QCOMPARE(cortar(QStringLiteral("ABCDEFGHIJKLMNOPQ"), largura::DigUsuario), QStringLiteral("ABCDEFGHIJKLMNO"));
    }

    // Text for the ERP's charset NONE columns: one byte per character,
    // "?" outside Windows-1252, cut on those bytes.
    void textoNone_data()
    {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<int>("largura");
        QTest::addColumn<QString>("esperado");
        QTest::newRow("ascii") << "PLACA123" << 10 << "PLACA123";
        QTest::newRow("accents stay") << "CONCEIÇÃO" << 15 << "CONCEIÇÃO";
        QTest::newRow("1252 high range stays") << "€ “x” –" << 20 << "€ “x” –";
        // Omega has no Windows-1252 byte, so it becomes a single "?".
        QTest::newRow("outside 1252 is ?") << "ΩMEGA" << 10 << "?MEGA";
        // The emoji is two UTF-16 units but one character, so it yields one "?", not two.
        QTest::newRow("pair of surrogates is one ?") << "A😀B" << 10 << "A?B";
        // Each Ç is one byte in Windows-1252 but two in UTF-8, so width 10 keeps 10 of the 12
        // letters, not 5.
        QTest::newRow("cut on bytes, not on UTF-8") << "ÇÇÇÇÇÇÇÇÇÇÇÇ" << 10 << "ÇÇÇÇÇÇÇÇÇÇ";
        // Each emoji counts as its one "?" byte, so width 2 keeps two of the three.
        QTest::newRow("cut after the ? of a surrogate pair") << "😀😀😀" << 2 << "??";
    }
    void textoNone()
    {
        QFETCH(QString, texto);
        QFETCH(int, largura);
        QFETCH(QString, esperado);
        QCOMPARE(cortarNone(texto, largura), esperado);
    }

    // An empty motivo means the load may be deleted. With integration, a load is deleted only when
    // finished with total 0, whatever its transmitted flag. Without integration, a finished load
    // is refused only when transmitted is "S"; any other flag, "" included, deletes it whatever
    // the volume. The not-finished reason is checked first, as the last row shows.
    void cancelamento_data()
    {
        QTest::addColumn<bool>("integracao");
        QTest::addColumn<QString>("finalizado");
        QTest::addColumn<QString>("transmitido");
        QTest::addColumn<double>("total");
        QTest::addColumn<QString>("motivo");
        const QString naoFin = QStringLiteral("Carga não finalizada no aplicativo de coleta.");
        QTest::newRow("int finished empty: delete") << true << "S" << "N" << 0.0 << "";
        QTest::newRow("int finished confirmed empty: delete") << true << "S" << "S" << 0.0 << "";
        QTest::newRow("int finished with volume") << true << "S" << "N" << 10.0 << naoFin;
        QTest::newRow("int open empty") << true << "N" << "N" << 0.0 << naoFin;
        QTest::newRow("no int confirmed") << false << "S" << "S" << 10.0 << "Carga já foi confirmada.";
        QTest::newRow("no int unconfirmed with volume: delete") << false << "S" << "N" << 10.0 << "";
        QTest::newRow("no int odd flag: delete") << false << "S" << "" << 0.0 << "";
        QTest::newRow("no int open") << false << "N" << "N" << 0.0 << naoFin;
        QTest::newRow("no int open confirmed") << false << "" << "S" << 0.0 << naoFin;
    }
    void cancelamento()
    {
        QFETCH(bool, integracao);
        QFETCH(QString, finalizado);
        QFETCH(QString, transmitido);
        QFETCH(double, total);
        QFETCH(QString, motivo);
        QCOMPARE(decisaoCancelamento(integracao, finalizado, transmitido, total), motivo);
    }

    // An empty column means no parameter row is inserted. Only an exact "S" turns a rule on,
    // DESCARGA beats CARGA, and COLETA is what remains.
    void regraData_data()
    {
        QTest::addColumn<QString>("inicioCarga");
        QTest::addColumn<QString>("descarga");
        QTest::addColumn<QString>("regra");
        QTest::newRow("no rows") << "" << "" << "COLETA";
        QTest::newRow("load start") << "S" << "" << "CARGA";
        QTest::newRow("unloading") << "" << "S" << "DESCARGA";
        QTest::newRow("both: unloading wins") << "S" << "S" << "DESCARGA";
        QTest::newRow("lower case is no") << "s" << "s" << "COLETA";
        QTest::newRow("N") << "N" << "N" << "COLETA";
    }
    void regraData()
    {
        QFETCH(QString, inicioCarga);
        QFETCH(QString, descarga);
        QFETCH(QString, regra);
        // A new database per row keeps the parameters of one row from leaking into the next.
        QTemporaryDir dir;
        auto d = testdb::openDatabase(testdb::createCollections(dir.path()));
        if (!inicioCarga.isEmpty())
            testdb::insertRow(*d, "PARAMETROSESPECIAIS",
                              {{"PAR_CAMPO", "DATAINICIOCARGA_COLETA"}, {"PAR_VALOR", inicioCarga}});
        if (!descarga.isEmpty())
            testdb::insertRow(*d, "PARAMETROSESPECIAIS", {{"PAR_CAMPO", "DATADESCARGACOLETA"}, {"PAR_VALOR", descarga}});
        QCOMPARE(nomeRegra(lerRegraData(*d)), regra);
    }
};

// Runs with a core application only, since nothing here opens a window.
QTEST_GUILESS_MAIN(TstConfirmacaoRegras)
#include "tst_confirmacao_regras.moc"
