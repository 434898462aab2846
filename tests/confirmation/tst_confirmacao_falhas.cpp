// A confirmation broken at every step of its two-phase write, on the loopback
// server: a workstation in a process of its own (ajudante_confirmacao) dies
// or pauses there, or the server ends the attachments, or a signal arrives.
// Whatever happens, the next start (or the program itself, once both
// databases answer) leaves the two databases agreeing, and the operator is
// told the truth in Portuguese. One load with two collections per case.

#include "ConfFixture.h"
#include "app/ResolucaoLimbo.h"
#include "data/TransacoesEmLimbo.h"
#include "platform/db/Limbo.h"
#include "platform/map/MapView.h"
#include "review/CargasPage.h"

#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <csignal>

using namespace confirmacao;
using ui::MessageBox;
using ui::Modal;

namespace {
const int Carga = 91;

// What both databases hold, read afresh.
struct Estado {
    int descargas = -1;
    int coletas = -1;
    QString transmitido; // "?" when the row cannot be read
    int limboColetas = -1;
    int limboErp = -1;
};

// Credentials that may run gfix on the test databases: SYSDBA when its
// password can be read, else the databases' owner (the program's user).
QStringList credenciaisGfix()
{
    QFile f(QStringLiteral("/etc/firebird/3.0/SYSDBA.password"));
    if (f.open(QIODevice::ReadOnly)) {
        const QRegularExpression re(QStringLiteral("^ISC_PASSWORD=\"?([^\"\\n]*)\"?"), QRegularExpression::MultilineOption);
        const QRegularExpressionMatch m = re.match(QString::fromUtf8(f.readAll()));
        if (m.hasMatch())
            return {QStringLiteral("-user"), QStringLiteral("SYSDBA"), QStringLiteral("-password"), m.captured(1)};
    }
    return {QStringLiteral("-user"), QString::fromLatin1(db::Database::FixedUser), QStringLiteral("-password"),
            QString::fromLatin1(db::Database::FixedPassword)};
}

QString gfix(const QStringList &args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("gfix"), args + credenciaisGfix());
    p.closeWriteChannel();
    p.waitForFinished(-1);
    return QString::fromUtf8(p.readAll());
}
} // namespace

class TstConfirmacaoFalhas : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_col, m_erp;

    Estado estado()
    {
        Estado s;
        auto c = testdb::openDatabase(m_col);
        auto e = testdb::openDatabase(m_erp);
        // A row held in limbo cannot be read: -2 (or "?").
        auto contar = [&](const QString &sql) {
            try {
                return testdb::scalar(*e, sql.arg(Carga)).toInt();
            } catch (const db::DbError &) {
                return -2;
            }
        };
        s.descargas = contar(QStringLiteral("SELECT COUNT(*) FROM DESCARGAS WHERE DES_CODIGO = %1"));
        s.coletas = contar(QStringLiteral("SELECT COUNT(*) FROM COLETA WHERE COL_DESCARGA = %1"));
        try {
            s.transmitido = fx::um(*c, QStringLiteral("SELECT CAR_TRANSMITIDO FROM CARGAS WHERE CAR_CODIGO = %1").arg(Carga)).toString();
        } catch (const db::DbError &) {
            s.transmitido = QStringLiteral("?");
        }
        s.limboColetas = int(db::listLimbo(*c).size());
        s.limboErp = int(db::listLimbo(*e).size());
        return s;
    }

    // The same database as another workstation spells it: the address for
    // the host name, and the port written out.
    static QString outraGrafia(const QString &conexao)
    {
        const int dois = int(conexao.indexOf(QLatin1Char(':')));
        QString host = conexao.left(dois);
        if (host == QLatin1String("localhost"))
            host = QStringLiteral("127.0.0.1");
        return host + QStringLiteral("/3050") + conexao.mid(dois);
    }

    // Both databases agree, nothing is left in limbo, and the load is
    // confirmed in both or in neither.
    void concordam(bool confirmada)
    {
        const Estado s = estado();
        QCOMPARE(s.limboColetas + s.limboErp, 0);
        QCOMPARE(s.descargas, confirmada ? 1 : 0);
        QCOMPARE(s.coletas, confirmada ? 2 : 0);
        QCOMPARE(s.transmitido, confirmada ? QStringLiteral("S") : QStringLiteral("N"));
    }

    // A start of the program: its start-up resolution, as the start-up runs
    // it, on a workstation that spells the connection strings its own way.
    void novoInicio(AppContext *ctx = nullptr)
    {
        AppContext proprio;
        AppContext &c = ctx ? *ctx : proprio;
        if (!c.DBColetas()->isOpen()) {
            c.DBColetas()->setDatabaseName(outraGrafia(m_col));
            c.DBColetas()->open();
            c.DBQuorvel()->setDatabaseName(outraGrafia(m_erp));
            c.DBQuorvel()->open();
        }
        resolverTransacoesEmLimbo(nullptr, c);
    }

    std::unique_ptr<QProcess> ajudante(const QString &etapa, const QString &acao)
    {
        auto p = std::make_unique<QProcess>();
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->start(QStringLiteral(AJUDANTE_CONFIRMACAO), {m_col, m_erp, QString::number(Carga), etapa, acao});
        if (!p->waitForStarted(-1))
            qFatal("ajudante_confirmacao: %s", qPrintable(p->errorString()));
        return p;
    }

    // Reads the helper's output up to a line that starts with `inicio`;
    // everything read so far goes to `saida`.
    bool esperarLinha(QProcess &p, const QString &inicio, QString *saida)
    {
        for (;;) {
            while (p.canReadLine()) {
                const QString linha = QString::fromUtf8(p.readLine()).trimmed();
                *saida += linha + QLatin1Char('\n');
                if (linha.startsWith(inicio))
                    return true;
            }
            if (p.state() == QProcess::NotRunning && !p.canReadLine())
                return false;
            p.waitForReadyRead(-1);
            if (p.state() == QProcess::NotRunning && p.bytesAvailable() == 0)
                return false;
        }
    }

    void matarAnexosDasColetas()
    {
        auto c = testdb::openDatabase(m_col);
        testdb::exec(*c, QStringLiteral("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION"));
    }

