// The lock operations of the confirmation as background jobs, on the
// loopback server: a load row that another workstation's open transaction
// holds is answered after the bounded wait with the truth and nothing
// changed, and "Cancelar" on each of them gives control back mid-way, leaves
// no statement of ours running on the server and keeps the next click working.

#include "ConfFixture.h"
#include "common/WaitDialog.h"
#include "confirmation/LiberaCarga.h"
#include "platform/db/Job.h"

#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <atomic>

using namespace confirmacao;
using ui::MessageBox;
using ui::Modal;

namespace {
const int Carga = 91;

// Another workstation in the middle of a change of the load's row: its
// transaction updated the row and has not committed.
class Segurador {
public:
    Segurador(const QString &conexao, int carga) : m_db(testdb::openDatabase(conexao))
    {
        db::Query q(m_db.get());
        q.setSql(QStringLiteral("UPDATE CARGAS SET CAR_KMFINAL = CAR_KMFINAL WHERE CAR_CODIGO = :C"));
        q.setParam(QStringLiteral("C"), carga);
        q.execSql();
    }
    ~Segurador() { m_db->defaultTransaction()->rollback(); }

private:
    std::unique_ptr<db::Database> m_db;
};
} // namespace

class TstConfirmacaoEspera : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_col, m_erp;
    std::unique_ptr<Estacao> m_a;
    int m_aberturas = 0;

    // What the load's row and its rows in both databases hold, in one line.
    QString retrato()
    {
        auto c = testdb::openDatabase(m_col);
        auto e = testdb::openDatabase(m_erp);
        const QString carga = fx::um(*c,
                                     QStringLiteral("SELECT COALESCE(CAR_ALGUEMMECHENDO, '') || '|' || "
                                                    "COALESCE(CAR_TRANSMITIDO, '') || '|' || COALESCE(CAR_USUARIOMECHENDO, '') "
                                                    "|| '|' || COALESCE(CAST(CAR_DATAHORAMECHENDO AS VARCHAR(30)), '') "
                                                    "FROM CARGAS WHERE CAR_CODIGO = %1")
                                         .arg(Carga))
                                  .toString();
        return QStringLiteral("%1 coletas=%2 descargas=%3 coleta=%4")
            .arg(carga)
            .arg(fx::um(*c, QStringLiteral("SELECT COUNT(*) FROM COLETAS WHERE CAR_CODIGO = %1").arg(Carga)).toInt())
            .arg(fx::um(*e, QStringLiteral("SELECT COUNT(*) FROM DESCARGAS WHERE DES_CODIGO = %1").arg(Carga)).toInt())
            .arg(fx::um(*e, QStringLiteral("SELECT COUNT(*) FROM COLETA WHERE COL_DESCARGA = %1").arg(Carga)).toInt());
    }

    QStringList linhasDoLog()
    {
        QFile f(liberacao::caminhoLog());
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    // The load as each action needs it: free and finished for "Confirmar
    // Carga", confirmed for "Retornar Carga", without volume for "Cancelar
    // Carga", locked by this workstation for "Liberar Carga".
    void prepararCarga(const QString &acao)
    {
        auto c = testdb::openDatabase(m_col);
        QVariantMap v;
        if (acao == QLatin1String("retornar"))
            v.insert(QStringLiteral("CAR_TRANSMITIDO"), QStringLiteral("S"));
        else if (acao == QLatin1String("cancelar"))
            v.insert(QStringLiteral("CAR_TOTALCARGA"), 0.0);
        else if (acao == QLatin1String("liberar"))
            v.insert(QStringLiteral("CAR_ALGUEMMECHENDO"), QStringLiteral("S"));
        v.insert(QStringLiteral("CAR_USUARIOMECHENDO"), QStringLiteral("ANA"));
        v.insert(QStringLiteral("CAR_COMPUTADORMECHENDO"), QStringLiteral("BALANCA1"));
        v.insert(QStringLiteral("CAR_DATAHORAMECHENDO"), QDateTime(QDate(2020, 6, 25), QTime(14, 3, 9)));
        fx::cargaCom(*c, Carga, 2, v);
        m_a->posicionar(Carga);
    }

    // Runs the action as the operator's click does.
    void clicar(const QString &acao)
    {
        if (acao == QLatin1String("confirmar") || acao == QLatin1String("fechar"))
            m_a->confirmar();
        else if (acao == QLatin1String("retornar"))
            m_a->retornar();
        else if (acao == QLatin1String("cancelar"))
            m_a->cancelar();
        else if (acao == QLatin1String("liberar")) {
            MessageBox::setNextAnswer(MessageBox::Yes);
            ui::guard(nullptr, [this] { liberacao::BtnLiberarCargaClick(m_a->ctx, nullptr); });
        } else
            QFAIL(qPrintable(acao));
    }

private slots:
    void initTestCase()
    {
        if (!testdb::serverAvailable())
            QSKIP("no Firebird server on loopback (ORDALYA_TEST_SERVER)");
        QStandardPaths::setTestModeEnabled(true);
        QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
        MessageBox::setTestMode(true);
        m_col = testdb::serverConnectionString(testdb::createCollections(m_dir.path()));
        m_erp = testdb::serverConnectionString(testdb::createErp(m_dir.path()));
        auto e = testdb::openDatabase(m_erp);
        testdb::insertRow(*e, "PARAMETROS", {{"PAR_SEQ", 1}, {"PAR_FILIAL", 2}});
    }

    void init()
    {
        auto c = testdb::openDatabase(m_col);
        auto e = testdb::openDatabase(m_erp);
        fx::limparBases(*c, *e);
        QFile::remove(liberacao::caminhoLog());
        MessageBox::clearShown();
        m_a = std::make_unique<Estacao>(m_col, m_erp, QStringLiteral("ANA"), QStringLiteral("BALANCA1"));
        m_aberturas = 0;
        Modal::setHandler([this](QDialog *dlg) {
            ++m_aberturas;
            fx::clicar(dlg, "sBitBtn2"); // "Desistir"
            return dlg->result();
        });
    }

    void cleanup()
    {
        db::JobControl::setAttachHook({});
        Modal::setHandler({});
        m_a.reset();
    }

    // Another workstation's transaction holds the load's row and does not
    // end: each action answers once its wait runs out (a click that waited
    // for ever would hang this test), says that another computer is changing
    // the load now, and changes nothing. Never that the lock was taken again.
    void linhaOcupada_data()
    {
        QTest::addColumn<QString>("acao");
        QTest::newRow("Confirmar Carga") << "confirmar";
        QTest::newRow("Retornar Carga") << "retornar";
        QTest::newRow("Cancelar Carga") << "cancelar";
        QTest::newRow("Liberar Carga") << "liberar";
        QTest::newRow("Gravar Carga") << "gravar";
        QTest::newRow("closing the dialog") << "fechar";
    }
    void linhaOcupada()
    {
        QFETCH(QString, acao);
        prepararCarga(acao == QLatin1String("gravar") ? QStringLiteral("fechar") : acao);
        QString antes, depois;
        if (acao == QLatin1String("gravar") || acao == QLatin1String("fechar")) {
            // The row is taken while the dialog is open.
            Modal::setHandler([&](QDialog *dlg) {
                ++m_aberturas;
                fx::digitar(dlg);
                auto segurador = std::make_unique<Segurador>(m_col, Carga);
                antes = retrato();
                if (acao == QLatin1String("gravar")) {
                    fx::clicar(dlg, "sBitBtn1");
                    depois = retrato();
                    [&] {
                        QVERIFY(dlg->isVisible());
                        QVERIFY(m_a->dialogo->bloqueioPendente());
                        QCOMPARE(dlg->findChild<QLineEdit *>(QStringLiteral("EdtFreteiro"))->text(),
                                 QStringLiteral("JOAO TRANSPORTES"));
                    }();
                    segurador.reset();
                    fx::clicar(dlg, "sBitBtn2");
                } else {
                    fx::clicar(dlg, "sBitBtn2");
                    depois = retrato();
                }
                return dlg->result();
            });
            clicar(QStringLiteral("confirmar"));
            QCOMPARE(m_aberturas, 1);
        } else {
            Segurador segurador(m_col, Carga);
            antes = retrato();
            clicar(acao);
            depois = retrato();
            QCOMPARE(m_aberturas, 0);
        }
        QCOMPARE(depois, antes);
        const QString esperada = acao == QLatin1String("fechar") ? msg::travaMantida(Carga, false) : msg::ocupada(Carga);
        QCOMPARE(MessageBox::lastText(), esperada);
        QCOMPARE(MessageBox::shown().size(), acao == QLatin1String("liberar") ? 2 : 1); // Liberar asks first
        for (const QString &t : MessageBox::shownTexts())
            QVERIFY2(!t.contains(QStringLiteral("bloqueada novamente")), qPrintable(t));
        QVERIFY(linhasDoLog().isEmpty());
        QCOMPARE(m_a->impressas, QList<int>());
        if (acao == QLatin1String("fechar")) {
            // The lock stays in this workstation's name, and "Liberar Carga" frees it.
            auto c = testdb::openDatabase(m_col);
            QCOMPARE(fx::trava(*c, Carga), QStringLiteral("S"));
            MessageBox::clearShown();
            clicar(QStringLiteral("liberar"));
            QCOMPARE(MessageBox::lastText(), liberacao::liberada(Carga));
            QCOMPARE(fx::trava(*c, Carga), QStringLiteral("N"));
        }
    }

    // "Cancelar" while each operation is inside a server statement: control
    // comes back with no error and nothing changed, nothing of ours keeps
    // running on the server, and the next click goes through. The statement
    // runs on the job's own attachment (the attach hook), the one given by
    // its order among the operation's attachments.
    void cancelarNoMeio_data()
    {
        QTest::addColumn<QString>("acao");
        QTest::addColumn<int>("anexo");
        QTest::newRow("Confirmar Carga") << "confirmar" << 1;
        QTest::newRow("Retornar Carga") << "retornar" << 1;
        QTest::newRow("Cancelar Carga") << "cancelar" << 1;
        QTest::newRow("Liberar Carga, reading the lock") << "liberar" << 1;
        QTest::newRow("Liberar Carga, the release") << "liberar" << 2;
        QTest::newRow("closing the dialog") << "fechar" << 3; // after Confirmar's two
    }
    void cancelarNoMeio()
    {
        QFETCH(QString, acao);
        QFETCH(int, anexo);
        prepararCarga(acao);
        auto observador = testdb::openDatabase(m_col);
        const QString antes = retrato();

        auto noServidor = std::make_shared<std::atomic<bool>>(false);
        testui::holdJobsInLongStatement(noServidor, anexo);
        testui::cancelWhenWaitDialogShows();
        clicar(acao);
        QVERIFY(noServidor->load());

        // Back with nothing said but what the operator must know.
        QStringList esperadas;
        if (acao == QLatin1String("liberar") && anexo == 2)
            esperadas << liberacao::perguntaLiberar(Carga, liberacao::lerBloqueio(*observador, Carga));
        if (acao == QLatin1String("fechar"))
            esperadas << msg::travaMantida(Carga, true);
        QCOMPARE(MessageBox::shownTexts(), esperadas);
        if (acao == QLatin1String("fechar")) {
            QCOMPARE(m_aberturas, 1);
            QCOMPARE(fx::trava(*observador, Carga), QStringLiteral("S")); // claimed, and kept
        } else {
            QCOMPARE(retrato(), antes);
            QCOMPARE(m_aberturas, 0);
        }
        QTRY_COMPARE_WITH_TIMEOUT(testui::runningStatementsOfOthers(*observador), 0, 20000);
        db::JobControl::setAttachHook({});
        QTRY_COMPARE_WITH_TIMEOUT(db::Job::running(), 0, 20000);

        // The next click works.
        MessageBox::clearShown();
        if (acao == QLatin1String("confirmar")) {
            clicar(acao);
            QCOMPARE(m_aberturas, 1);
            QCOMPARE(fx::trava(*observador, Carga), QStringLiteral("N")); // freed by "Desistir"
        } else if (acao == QLatin1String("retornar")) {
            clicar(acao);
            QCOMPARE(fx::um(*observador, QStringLiteral("SELECT CAR_TRANSMITIDO FROM CARGAS")).toString(),
                     QStringLiteral("N"));
        } else if (acao == QLatin1String("cancelar")) {
            clicar(acao);
            QCOMPARE(MessageBox::lastText(), msg::excluida(Carga));
            QCOMPARE(fx::um(*observador, QStringLiteral("SELECT COUNT(*) FROM COLETAS")).toInt(), 0);
        } else {
            clicar(QStringLiteral("liberar"));
            QCOMPARE(MessageBox::lastText(), liberacao::liberada(Carga));
            QCOMPARE(fx::trava(*observador, Carga), QStringLiteral("N"));
            QCOMPARE(linhasDoLog().size(), 1);
        }
    }
};

QTEST_MAIN(TstConfirmacaoEspera)
#include "tst_confirmacao_espera.moc"
