// Several workstations on one load: independent attachments through the
// Firebird server on loopback, each standing for one workstation.

#include "ConfFixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QTemporaryDir>
#include <atomic>
#include <barrier>
#include <thread>

using namespace confirmacao;
using ui::MessageBox;
using ui::Modal;

namespace {
const int Carga = 91;
}

class TstConfirmacaoEstacoes : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_col, m_erp; // server connection strings

private slots:
    void initTestCase()
    {
        if (!testdb::serverAvailable())
            QSKIP("no Firebird server on loopback (ORDALYA_TEST_SERVER)");
        QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
        MessageBox::setTestMode(true);
        m_col = testdb::serverConnectionString(testdb::createCollections(m_dir.path()));
        m_erp = testdb::serverConnectionString(testdb::createErp(m_dir.path()));
        auto c = testdb::openDatabase(m_col);
        fx::cargaCom(*c, Carga, 4);
        auto e = testdb::openDatabase(m_erp);
        testdb::insertRow(*e, "PARAMETROS", {{"PAR_SEQ", 1}, {"PAR_FILIAL", 2}});
        // Test-only faults, switched on by a row in FALHA_TESTE: a constraint
        // on the ERP's collections and a trigger on the load's confirmation.
        testdb::exec(*e, "CREATE TABLE FALHA_TESTE (PRODUTOR INTEGER)");
        testdb::exec(*e, "ALTER TABLE COLETA ADD CONSTRAINT CK_FALHA_TESTE CHECK "
                         "(NOT EXISTS (SELECT 1 FROM FALHA_TESTE F WHERE F.PRODUTOR = COL_CDPRODUTOR))");
        testdb::exec(*c, "CREATE TABLE FALHA_TESTE (ATIVA INTEGER)");
        testdb::exec(*c, "CREATE EXCEPTION E_FALHA_TESTE 'falha simulada'");
        testdb::exec(*c, "CREATE TRIGGER T_FALHA_TESTE FOR CARGAS BEFORE UPDATE AS BEGIN "
                         "IF (NEW.CAR_TRANSMITIDO = 'S' AND EXISTS (SELECT 1 FROM FALHA_TESTE)) "
                         "THEN EXCEPTION E_FALHA_TESTE; END");
    }

    void init()
    {
        MessageBox::clearShown();
        auto c = testdb::openDatabase(m_col);
        testdb::exec(*c, "UPDATE CARGAS SET CAR_ALGUEMMECHENDO = 'N', CAR_TRANSMITIDO = 'N'");
        testdb::exec(*c, "DELETE FROM FALHA_TESTE");
        auto e = testdb::openDatabase(m_erp);
        testdb::exec(*e, "DELETE FROM FALHA_TESTE");
        testdb::exec(*e, "DELETE FROM COLETA");
        testdb::exec(*e, "DELETE FROM DESCARGAS");
    }

    void cleanup()
    {
        Modal::setHandler({});
        ui::setConnectionLossHandler({});
    }

    // Both workstations press "Confirmar Carga" at the same moment: the
    // checks pass on both, and the claim lets exactly one of them in.
    void corridaPelaTrava()
    {
        const int rodadas = 50;
        for (int r = 0; r < rodadas; ++r) {
            std::atomic<int> ganharam{0};
            std::atomic<int> viramTrava{0};
            std::atomic<int> falhas{0};
            std::barrier largada(2);
            auto estacao = [&](int n) {
                try {
                    AppContext ctx;
                    ctx.setWorkstationName(QStringLiteral("PC%1").arg(n));
                    ctx.DBColetas()->setDatabaseName(m_col);
                    ctx.DBColetas()->open();
                    ctx.DBQuorvel()->setDatabaseName(m_erp);
                    ctx.DBQuorvel()->open();
                    largada.arrive_and_wait();
                    const QString recusa = verificarCarga(ctx, Carga);
                    if (!recusa.isEmpty()) {
                        // the other one was already through: it holds the lock
                        if (recusa.startsWith("Existe outro usuário acessando esta carga."))
                            ++viramTrava;
                        return;
                    }
                    const ResultadoBloqueio b =
                        tomarBloqueio(*ctx.DBColetas(), Carga, QStringLiteral("USER%1").arg(n), ctx.workstationName());
                    if (b.obtido)
                        ++ganharam;
                    else if (b.detentor.alguemMechendo == "S" && !b.detentor.computadorMechendo.isEmpty())
                        ++viramTrava;
                    ctx.DBColetas()->close();
                    ctx.DBQuorvel()->close();
                } catch (const std::exception &e) {
                    qWarning("workstation %d: %s", n, e.what());
                    ++falhas;
                }
            };
            std::thread a(estacao, 1), b(estacao, 2);
            a.join();
            b.join();
            QCOMPARE(falhas.load(), 0);
            QCOMPARE(ganharam.load(), 1);
            QCOMPARE(viramTrava.load(), 1);
            auto c = testdb::openDatabase(m_col);
            QCOMPARE(fx::trava(*c, Carga), QStringLiteral("S"));
            testdb::exec(*c, "UPDATE CARGAS SET CAR_ALGUEMMECHENDO = 'N'");
        }
    }

    // The claim of the second workstation meets the first's uncommitted claim,
    // waits for it, and then does not get the lock.
    void segundaEsperaEPerde()
    {
        auto a = testdb::openDatabase(m_col);
        db::Query claim(a.get());
        claim.setSql(SqlTomarBloqueio);
        claim.setParam("PAR1", "S");
        claim.setParam("PAR2", "ANA");
        claim.setParam("PAR3", "PCA");
        claim.setParam("CAR_CODIGO", Carga);
        claim.execSql(); // not committed yet
        QCOMPARE(claim.rowsAffected(), 1);

        ResultadoBloqueio resultado;
        std::atomic<bool> terminou{false};
        std::thread b([&] {
            db::Database d;
            d.setDatabaseName(m_col);
            d.open();
            resultado = tomarBloqueio(d, Carga, "BETO", "PCB");
            d.close();
            terminou = true;
        });
        // give B the chance to reach the locked row before A commits
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        a->defaultTransaction()->commitRetaining();
        b.join();
        QVERIFY(terminou);
        QVERIFY(!resultado.obtido);
        QCOMPARE(resultado.detentor.usuarioMechendo, QStringLiteral("ANA"));
        QCOMPARE(resultado.detentor.computadorMechendo, QStringLiteral("PCA"));
        QCOMPARE(fx::um(*a, "SELECT CAR_USUARIOMECHENDO FROM CARGAS").toString(), QStringLiteral("ANA"));
    }

    // A holds the load in its dialog: B sees who, where and since when; after
    // A confirms, B is told the load is confirmed.
    void travaVistaEDepoisConfirmada()
    {
        Estacao a(m_col, m_erp, "ANA", "BALANCA1");
        Estacao b(m_col, m_erp, "BETO", "BALANCA2");
        a.posicionar(Carga);
        b.posicionar(Carga);
        int abertasA = 0, abertasB = 0;
        QString vistoPorB;
        Modal::setHandler([&](QDialog *dlg) {
            if (dlg == a.dialogo.get()) {
                ++abertasA;
                dlg->activateWindow();
                QApplication::setActiveWindow(dlg);
                // B tries while A's dialog is open
                Modal::setHandler([&](QDialog *) {
                    ++abertasB;
                    return 0;
                });
                b.confirmar();
                vistoPorB = MessageBox::lastText();
                MessageBox::clearShown();
                fx::digitar(dlg);
                fx::clicar(dlg, "sBitBtn1");
            }
            return dlg->result();
        });
        a.confirmar();
        Modal::setHandler({});
        QCOMPARE(abertasA, 1);
        QCOMPARE(abertasB, 0);
        const QDateTime quando = fx::um(*a.ctx.DBColetas(), "SELECT CAR_DATAHORAMECHENDO FROM CARGAS").toDateTime();
        QCOMPARE(vistoPorB, QStringLiteral("Existe outro usuário acessando esta carga.\rUsuário: ANA\rComputador: "
                                           "BALANCA1\rData e hora: ")
                                + quando.toString("dd/MM/yyyy HH:mm:ss"));
        QCOMPARE(MessageBox::shownTexts(), QStringList{"Carga confirmada com sucesso!"});

        MessageBox::clearShown();
        b.confirmar();
        QCOMPARE(MessageBox::shownTexts(), QStringList{"Carga já confirmada."});
        QCOMPARE(abertasB, 0);
    }

    // A fault at any stage of "Gravar Carga" keeps the confirmation out of
    // both databases; the dialog stays open with what was typed and the
    // lock, and once the fault is gone a new click confirms. The server
    // ending the collections attachments while the write commits comes after
    // the ERP was prepared: the operator is told it was undone in both, and
    // offered to reconnect. The ERP's attachments ended before its prepare
    // leave nothing in doubt: the one connection-loss message, no other.
    void falhaEmCadaEtapa_data()
    {
        QTest::addColumn<QString>("etapa");
        QTest::newRow("ERP insert refused by a constraint") << "erp";
        QTest::newRow("CARGAS update refused by a trigger") << "cargas";
        QTest::newRow("collections attachments ended during the commit") << "conexao";
        QTest::newRow("ERP attachments ended before its prepare") << "conexao-erp";
    }
    void falhaEmCadaEtapa()
    {
        QFETCH(QString, etapa);
        auto erp = testdb::openDatabase(m_erp);
        auto col = testdb::openDatabase(m_col);
        if (etapa == "erp")
            testdb::exec(*erp, "INSERT INTO FALHA_TESTE (PRODUTOR) VALUES (103)"); // the third collection
        else if (etapa == "cargas")
            testdb::exec(*col, "INSERT INTO FALHA_TESTE (ATIVA) VALUES (1)");

        Estacao a(m_col, m_erp, "ANA", "BALANCA1");
        a.posicionar(Carga);
        // The main window's way of telling a lost connection ("Reconectar").
        QStringList perdas;
        if (etapa == "conexao-erp")
            ui::setConnectionLossHandler([&](QWidget *, const db::DbError &e) { perdas << e.message(); });
        bool primeira = true;
        if (etapa.startsWith("conexao"))
            a.dialogo->setEtapaGravacao([&](Etapa e) {
                if (primeira && e == Etapa::AntesDoCommit)
                    testdb::exec(etapa == "conexao" ? *col : *erp,
                                 "DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION");
            });
        Modal::setHandler([&](QDialog *dlg) {
            fx::digitar(dlg);
            fx::clicar(dlg, "sBitBtn1");
            [&] {
                if (etapa == "conexao") {
                    QCOMPARE(MessageBox::shown().size(), 2);
                    QVERIFY2(MessageBox::shown().at(0).text.startsWith(
                                 QStringLiteral("A confirmação da carga %1, que havia sido interrompida, foi desfeita").arg(Carga)),
                             qPrintable(MessageBox::shown().at(0).text));
                    QCOMPARE(MessageBox::shown().at(1).text, a.ctx.DBColetas()->connectionLostMessage());
                    QVERIFY(a.ctx.DBColetas()->isConnectionLost());
                    QVERIFY(!a.ctx.isSettling(Carga));
                } else if (etapa == "conexao-erp") {
                    QVERIFY2(MessageBox::shown().isEmpty(), qPrintable(MessageBox::lastText()));
                    QCOMPARE(perdas, QStringList{a.ctx.DBQuorvel()->connectionLostMessage()});
                    QVERIFY(a.ctx.DBQuorvel()->isConnectionLost());
                    QVERIFY(!a.ctx.DBColetas()->isConnectionLost());
                    QVERIFY(!a.ctx.isSettling(Carga));
                } else {
                    QCOMPARE(MessageBox::shown().size(), 1);
                    QCOMPARE(MessageBox::shown().first().kind, MessageBox::Error);
                    if (etapa == "erp")
                        QVERIFY(MessageBox::lastText().contains("CK_FALHA_TESTE"));
                    else
                        QVERIFY(MessageBox::lastText().contains("falha simulada"));
                }
                QVERIFY(dlg->isVisible());
                QVERIFY(dlg->findChild<QAbstractButton *>("sBitBtn1")->isEnabled());
                QCOMPARE(dlg->findChild<QLineEdit *>("EdtFreteiro")->text(), QStringLiteral("JOAO TRANSPORTES"));
                QVERIFY(a.dialogo->bloqueioPendente());
                QCOMPARE(testdb::scalar(*erp, "SELECT COUNT(*) FROM DESCARGAS").toInt(), 0);
                QCOMPARE(testdb::scalar(*erp, "SELECT COUNT(*) FROM COLETA").toInt(), 0);
                QCOMPARE(fx::um(*col, "SELECT CAR_TRANSMITIDO FROM CARGAS").toString(), QStringLiteral("N"));
                QCOMPARE(fx::trava(*col, Carga), QStringLiteral("S"));
            }();
            // The fault goes away; the same dialog tries again.
            primeira = false;
            testdb::exec(*erp, "DELETE FROM FALHA_TESTE");
            testdb::exec(*col, "DELETE FROM FALHA_TESTE");
            if (etapa == "conexao") {
                a.ctx.DBColetas()->close();
                a.ctx.DBColetas()->open();
                a.posicionar(Carga);
            } else if (etapa == "conexao-erp") {
                a.ctx.DBQuorvel()->close();
                a.ctx.DBQuorvel()->open();
            }
            MessageBox::clearShown();
            fx::clicar(dlg, "sBitBtn1");
            return dlg->result();
        });
        a.confirmar();
        Modal::setHandler({});
        QCOMPARE(MessageBox::shownTexts(), QStringList{"Carga confirmada com sucesso!"});
        QCOMPARE(a.impressas, QList<int>{Carga});
        QCOMPARE(testdb::scalar(*erp, "SELECT COUNT(*) FROM DESCARGAS").toInt(), 1);
        QCOMPARE(testdb::scalar(*erp, "SELECT COUNT(*) FROM COLETA").toInt(), 4);
        QCOMPARE(fx::um(*col, "SELECT CAR_TRANSMITIDO FROM CARGAS").toString(), QStringLiteral("S"));
        QCOMPARE(fx::trava(*col, Carga), QStringLiteral("N"));
    }

    // The devices' server changes the load row while this workstation
    // claims it: the claim is lost with no holder to name.
    void perdeATravaSemDetentor()
    {
        auto servidor = testdb::openDatabase(m_col);
        testdb::exec(*servidor, "UPDATE CARGAS SET CAR_USUARIOMECHENDO = 'ANTIGO', CAR_COMPUTADORMECHENDO = 'PCX'");
        db::Query q(servidor.get());
        q.setSql("UPDATE CARGAS SET CAR_KMFINAL = 120 WHERE CAR_CODIGO = :C");
        q.setParam("C", Carga);
        q.execSql(); // not committed yet
        Estacao b(m_col, m_erp, "BETO", "BALANCA2");
        b.posicionar(Carga);
        int aberturas = 0;
        Modal::setHandler([&](QDialog *) {
            ++aberturas;
            return 0;
        });
        std::thread commit([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
            servidor->defaultTransaction()->commitRetaining();
        });
        b.confirmar(); // the claim waits for the server's update, then loses
        commit.join();
        Modal::setHandler({});
        QCOMPARE(aberturas, 0);
        QCOMPARE(MessageBox::shownTexts(), QStringList{msg::AlteradaAoMesmoTempo});
        QCOMPARE(fx::trava(*servidor, Carga), QStringLiteral("N"));
    }

    // A confirmation claims the load between the cancellation's check and
    // its deletion: the claim wins and the load is not deleted.
    void cancelamentoPerdeParaATrava()
    {
        auto a = testdb::openDatabase(m_col);
        db::Query claim(a.get());
        claim.setSql(SqlTomarBloqueio);
        claim.setParam("PAR1", "S");
        claim.setParam("PAR2", "ANA");
        claim.setParam("PAR3", "BALANCA1");
        claim.setParam("CAR_CODIGO", Carga);
        claim.execSql(); // not committed yet: B's check still sees the load free
        Estacao b(m_col, QString(), "BETO", "BALANCA2");
        b.posicionar(Carga);
        std::thread commit([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
            a->defaultTransaction()->commitRetaining();
        });
        b.cancelar();
        commit.join();
        QCOMPARE(MessageBox::shown().size(), 1);
        QVERIFY2(MessageBox::lastText().startsWith("Existe outro usuário acessando esta carga.\rUsuário: ANA\rComputador: BALANCA1"),
                 qPrintable(MessageBox::lastText()));
        QCOMPARE(fx::um(*a, "SELECT COUNT(*) FROM CARGAS").toInt(), 1);
        QCOMPARE(fx::um(*a, "SELECT COUNT(*) FROM COLETAS").toInt(), 4);
    }
};

QTEST_MAIN(TstConfirmacaoEstacoes)
#include "tst_confirmacao_estacoes.moc"
