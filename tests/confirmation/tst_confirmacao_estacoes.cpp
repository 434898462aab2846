// Several workstations on one load: independent attachments through the
// Firebird server on loopback, each standing for one workstation.

#include "ConfFixture.h"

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
    }

    void init()
    {
        MessageBox::clearShown();
        auto c = testdb::openDatabase(m_col);
        testdb::exec(*c, "UPDATE CARGAS SET CAR_ALGUEMMECHENDO = 'N', CAR_TRANSMITIDO = 'N'");
        auto e = testdb::openDatabase(m_erp);
        testdb::exec(*e, "DELETE FROM COLETA");
        testdb::exec(*e, "DELETE FROM DESCARGAS");
    }

    void cleanup() { Modal::setHandler({}); }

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
                    ctx.setProperty("nomeComputador", QStringLiteral("PC%1").arg(n));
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
                        tomarBloqueio(*ctx.DBColetas(), Carga, QStringLiteral("USER%1").arg(n), nomeEstacao(ctx));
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

    // A failure in the middle of an export leaves no row of the load in the
    // ERP, even after a later commit on the same connection.
    void exportacaoInterrompida()
    {
        {
            auto e = testdb::openDatabase(m_erp);
            testdb::exec(*e, "ALTER TABLE COLETA ADD CONSTRAINT CK_TESTE_PRODUTOR CHECK (COL_CDPRODUTOR <> 103)");
        }
        Estacao a(m_col, m_erp, "ANA", "BALANCA1");
        a.posicionar(Carga);
        bool ficouAberto = false;
        Modal::setHandler([&](QDialog *dlg) {
            fx::digitar(dlg);
            fx::clicar(dlg, "sBitBtn1"); // the third collection is refused
            ficouAberto = dlg->isVisible();
            fx::clicar(dlg, "sBitBtn2");
            return dlg->result();
        });
        a.confirmar();
        Modal::setHandler({});
        QVERIFY(ficouAberto);
        QCOMPARE(MessageBox::shown().size(), 1);
        QVERIFY(MessageBox::lastText().contains("CK_TESTE_PRODUTOR"));
        a.ctx.TRQuorvel()->commitRetaining();
        auto e = testdb::openDatabase(m_erp);
        QCOMPARE(testdb::scalar(*e, "SELECT COUNT(*) FROM DESCARGAS").toInt(), 0);
        QCOMPARE(testdb::scalar(*e, "SELECT COUNT(*) FROM COLETA").toInt(), 0);
        testdb::exec(*e, "ALTER TABLE COLETA DROP CONSTRAINT CK_TESTE_PRODUTOR");
        QCOMPARE(fx::trava(*a.ctx.DBColetas(), Carga), QStringLiteral("N"));
    }
};

QTEST_MAIN(TstConfirmacaoEstacoes)
#include "tst_confirmacao_estacoes.moc"