private slots:
    void initTestCase()
    {
        if (!testdb::serverAvailable())
            QSKIP("no Firebird server on loopback (ORDALYA_TEST_SERVER)");
        QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
        MessageBox::setTestMode(true);
        maps::MapView::setHeadless(true);
        m_col = testdb::serverConnectionString(testdb::createCollections(m_dir.path()));
        m_erp = testdb::serverConnectionString(testdb::createErp(m_dir.path()));
        auto e = testdb::openDatabase(m_erp);
        testdb::insertRow(*e, "PARAMETROS", {{"PAR_SEQ", 1}, {"PAR_FILIAL", 2}});
    }

    void init()
    {
        // Whatever a case left in limbo goes first (its rows could not be deleted).
        limbo::resolver(m_col, m_erp);
        auto c = testdb::openDatabase(m_col);
        auto e = testdb::openDatabase(m_erp);
        QVERIFY(db::listLimbo(*c).isEmpty() && db::listLimbo(*e).isEmpty());
        for (const char *t : {"COLETAS", "CARGAS"})
            testdb::exec(*c, QStringLiteral("DELETE FROM %1").arg(QLatin1String(t)));
        for (const char *t : {"COLETA", "DESCARGAS"})
            testdb::exec(*e, QStringLiteral("DELETE FROM %1").arg(QLatin1String(t)));
        fx::cargaCom(*c, Carga, 2);
        MessageBox::clearShown();
    }

    void cleanup()
    {
        Modal::setHandler({});
        ui::setConnectionLossHandler({});
    }

    // The fault table: the workstation dies at each step of the write. The
    // next start settles what it left, silently, and both databases agree:
    // confirmed in both once the ERP committed, in neither before.
    void morteEmCadaPonto_data()
    {
        QTest::addColumn<QString>("etapa");
        QTest::addColumn<bool>("confirmada");
        QTest::addColumn<int>("limboColetas"); // left by the death
        QTest::addColumn<int>("limboErp");
        QTest::newRow("between the two prepares") << "erp-preparado" << false << 0 << 1;
        QTest::newRow("after both prepares") << "ambos-preparados" << false << 1 << 1;
        QTest::newRow("between the two commits") << "erp-confirmado" << true << 1 << 0;
        QTest::newRow("after the commit, before the read-back") << "confirmado" << true << 0 << 0;
    }
    void morteEmCadaPonto()
    {
        QFETCH(QString, etapa);
        QFETCH(bool, confirmada);
        QFETCH(int, limboColetas);
        QFETCH(int, limboErp);
        auto p = ajudante(etapa, QStringLiteral("morrer"));
        p->waitForFinished(-1);
        QCOMPARE(p->exitCode(), 9);

        const Estado deixado = estado();
        QCOMPARE(deixado.limboColetas, limboColetas);
        QCOMPARE(deixado.limboErp, limboErp);
        if (etapa == QLatin1String("erp-preparado")) {
            // gfix reads the program's description of the transaction.
            const QString lista = gfix({QStringLiteral("-list"), m_erp});
            QVERIFY2(lista.contains(QStringLiteral("is not found, assumed not prepared"))
                         && lista.contains(QStringLiteral("Automated recovery would rollback this transaction")),
                     qPrintable(lista));
        }

        novoInicio();
        QVERIFY2(MessageBox::shown().isEmpty(), qPrintable(MessageBox::shownTexts().join('\n')));
        concordam(confirmada);
    }

    // Another workstation starts while one is between the phases of its
    // commit: its start-up leaves the live transaction alone, the paused
    // workstation then commits, and the confirmation stays in both databases
    // after a sweep (which would remove row versions a wrong rollback left).
    void donoVivoNaoEhTocado_data()
    {
        QTest::addColumn<QString>("etapa");
        QTest::newRow("paused between the two prepares") << "erp-preparado";
        QTest::newRow("paused after both prepares") << "ambos-preparados";
    }
    void donoVivoNaoEhTocado()
    {
        QFETCH(QString, etapa);
        auto p = ajudante(etapa, QStringLiteral("pausar"));
        QString saida;
        QVERIFY2(esperarLinha(*p, QStringLiteral("PAUSA"), &saida), qPrintable(saida));
        const Estado antes = estado();
        QVERIFY(antes.limboErp == 1);

        novoInicio();
        QVERIFY2(MessageBox::shown().isEmpty(), qPrintable(MessageBox::shownTexts().join('\n')));
        const Estado durante = estado();
        QCOMPARE(durante.limboErp, antes.limboErp);
        QCOMPARE(durante.limboColetas, antes.limboColetas);
        QCOMPARE(durante.transmitido, QStringLiteral("N")); // other readers see the last committed version

        p->write("\n");
        p->closeWriteChannel();
        QVERIFY(esperarLinha(*p, QStringLiteral("FIM"), &saida));
        p->waitForFinished(-1);
        QCOMPARE(p->exitCode(), 0);
        QVERIFY2(saida.contains(QStringLiteral("MSG Carga confirmada com sucesso!")), qPrintable(saida));

        for (const QString &base : {m_col, m_erp})
            gfix({QStringLiteral("-sweep"), base});
        concordam(true);
    }

    // The server ends the collections attachments after the ERP committed,
    // with the dialog open: the program does not claim "nothing kept", it
    // settles the confirmation at once on new attachments (both databases
    // answer again) and says it is in both, and offers "Reconectar" through
    // the program's connection-loss path. No English text reaches the operator.
    void conexaoCortadaDepoisDoErp()
    {
        Estacao a(m_col, m_erp, QStringLiteral("ANA"), QStringLiteral("BALANCA1"));
        a.posicionar(Carga);
        QStringList perdas;
        ui::setConnectionLossHandler([&](QWidget *, const db::DbError &e) { perdas << e.message(); });
        a.dialogo->setEtapaGravacao([&](Etapa passo) {
            if (passo == Etapa::ErpConfirmado)
                matarAnexosDasColetas();
        });
        Modal::setHandler([&](QDialog *dlg) {
            fx::digitar(dlg);
            fx::clicar(dlg, "sBitBtn1");
            return dlg->result();
        });
        a.confirmar();
        Modal::setHandler({});

        const QString concluida = limbo::mensagem(limbo::Liquidacao{Carga, limbo::Desfecho::ConfirmadaNasDuas, true, {}});
        QCOMPARE(MessageBox::shownTexts(), QStringList{concluida});
        QVERIFY(concluida.contains(QStringLiteral("está confirmada na base de dados do Quorvel e na das Coletas")));
        QCOMPARE(perdas, QStringList{a.ctx.DBColetas()->connectionLostMessage()});
        QVERIFY(a.ctx.DBColetas()->isConnectionLost());
        QVERIFY(!a.ctx.isSettling(Carga));
        QVERIFY(a.dialogo->confirmada());
        concordam(true);
    }

    // While a load's confirmation is being settled, nothing offers deleting
    // its ERP rows: "Confirmar Carga" says it is being settled, not the ERP
    // refusal. Once both databases answer, a start settles it and says how.
    void cargaEmLiquidacao()
    {
        {
            // The ERP holds the unloading, the load is not confirmed: the two
            // disagree and the program cannot settle that by itself.
            auto e = testdb::openDatabase(m_erp);
            testdb::insertRow(*e, "DESCARGAS", {{"DES_CODIGO", Carga}});
            Estacao a(m_col, m_erp, QStringLiteral("ANA"), QStringLiteral("BALANCA1"));
            a.posicionar(Carga);
            a.ctx.setSettling(Carga, true);
            int aberturas = 0;
            Modal::setHandler([&](QDialog *) {
                ++aberturas;
                return 0;
            });
            a.confirmar();
            Modal::setHandler({});
            QCOMPARE(aberturas, 0);
            QCOMPARE(MessageBox::shownTexts(), QStringList{limbo::mensagemEmLiquidacao(Carga)});
            QVERIFY(!MessageBox::lastText().contains(QStringLiteral("Necessário excluir")));
            QVERIFY(a.ctx.isSettling(Carga));
            testdb::exec(*e, "DELETE FROM DESCARGAS");
        }
        MessageBox::clearShown();
        // A workstation died between the two commits; this one had the load
        // marked as being settled and now starts again with both databases.
        auto p = ajudante(QStringLiteral("erp-confirmado"), QStringLiteral("morrer"));
        p->waitForFinished(-1);
        QCOMPARE(p->exitCode(), 9);
        AppContext ctx;
        ctx.setSettling(Carga, true);
        novoInicio(&ctx);
        QCOMPARE(MessageBox::shownTexts(),
                 QStringList{limbo::mensagem(limbo::Liquidacao{Carga, limbo::Desfecho::ConfirmadaNasDuas, true, {}})});
        QVERIFY(!ctx.isSettling(Carga));
    }

    // The read-back after the commit is what decides "sucesso": when it does
    // not find the confirmation in both databases (another session deleted the
    // ERP row in that instant), the operator is told it is not settled, and
    // the load is marked as being settled.
    void releituraDecideOSucesso()
    {
        Estacao a(m_col, m_erp, QStringLiteral("ANA"), QStringLiteral("BALANCA1"));
        a.posicionar(Carga);
        a.dialogo->setEtapaGravacao([&](Etapa passo) {
            if (passo != Etapa::Confirmado)
                return;
            auto e = testdb::openDatabase(m_erp);
            testdb::exec(*e, "DELETE FROM COLETA");
            testdb::exec(*e, "DELETE FROM DESCARGAS");
        });
        Modal::setHandler([&](QDialog *dlg) {
            fx::digitar(dlg);
            fx::clicar(dlg, "sBitBtn1");
            fx::clicar(dlg, "sBitBtn2");
            return dlg->result();
        });
        a.confirmar();
        Modal::setHandler({});
        QCOMPARE(MessageBox::shownTexts(), QStringList{limbo::mensagemEmDuvida(Carga)});
        QVERIFY(a.ctx.isSettling(Carga));
        QVERIFY(!a.dialogo->confirmada());
        QVERIFY(a.impressas.isEmpty());
    }

    // The load list meets a row a dead workstation's confirmation holds. With
    // the ERP open it is resolved on the spot and listed; without it (no
    // integration) the operator reads which load is held and what to run,
    // never the server's English.
    void listaDeCargasEncontraLimbo_data()
    {
        QTest::addColumn<bool>("integracao");
        QTest::newRow("ERP open: resolved on the spot") << true;
        QTest::newRow("without integration: named, with the command") << false;
    }
    void listaDeCargasEncontraLimbo()
    {
        QFETCH(bool, integracao);
        {
            auto c = testdb::openDatabase(m_col);
            for (int k = 1; k <= 3; ++k)
                fx::cargaCom(*c, Carga + k, 1);
        }
        auto p = ajudante(QStringLiteral("ambos-preparados"), QStringLiteral("morrer"));
        p->waitForFinished(-1);
        QCOMPARE(p->exitCode(), 9);

        AppContext ctx;
        ctx.setConfigPath(m_dir.filePath(QStringLiteral("Config_Ordalya.ini")));
        ctx.DBColetas()->setDatabaseName(m_col);
        ctx.DBColetas()->open();
        ctx.setIntegrationMode(integracao);
        if (integracao) {
            ctx.DBQuorvel()->setDatabaseName(m_erp);
            ctx.DBQuorvel()->open();
        }
        CargasPage pagina(ctx);
        pagina.show();
        pagina.findChild<QPushButton *>(QStringLiteral("BtnAtualizar"))->click();
        const QString texto = MessageBox::shownTexts().join('\n');
        QVERIFY2(!texto.contains(QStringLiteral("limbo\n")) && !texto.contains(QStringLiteral("stuck")), qPrintable(texto));
        if (integracao) {
            QVERIFY2(MessageBox::shown().isEmpty(), qPrintable(texto));
            db::Query *q = pagina.QCargas();
            q->fetchAll();
            QList<int> listadas;
            for (int r = 0; r < q->fetchedCount(); ++r)
                listadas << q->value(r, q->fieldIndex(QStringLiteral("CAR_CODIGO"))).toInt();
            QVERIFY(listadas.contains(Carga));
            concordam(false);
        } else {
            QCOMPARE(MessageBox::shown().size(), 1);
            QVERIFY2(texto.startsWith(QStringLiteral("A carga %1 (confirmação iniciada por AJUDANTE no computador "
                                                     "PC-AJUDANTE) está presa por uma confirmação interrompida")
                                          .arg(Carga)),
                     qPrintable(texto));
            QVERIFY2(texto.contains(QStringLiteral("gfix -two_phase all -user SYSDBA -password <senha> ") + m_col),
                     qPrintable(texto));
            QVERIFY2(texto.contains(QStringLiteral("não está aberta neste programa")), qPrintable(texto));
            QCOMPARE(estado().limboColetas, 1); // left for the administrator
        }
    }

    // SIGTERM or SIGHUP end the program in order: a write under way finishes
    // (the Firebird client does not drop the connections under it), an open
    // dialog closes and frees the edit lock, and the process ends normally.
    void sinalDeEncerramento_data()
    {
        QTest::addColumn<QString>("acao");
        QTest::addColumn<int>("sinal");
        QTest::newRow("SIGTERM during the write, between the prepares") << "pausar" << int(SIGTERM);
        QTest::newRow("SIGTERM with the dialog open") << "aberto" << int(SIGTERM);
        QTest::newRow("SIGHUP with the dialog open") << "aberto" << int(SIGHUP);
    }
    void sinalDeEncerramento()
    {
        QFETCH(QString, acao);
        QFETCH(int, sinal);
        auto p = ajudante(QStringLiteral("erp-preparado"), acao);
        QString saida;
        QVERIFY2(esperarLinha(*p, acao == QLatin1String("pausar") ? QStringLiteral("PAUSA") : QStringLiteral("ABERTO"), &saida),
                 qPrintable(saida));
        QCOMPARE(::kill(pid_t(p->processId()), sinal), 0);
        if (acao == QLatin1String("pausar")) {
            p->write("\n");
            p->closeWriteChannel();
        }
        QVERIFY2(esperarLinha(*p, QStringLiteral("FIM"), &saida), qPrintable(saida));
        p->waitForFinished(-1);
        QCOMPARE(p->exitStatus(), QProcess::NormalExit);
        QCOMPARE(p->exitCode(), 0);
        QVERIFY2(saida.contains(QStringLiteral("ENCERRADO")), qPrintable(saida));
        const bool gravou = acao == QLatin1String("pausar");
        if (gravou)
            QVERIFY2(saida.contains(QStringLiteral("MSG Carga confirmada com sucesso!")), qPrintable(saida));
        concordam(gravou);
        auto c = testdb::openDatabase(m_col);
        QCOMPARE(fx::trava(*c, Carga), QStringLiteral("N"));
    }
};

QTEST_MAIN(TstConfirmacaoFalhas)
#include "tst_confirmacao_falhas.moc"
