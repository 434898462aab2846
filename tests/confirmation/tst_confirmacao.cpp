// "Confirmar Carga", the confirmation dialog, "Retornar Carga" and
// "Cancelar Carga" on real databases, driven through the widgets.

#include "ConfFixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QTemporaryDir>

using namespace confirmacao;
using ui::MessageBox;
using ui::Modal;

namespace {
// Every test works on load 57; cancelamento also creates load 58 as a neighbour that must survive.
const int Carga = 57;

// Makes the dialog the active window so focus checks and key clicks reach its widgets. Fails the
// test if the window never becomes active.
void ativar(QDialog *dlg)
{
    dlg->activateWindow();
    QApplication::setActiveWindow(dlg);
    QVERIFY(QTest::qWaitForWindowActive(dlg));
}

// Finds a child by object name, a QLineEdit by default. A missing widget ends the whole program,
// because the helper is used inside expressions, where QVERIFY cannot return a value.
template <typename T = QLineEdit>
T *w(QDialog *dlg, const char *name)
{
    T *x = dlg->findChild<T *>(QString::fromLatin1(name));
    if (!x)
        qFatal("widget %s not found", name);
    return x;
}
} // namespace

// Databases are created once per program in a temporary folder. Each test gets a fresh Estacao and
// emptied tables, and acts on the open dialog from Modal's handler, which receives the dialog once
// it is shown.
class TstConfirmacao : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_col, m_erp;
    std::unique_ptr<Estacao> e;
    std::unique_ptr<db::Database> m_erpDb; // only to set up the ERP (same process, embedded)

    // Both refer to the current workstation's connections, so they are only valid while e is set.
    db::Database &col() { return *e->ctx.DBColetas(); }
    db::Database &erp() { return *e->ctx.DBQuorvel(); }

    void novaEstacao(bool integracao, const QString &usuario = QStringLiteral("OPERADOR"),
                     const QString &computador = QStringLiteral("ESTACAO1"))
    {
        // The old workstation is destroyed before the new one attaches, so its lock and
        // connections are gone first.
        e.reset();
        e = std::make_unique<Estacao>(m_col, integracao ? m_erp : QString(), usuario, computador);
    }

    // Each count uses a new connection, so it sees only committed ERP rows and never what the
    // workstation's open transaction holds. The column is compared with load 57.
    int contaErp(const char *tabela, const char *coluna)
    {
        // a separate look at what is committed in the ERP database
        auto d = testdb::openDatabase(m_erp);
        return testdb::scalar(*d, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = %3")
                                      .arg(QString::fromLatin1(tabela), QString::fromLatin1(coluna))
                                      .arg(Carga))
            .toInt();
    }

    // Opens the dialog on the load and runs body inside it; returns how many
    // times the dialog opened.
    int abrir(const std::function<void(QDialog *)> &body)
    {
        // The handler counts openings, so 0 means the action refused before showing the dialog.
        // The handler is cleared after confirmar, because its lambda captures this call's locals
        // by reference.
        int aberturas = 0;
        Modal::setHandler([&](QDialog *dlg) {
            ++aberturas;
            ativar(dlg);
            body(dlg);
            return dlg->result();
        });
        e->confirmar();
        Modal::setHandler({});
        return aberturas;
    }

private slots:
    void initTestCase()
    {
        // The pt_BR locale makes dates and decimals parse and display as the dialog expects, such
        // as 25/06/2020 and 3,25. In test mode, message boxes are recorded instead of shown.
        QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
        MessageBox::setTestMode(true);
        // The databases are built once here, and init empties their tables before each test.
        fx::criarBases(m_dir.path(), &m_col, &m_erp);
    }

    void init()
    {
        novaEstacao(true);
        // The tables are emptied through the new workstation's own connections, which is why
        // novaEstacao must run first.
        fx::limparBases(col(), erp());
        MessageBox::clearShown();
    }

    void cleanup()
    {
        // Clears any handler a test left set before the workstation it may refer to is destroyed.
        Modal::setHandler({});
        e.reset();
    }

    // ---- checks before the dialog ----------------------------------------

    void recusas_data()
    {
        // Each row is one refusal before the dialog opens. The columns give the load's extra
        // columns, how many collections exist, whether DESCARGAS already holds the load, and the
        // single message expected.
        QTest::addColumn<QVariantMap>("carga");
        QTest::addColumn<int>("presentes");
        QTest::addColumn<bool>("noErp");
        QTest::addColumn<QString>("mensagem");
        const QVariantMap travada{{"CAR_ALGUEMMECHENDO", "S"},
                                  {"CAR_USUARIOMECHENDO", "MARIA"},
                                  {"CAR_COMPUTADORMECHENDO", "BALANCA2"},
                                  {"CAR_DATAHORAMECHENDO", QDateTime(QDate(2020, 6, 25), QTime(14, 3, 9))}};
        // Row 1 is both unfinished and locked, and only the unfinished message is expected. This
        // shows that the finished check runs before the lock check.
        QVariantMap naoFinTravada = travada;
        naoFinTravada.insert("CAR_FINALIZADO", "N");
        QTest::newRow("1 open and locked: first only") << naoFinTravada << 3 << true << "Carga ainda não finalizada.";
        QTest::newRow("2 locked elsewhere")
            << travada << 3 << true
            << "Existe outro usuário acessando esta carga.\rUsuário: MARIA\rComputador: BALANCA2\rData e hora: 25/06/2020 14:03:09";
        QTest::newRow("3 confirmed") << QVariantMap{{"CAR_TRANSMITIDO", "S"}} << 3 << true << "Carga já confirmada.";
        QTest::newRow("4 no volume") << QVariantMap{{"CAR_TOTALCARGA", 0.0}} << 3 << true << "Volume da carga está zerado.";
        QTest::newRow("5 in the ERP") << QVariantMap{} << 3 << true
                                      << "Número da carga já existente na base de dados do QUORVEL.\rNecessário excluir a "
                                         "carga no Quorvel para confirmar";
        // Rows 1 to 5 all have the load in the ERP, yet only row 5 shows that message, so the
        // earlier checks come first. Row 6 expects 12 collections but finds 11, with the ERP free.
        QTest::newRow("6 collections missing") << QVariantMap{{"CAR_NUMEROCOLETAS", 12}} << 11 << false
                                               << "Existem coletas que não foram transmitidas. Por favor, aguarde.";
    }
    void recusas()
    {
        QFETCH(QVariantMap, carga);
        QFETCH(int, presentes);
        QFETCH(bool, noErp);
        QFETCH(QString, mensagem);
        QVariantMap c = carga;
        // The load expects three collections unless the row sets its own count; row 6 sets 12.
        if (!c.contains("CAR_NUMEROCOLETAS"))
            c.insert("CAR_NUMEROCOLETAS", 3);
        fx::carga(col(), Carga, c);
        // Collection 2 is cancelled and collection 3 was not taken, so the rows present include
        // both kinds.
        for (int i = 1; i <= presentes; ++i)
            fx::coleta(col(), Carga, i, {{"COL_CANCELADA", i == 2 ? "S" : "N"}, {"COL_COLETOU", i == 3 ? "0" : "1"}});
        if (noErp)
            testdb::insertRow(erp(), "DESCARGAS", {{"DES_CODIGO", Carga}});
        e->posicionar(Carga);
        // The lock flag is read first, so the test can show that a refusal leaves it as it was, S
        // in rows 1 and 2 and N in the rest.
        const QString travaAntes = fx::trava(col(), Carga);
        // Zero openings: every refusal happens before the dialog shows, and a refusal refreshes
        // nothing.
        QCOMPARE(abrir([](QDialog *) {}), 0);
        QCOMPARE(MessageBox::shownTexts(), QStringList{mensagem});
        QCOMPARE(fx::trava(col(), Carga), travaAntes);
        QCOMPARE(e->refreshes, 0);
    }

    // A read of the checks that fails says why, with the server's text, and
    // changes nothing (it used to end the click without a word).
    void erroAoConferirEhDito_data()
    {
        QTest::addColumn<QString>("acao");
        QTest::newRow("Confirmar Carga") << "confirmar";
        QTest::newRow("Retornar Carga") << "retornar";
    }
    void erroAoConferirEhDito()
    {
        QFETCH(QString, acao);
        // An ERP whose look-up of the load cannot run.
        QTemporaryDir outro;
        // A separate ERP in its own temporary folder, with DESCARGAS dropped, so the look-up fails
        // with a server error that names the table.
        const QString erpSemDescargas = testdb::createErp(outro.path());
        {
            auto d = testdb::openDatabase(erpSemDescargas);
            testdb::exec(*d, "DROP TABLE DESCARGAS");
        }
        // The new Estacao replaces the one from init directly. It is reset at the end, before
        // outro is destroyed and removes the folder holding its database.
        e = std::make_unique<Estacao>(m_col, erpSemDescargas, QStringLiteral("OPERADOR"), QStringLiteral("ESTACAO1"));
        // Retornar needs a load that is already confirmed to reach the ERP look-up; Confirmar
        // needs one that is not.
        fx::cargaCom(col(), Carga, 1, {{"CAR_TRANSMITIDO", acao == "retornar" ? "S" : "N"}});
        e->posicionar(Carga);
        int aberturas = 0;
        if (acao == "confirmar")
            aberturas = abrir([](QDialog *) {});
        else
            e->retornar();
        QCOMPARE(aberturas, 0);
        QCOMPARE(MessageBox::shown().size(), 1);
        QCOMPARE(MessageBox::shown().first().kind, MessageBox::Warning);
        QVERIFY2(MessageBox::lastText().startsWith("Não foi possível conferir esta carga na base de dados.\rErro: "),
                 qPrintable(MessageBox::lastText()));
        QVERIFY2(MessageBox::lastText().contains("DESCARGAS"), qPrintable(MessageBox::lastText()));
        // Nothing changed: the load is still unlocked, the confirmed flag is as set up, and there
        // was no refresh.
        QCOMPARE(fx::trava(col(), Carga), QStringLiteral("N"));
        QCOMPARE(fx::um(col(), "SELECT CAR_TRANSMITIDO FROM CARGAS").toString(), acao == "retornar" ? "S" : "N");
        QCOMPARE(e->refreshes, 0);
        e.reset();
    }

    void semIntegracaoNaoConsultaErp()
    {
        // Without integration the ERP is never attached, so the branch box is left empty instead
        // of being filled from PARAMETROS.
        novaEstacao(false, "MAQUINA7", "MAQUINA7");
        fx::cargaCom(col(), Carga, 2);
        e->posicionar(Carga);
        QString filial = "x";
        QCOMPARE(abrir([&](QDialog *dlg) {
                     filial = w(dlg, "EdtFilial")->text();
                     fx::clicar(dlg, "sBitBtn2");
                 }),
                 1);
        QCOMPARE(filial, QString());
        QVERIFY(MessageBox::shownTexts().isEmpty());
    }

    void preenchimentoEDesistir()
    {
        // The carrier, plate and fat stored on the load must neither show in the dialog nor be
        // overwritten when the operator gives up.
        fx::cargaCom(col(), Carga, 3, {{"CAR_FRETEIRO", "ANTIGO"}, {"CAR_PLACA", "OLD0000"}, {"CAR_GORDURA", 9.9}});
        e->posicionar(Carga);
        QMap<QString, QString> vistos;
        QDateTime travadaEm;
        const int aberturas = abrir([&](QDialog *dlg) {
            QCOMPARE(dlg->windowTitle(), QStringLiteral("Confirmação de Carga"));
            // displayText is read instead of text, so the empty masks show as they appear on
            // screen.
            for (const char *n : {"EdtFilial", "EdtNroCarga", "EdtDataColeta", "EdtHoraInicio", "EdtHoraFim", "EdtFreteiro",
                                  "EdtPlaca", "EdtQuantidadeDescarregada", "EdtConfirmaQtdeDescarregada", "EdtQuantidade",
                                  "EdtDiferenca", "EdtRota", "EdtAcidez", "edtCrioscopia", "EdtGordura", "EdtTemperatura"})
                vistos[n] = w(dlg, n)->displayText();
            QVERIFY(!w<QCheckBox>(dlg, "ch_Antibiotico")->isChecked());
            QVERIFY(!w<QCheckBox>(dlg, "ch_alizarol")->isChecked());
            QVERIFY(w<QPlainTextEdit>(dlg, "EdtObservacao")->toPlainText().isEmpty());
            QVERIFY(!w<QProgressBar>(dlg, "ProgressBar1")->isVisible());
            QCOMPARE(QApplication::focusWidget(), w(dlg, "EdtDataColeta"));
            // the lock is held in this workstation's name while the dialog is open
            QCOMPARE(fx::trava(col(), Carga), QStringLiteral("S"));
            QCOMPARE(fx::um(col(), "SELECT CAR_USUARIOMECHENDO FROM CARGAS").toString(), QStringLiteral("OPERADOR"));
            QCOMPARE(fx::um(col(), "SELECT CAR_COMPUTADORMECHENDO FROM CARGAS").toString(), QStringLiteral("ESTACAO1"));
            // The lock time is kept to show that Desistir leaves the holder's data as it was.
            travadaEm = fx::um(col(), "SELECT CAR_DATAHORAMECHENDO FROM CARGAS").toDateTime();
            fx::digitar(dlg);
            fx::clicar(dlg, "sBitBtn2"); // "Desistir"
            QVERIFY(!dlg->isVisible());
        });
        QCOMPARE(aberturas, 1);
        // The branch 3 comes from the ERP's PARAMETROS and the date from the load. The hour boxes
        // show their empty mask, and the volume 1000 shows with a space as group separator and two
        // decimals.
        QCOMPARE(vistos["EdtFilial"], "3");
        QCOMPARE(vistos["EdtNroCarga"], "57");
        QCOMPARE(vistos["EdtDataColeta"], "20/06/2020");
        QCOMPARE(vistos["EdtHoraInicio"], "__:__");
        QCOMPARE(vistos["EdtHoraFim"], "__:__");
        QCOMPARE(vistos["EdtFreteiro"], "");
        QCOMPARE(vistos["EdtPlaca"], "");
        QCOMPARE(vistos["edtCrioscopia"], "");
        QCOMPARE(vistos["EdtRota"], "7");
        QCOMPARE(vistos["EdtQuantidade"], "1 000,00");
        // The typed-in boxes start at 0 instead of at the load's volume.
        QCOMPARE(vistos["EdtQuantidadeDescarregada"], "0");
        QCOMPARE(vistos["EdtConfirmaQtdeDescarregada"], "0");
        QCOMPARE(vistos["EdtDiferenca"], "0");
        QCOMPARE(vistos["EdtAcidez"], "0");
        QCOMPARE(vistos["EdtGordura"], "0");
        QVERIFY(travadaEm.isValid());
        // "Desistir": nothing written, the lock freed, its holder's data kept
        QCOMPARE(fx::trava(col(), Carga), QStringLiteral("N"));
        QCOMPARE(fx::um(col(), "SELECT CAR_USUARIOMECHENDO FROM CARGAS").toString(), QStringLiteral("OPERADOR"));
        QCOMPARE(fx::um(col(), "SELECT CAR_DATAHORAMECHENDO FROM CARGAS").toDateTime(), travadaEm);
        QCOMPARE(fx::um(col(), "SELECT CAR_TRANSMITIDO FROM CARGAS").toString(), QStringLiteral("N"));
        QCOMPARE(fx::um(col(), "SELECT CAR_FRETEIRO FROM CARGAS").toString(), QStringLiteral("ANTIGO"));
        QCOMPARE(contaErp("DESCARGAS", "DES_CODIGO"), 0);
        // Giving up still refreshes the load list once, and prints nothing.
        QCOMPARE(e->refreshes, 1);
        QVERIFY(e->impressas.isEmpty());
        QVERIFY(MessageBox::shownTexts().isEmpty());
    }

    void fecharPelaJanelaLiberaTrava()
    {
        fx::cargaCom(col(), Carga, 1);
        e->posicionar(Carga);
        // Closing the window also frees the lock, the same as Desistir.
        QCOMPARE(abrir([](QDialog *dlg) { dlg->close(); }), 1);
        QCOMPARE(fx::trava(col(), Carga), QStringLiteral("N"));
        // a handler that leaves without closing does not keep the lock either
        QCOMPARE(abrir([](QDialog *) {}), 1);
        QCOMPARE(fx::trava(col(), Carga), QStringLiteral("N"));
    }

    void teclaEnter()
    {
        fx::cargaCom(col(), Carga, 1);
        e->posicionar(Carga);
        abrir([&](QDialog *dlg) {
            auto *data = w(dlg, "EdtDataColeta");
            data->setFocus();
            // Return in a line box moves the focus to the next box in tab order.
            QTest::keyClick(data, Qt::Key_Return);
            QCOMPARE(QApplication::focusWidget(), w(dlg, "EdtHoraInicio"));
            auto *obs = w<QPlainTextEdit>(dlg, "EdtObservacao");
            obs->setFocus();
            QTest::keyClicks(obs, "linha");
            // In the notes box, Return adds no line break and moves on to the antibiotic check
            // box.
            QTest::keyClick(obs, Qt::Key_Return);
            QCOMPARE(obs->toPlainText(), QStringLiteral("linha"));
            QCOMPARE(QApplication::focusWidget(), w<QCheckBox>(dlg, "ch_Antibiotico"));
            fx::clicar(dlg, "sBitBtn2");
        });
    }

    // Tab order, masks, lengths and case of the boxes; the shown-only boxes
    // never take the focus.
    void caixasDoDialogo()
    {
        fx::cargaCom(col(), Carga, 1);
        e->posicionar(Carga);
        abrir([&](QDialog *dlg) {
            QStringList cadeia;
            QWidget *atual = w(dlg, "EdtDataColeta");
            atual->setFocus();
            cadeia << atual->objectName();
            // Presses Tab up to 20 times and stops when the focus comes back to the date box.
            // Messages raised by leaving a box with invalid content are dropped at each step.
            for (int i = 0; i < 20; ++i) {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                QCoreApplication::processEvents();
                MessageBox::clearShown();
                if (QApplication::focusWidget()->objectName() == cadeia.first())
                    break;
                cadeia << QApplication::focusWidget()->objectName();
            }
            QCOMPARE(cadeia, (QStringList{"EdtDataColeta", "EdtHoraInicio", "EdtHoraFim", "EdtFreteiro", "EdtPlaca",
                                          "EdtQuantidadeDescarregada", "EdtConfirmaQtdeDescarregada", "EdtObservacao",
                                          "ch_Antibiotico", "ch_alizarol", "EdtAcidez", "edtCrioscopia", "EdtDensidade",
                                          "EdtGordura", "EdtAlcool", "EdtExtratoSeco", "EdtTemperatura", "sBitBtn1",
                                          "sBitBtn2"}));
            // Display-only boxes are read-only and never take the focus, which is also why they
            // are missing from the tab chain above.
            for (const char *n : {"EdtFilial", "EdtNroCarga", "EdtQuantidade", "EdtDiferenca", "EdtRota"})
                QVERIFY2(w(dlg, n)->isReadOnly() && w(dlg, n)->focusPolicy() == Qt::NoFocus, n);
            QCOMPARE(w(dlg, "EdtFreteiro")->maxLength(), 30);
            QCOMPARE(w(dlg, "EdtPlaca")->maxLength(), 10);
            QCOMPARE(w(dlg, "edtCrioscopia")->maxLength(), 15);
            auto *hora = w(dlg, "EdtHoraInicio");
            hora->setFocus();
            hora->home(false);
            // The hour box has an input mask, so 7 typed at the start lands in the first position.
            QTest::keyClicks(hora, "7");
            QCOMPARE(hora->displayText().left(1), QStringLiteral("7"));
            auto *placa = w(dlg, "EdtPlaca");
            placa->setFocus();
            QTest::keyClicks(placa, "abc1d23xyzw");
            // The plate turns to upper case and stops at 10 characters: 11 are typed and 10 are
            // kept.
            QCOMPARE(placa->text(), QStringLiteral("ABC1D23XYZ"));
            auto *crio = w(dlg, "edtCrioscopia");
            crio->setFocus();
            QTest::keyClicks(crio, "abc");
            QCOMPARE(crio->text(), QStringLiteral("abc")); // no case rule
            auto *data = w(dlg, "EdtDataColeta");
            data->setText(QString());
            // An empty date shows its mask as blanks and slashes.
            QCOMPARE(data->displayText(), QStringLiteral("  /  /    "));
            fx::clicar(dlg, "sBitBtn2");
        });
    }

    // Leaving the date box requires a year after 2014. An empty date and a two-digit year each get
    // their own message, and the focus stays on the box.
    void saidaDaData_data()
    {
        QTest::addColumn<QString>("data");
        QTest::addColumn<QString>("mensagem");
        QTest::newRow("2014 refused") << "31/12/2014" << "Data inválida. Ano deve ser maior que 2014.";
        QTest::newRow("2015 accepted") << "01/01/2015" << "";
        QTest::newRow("empty") << "" << "Necessário confirmar data da coleta";
        QTest::newRow("short") << "12/05/20" << "Data inválida";
    }
    void saidaDaData()
    {
        QFETCH(QString, data);
        QFETCH(QString, mensagem);
        fx::cargaCom(col(), Carga, 1);
        e->posicionar(Carga);
        abrir([&](QDialog *dlg) {
            auto *box = w(dlg, "EdtDataColeta");
            box->setFocus();
            box->setText(data);
            QTest::keyClick(box, Qt::Key_Tab);
            QCoreApplication::processEvents();
            if (mensagem.isEmpty()) {
                QVERIFY(MessageBox::shownTexts().isEmpty());
                QCOMPARE(QApplication::focusWidget(), w(dlg, "EdtHoraInicio"));
            } else {
                QCOMPARE(MessageBox::shownTexts(), QStringList{mensagem});
                QCOMPARE(QApplication::focusWidget(), box);
            }
            // A valid date is put back before Desistir, so the box no longer holds a refused date
            // when the dialog closes.
            box->setText("01/01/2020");
            fx::clicar(dlg, "sBitBtn2");
        });
    }

    void diferenca()
    {
        fx::cargaCom(col(), Carga, 1);
        e->posicionar(Carga);
        abrir([&](QDialog *dlg) {
            auto *q = w(dlg, "EdtQuantidadeDescarregada");
            q->setFocus();
            q->selectAll();
            QTest::keyClicks(q, "1200");
            QCOMPARE(w(dlg, "EdtDiferenca")->text(), QStringLiteral("0")); // only when the box is left
            QTest::keyClick(q, Qt::Key_Return);
            // 1200 typed against the load's 1000 gives 200,00, and the box is reformatted as 1
            // 200,00.
            QCOMPARE(w(dlg, "EdtDiferenca")->text(), QStringLiteral("200,00"));
            QCOMPARE(q->text(), QStringLiteral("1 200,00"));
            q->setFocus();
            q->selectAll();
            QTest::keyClicks(q, "800,5");
            QTest::keyClick(q, Qt::Key_Return);
            // 800,5 minus 1000 gives -199,50.
            QCOMPARE(w(dlg, "EdtDiferenca")->text(), QStringLiteral("-199,50"));
            fx::clicar(dlg, "sBitBtn2");
        });
        // reopened for the next load: no stale difference
        abrir([&](QDialog *dlg) {
            // Reopening starts from 0 again, so the difference is not kept between openings.
            QCOMPARE(w(dlg, "EdtDiferenca")->text(), QStringLiteral("0"));
            fx::clicar(dlg, "sBitBtn2");
        });
    }

    void validacaoNoDialogo_data()
    {
        QTest::addColumn<QString>("data");
        QTest::addColumn<double>("qtde");
        QTest::addColumn<double>("confirma");
        QTest::addColumn<QString>("motivo");
        QTest::addColumn<QString>("foco");
        // The rows show the order of the checks on Gravar. In row 2, differing quantities are
        // reported before the empty date, and each row names the box that then has the focus.
        QTest::newRow("both quantities 0") << "25/06/2020" << 0.0 << 0.0 << "Quantidade descarregada não informada."
                                           << "EdtQuantidadeDescarregada";
        QTest::newRow("empty date, different quantities")
            << "" << 1200.0 << 1100.0 << "Confirmação da quantidade descarregada diferente da quantidade descarregada."
            << "EdtQuantidadeDescarregada";
        QTest::newRow("empty date") << "" << 1200.0 << 1200.0 << "Data não informada." << "EdtDataColeta";
    }
    void validacaoNoDialogo()
    {
        QFETCH(QString, data);
        QFETCH(double, qtde);
        QFETCH(double, confirma);
        QFETCH(QString, motivo);
        QFETCH(QString, foco);
        fx::cargaCom(col(), Carga, 2);
        e->posicionar(Carga);
        abrir([&](QDialog *dlg) {
            fx::digitar(dlg, "25/06/2020", qtde, confirma);
            // The date is set directly after typing, so an empty date skips typing's own checks.
            // Moving the focus and clearing the messages drops whatever leaving the date box
            // raised.
            w(dlg, "EdtDataColeta")->setText(data);
            w(dlg, "EdtFreteiro")->setFocus();
            QCoreApplication::processEvents();
            MessageBox::clearShown();
            fx::clicar(dlg, "sBitBtn1");
            QCOMPARE(MessageBox::shownTexts().value(0),
                     QStringLiteral("Existem informações obrigatórias que não foram informadas.\r") + motivo);
            QCOMPARE(QApplication::focusWidget()->objectName(), foco);
            QVERIFY(dlg->isVisible());
            QVERIFY(w<QAbstractButton>(dlg, "sBitBtn1")->isEnabled());
            QVERIFY(w<QAbstractButton>(dlg, "sBitBtn2")->isEnabled());
            // A refused Gravar keeps the dialog open with both buttons enabled and the lock held.
            QCOMPARE(fx::trava(col(), Carga), QStringLiteral("S"));
            w(dlg, "EdtDataColeta")->setText("01/01/2020");
            fx::clicar(dlg, "sBitBtn2");
        });
        QCOMPARE(fx::um(col(), "SELECT CAR_TRANSMITIDO FROM CARGAS").toString(), QStringLiteral("N"));
        QCOMPARE(contaErp("DESCARGAS", "DES_CODIGO"), 0);
    }

    // ---- the export -------------------------------------------------------

    void exportaCincoColetas()
    {
        // Of five collections only 1 and 5 qualify: 2 is cancelled, 3 has an acidity test and 4
        // was not taken. Collection 5 has a three-decimal quantity, to check that it arrives
        // unrounded.
        fx::carga(col(), Carga, {{"CAR_NUMEROCOLETAS", 5}});
        fx::coleta(col(), Carga, 1);
        fx::coleta(col(), Carga, 2, {{"COL_CANCELADA", "S"}});
        fx::coleta(col(), Carga, 3, {{"COL_TESTEACIDEZ", "S"}});
        fx::coleta(col(), Carga, 4, {{"COL_COLETOU", "0"}});
        fx::coleta(col(), Carga, 5, {{"COL_QTDE", 250.125}});
        e->posicionar(Carga);
        QStringList status;
        QList<int> progresso;
        int maximo = 0;
        int resultado = -1;
        // One second earlier, so a stored timestamp cut to whole seconds still does not compare as
        // before it.
        const QDateTime antes = QDateTime::currentDateTime().addSecs(-1);
        // The summary is printed after the success message, while the dialog
        // is still open and the lock still held.
        QStringList mensagensAoImprimir;
        bool abertoAoImprimir = false;
        QString travaAoImprimir;
        e->ctx.printLoadSummary = [&](int carga) {
            e->impressas << carga;
            mensagensAoImprimir = MessageBox::shownTexts();
            abertoAoImprimir = e->dialogo->isVisible();
            travaAoImprimir = fx::trava(col(), Carga);
        };
        abrir([&](QDialog *dlg) {
            auto *f = static_cast<TFrmConfirmaCarga *>(dlg);
            // The dialog given to the handler is the workstation's TFrmConfirmaCarga, and its
            // status and progress signals are recorded into locals.
            connect(f, &TFrmConfirmaCarga::statusChanged, this, [&](const QString &t) { status << t; });
            connect(f, &TFrmConfirmaCarga::progressChanged, this, [&](int v, int m) {
                progresso << v;
                maximo = m;
            });
            fx::digitar(dlg);
            // Checking the antibiotic box is stored as 0 in DES_ANTIBIOTICO and CAR_ANTIBIOTICO,
            // while the unchecked alizarol box is stored as 1.
            w<QCheckBox>(dlg, "ch_Antibiotico")->setChecked(true);
            w<QPlainTextEdit>(dlg, "EdtObservacao")->setPlainText("primeira\nsegunda");
            fx::clicar(dlg, "sBitBtn1");
            resultado = dlg->result();
            QVERIFY(!dlg->isVisible());
        });
        QCOMPARE(resultado, int(QDialog::Accepted));
        QCOMPARE(MessageBox::shownTexts(), QStringList{"Carga confirmada com sucesso!"});
        QCOMPARE(status.first(), QStringLiteral("Validando informações..."));
        QVERIFY(status.contains("Aguarde... gravando carga..."));
        // A status is shown for each of the five collections, including those not exported, with
        // progress 1 to 5 out of 5. The status ends empty.
        for (int i = 1; i <= 5; ++i)
            QVERIFY2(status.contains(QStringLiteral("Gravando Coleta %1").arg(i)), qPrintable(status.join('|')));
        QVERIFY(!status.contains("Gravando Coleta 6"));
        QCOMPARE(status.last(), QString());
        QCOMPARE(progresso, (QList<int>{1, 2, 3, 4, 5}));
        QCOMPARE(maximo, 5);

        auto d = testdb::openDatabase(m_erp);
        db::Query des(d.get());
        des.setSql("SELECT * FROM DESCARGAS");
        des.open();
        // The date and hours come from the typed 25/06/2020, 0730 and 0815. The total is the
        // unloaded 1200, not the load's 1000. The plate is upper-cased, and the note's newline
        // becomes \r\n.
        QCOMPARE(des.field("DES_CODIGO").asInteger(), Carga);
        QCOMPARE(des.field("DES_DATA").asDate(), QDate(2020, 6, 25));
        QCOMPARE(des.field("DES_HORAINICIO").asString(), QStringLiteral("07:30"));
        QCOMPARE(des.field("DES_HORAFIM").asString(), QStringLiteral("08:15"));
        QCOMPARE(des.field("DES_GORDURA").asDouble(), 3.25);
        QCOMPARE(des.field("DES_ACIDEZ").asDouble(), 15.0);
        QCOMPARE(des.field("DES_CRIOSCOPIA").asString(), QStringLiteral("-0,530"));
        QCOMPARE(des.field("DES_TOTALCARGA").asDouble(), 1200.0);
        // Branch 3 from PARAMETROS is written to both DES_FILIAL and DES_DIGFL.
        QCOMPARE(des.field("DES_FILIAL").asInteger(), 3);
        QCOMPARE(des.field("DES_DIGFL").asInteger(), 3);
        QCOMPARE(des.field("DES_ROTA").asInteger(), 7);
        QCOMPARE(des.field("DES_PLACA").asString(), QStringLiteral("ABC1D23"));
        QCOMPARE(des.field("DES_OBSERVACAO").asString(), QStringLiteral("primeira\r\nsegunda"));
        QCOMPARE(des.field("DES_ANTIBIOTICO").asString(), QStringLiteral("0"));
        QCOMPARE(des.field("DES_ALIZAROL").asString(), QStringLiteral("1"));
        QCOMPARE(des.field("DIG_USUARIO").asString(), QStringLiteral("OPERADOR"));
        QCOMPARE(des.field("DIG_ESTACAO").asString(), QStringLiteral("ESTACAO1"));
        QVERIFY(des.field("DIG_DATAHORA").asDateTime() >= antes);
        des.close();

        db::Query c(d.get());
        c.setSql("SELECT * FROM COLETA ORDER BY COL_CDPRODUTOR");
        c.open();
        c.fetchAll();
        // Only collections 1 and 5 are exported: producers 101 and 105, quantities 101.5 and
        // 250.125.
        QCOMPARE(c.fetchedCount(), 2);
        QList<int> seqs;
        const QList<int> produtores{101, 105};
        const QList<double> qtdes{101.5, 250.125};
        for (int i = 0; i < 2; ++i) {
            c.moveTo(i);
            seqs << c.field("COL_SEQU").asInteger();
            QCOMPARE(c.field("COL_CDPRODUTOR").asInteger(), produtores[i]);
            QCOMPARE(c.field("COL_QTDE").asDouble(), qtdes[i]);
            QCOMPARE(c.field("COL_FILIAL").asInteger(), 3);
            QCOMPARE(c.field("COL_DIGFL").asInteger(), 3);
            QCOMPARE(c.field("COL_DESCARGA").asInteger(), Carga);
            QCOMPARE(c.field("COL_DESCONTO").asDouble(), 0.0);
            // COL_MESANO is the month and two-digit year of the typed date 25/06/2020, so it gives
            // 0620.
            QCOMPARE(c.field("COL_MESANO").asString(), QStringLiteral("0620"));
            QCOMPARE(c.field("COL_DATA").asDate(), QDate(2020, 6, 19)); // default rule: the collection's own date
            QCOMPARE(c.field("DIG_USUARIO").asString(), QStringLiteral("OPERADOR"));
            QCOMPARE(c.field("DIG_ESTACAO").asString(), QStringLiteral("ESTACAO1"));
        }
        // Each exported row gets a sequence number of its own.
        QVERIFY(seqs[0] != seqs[1]);
        c.close();

        db::Query car(&col());
        car.setSql("SELECT * FROM CARGAS WHERE CAR_CODIGO = 57");
        car.open();
        QCOMPARE(car.field("CAR_TRANSMITIDO").asString(), QStringLiteral("S"));
        QCOMPARE(car.field("CAR_FILIAL").asInteger(), 3);
        QCOMPARE(car.field("CAR_DATA").asDate(), QDate(2020, 6, 25));
        QCOMPARE(car.field("CAR_DESCARGAHORAINICIO").asString(), QStringLiteral("07:30"));
        // The carrier is stored upper-cased: typed as joao transportes, kept as JOAO TRANSPORTES.
        QCOMPARE(car.field("CAR_FRETEIRO").asString(), QStringLiteral("JOAO TRANSPORTES"));
        QCOMPARE(car.field("CAR_TOTALDESCARREGADO").asDouble(), 1200.0);
        QCOMPARE(car.field("CAR_ANTIBIOTICO").asString(), QStringLiteral("0"));
        QCOMPARE(car.field("CAR_ALIZAROL").asString(), QStringLiteral("1"));
        QCOMPARE(car.field("CAR_USUARIOCONFIRMACAO").asString(), QStringLiteral("OPERADOR"));
        QVERIFY(!car.field("CAR_DATAHORACONFIRMACAO").isNull());
        QCOMPARE(car.field("CAR_ALGUEMMECHENDO").asString(), QStringLiteral("N"));
        // CAR_OBSERVACAO is read as raw bytes and decoded as UTF-8 by valueAsTextObs.
        QCOMPARE(valueAsTextObs(car), QStringLiteral("primeira\r\nsegunda"));
        car.close();
        // The summary was printed once, after the success message, while the dialog was open and
        // the lock still S. The lock reads N only after the dialog has closed.
        QCOMPARE(e->impressas, QList<int>{Carga});
        QCOMPARE(mensagensAoImprimir, QStringList{"Carga confirmada com sucesso!"});
        QVERIFY(abertoAoImprimir);
        QCOMPARE(travaAoImprimir, QStringLiteral("S"));
        QCOMPARE(e->refreshes, 1);
    }

    void nenhumaQualifica()
    {
        fx::carga(col(), Carga, {{"CAR_NUMEROCOLETAS", 2}});
        // An empty acidity flag and an untaken collection: neither qualifies, yet DESCARGAS is
        // written and the load is confirmed with no COLETA rows.
        fx::coleta(col(), Carga, 1, {{"COL_TESTEACIDEZ", ""}});
        fx::coleta(col(), Carga, 2, {{"COL_COLETOU", "0"}});
        e->posicionar(Carga);
        abrir([&](QDialog *dlg) {
            fx::digitar(dlg);
            fx::clicar(dlg, "sBitBtn1");
        });
        QCOMPARE(MessageBox::shownTexts(), QStringList{"Carga confirmada com sucesso!"});
        QCOMPARE(contaErp("DESCARGAS", "DES_CODIGO"), 1);
        QCOMPARE(contaErp("COLETA", "COL_DESCARGA"), 0);
        QCOMPARE(fx::um(col(), "SELECT CAR_TRANSMITIDO FROM CARGAS").toString(), QStringLiteral("S"));
    }

    void regrasDeData_data()
    {
        QTest::addColumn<QString>("parametro");
        QTest::addColumn<QDate>("dataColeta");
        // PARAMETROSESPECIAIS chooses COL_DATA. With no parameter each collection keeps its own
        // date; DATAINICIOCARGA_COLETA takes the load's date from before the write, and
        // DATADESCARGACOLETA takes the date typed in the dialog.
        QTest::newRow("COLETA") << "" << QDate(2020, 6, 19);
        QTest::newRow("CARGA: the load's earlier date") << "DATAINICIOCARGA_COLETA" << QDate(2020, 6, 20);
        QTest::newRow("DESCARGA: the typed date") << "DATADESCARGACOLETA" << QDate(2021, 7, 2);
    }
    void regrasDeData()
    {
        QFETCH(QString, parametro);
        QFETCH(QDate, dataColeta);
        if (!parametro.isEmpty())
            testdb::insertRow(col(), "PARAMETROSESPECIAIS", {{"PAR_CAMPO", parametro}, {"PAR_VALOR", "S"}});
        fx::cargaCom(col(), Carga, 1);
        e->posicionar(Carga);
        abrir([&](QDialog *dlg) {
            fx::digitar(dlg, "02/07/2021");
            fx::clicar(dlg, "sBitBtn1");
        });
        auto d = testdb::openDatabase(m_erp);
        QCOMPARE(testdb::scalar(*d, "SELECT COL_DATA FROM COLETA").toDate(), dataColeta);
        // COL_MESANO and DES_DATA follow the typed date 02/07/2021 in every row, and the load's
        // CAR_DATA is overwritten with it too.
        QCOMPARE(testdb::scalar(*d, "SELECT COL_MESANO FROM COLETA").toString(), QStringLiteral("0721"));
        QCOMPARE(testdb::scalar(*d, "SELECT DES_DATA FROM DESCARGAS").toDate(), QDate(2021, 7, 2));
        QCOMPARE(fx::um(col(), "SELECT CAR_DATA FROM CARGAS").toDate(), QDate(2021, 7, 2));
    }

    void semIntegracao()
    {
        // the ERP is not even attached: any access would fail
        novaEstacao(false, "MAQUINA7", "MAQUINA7");
        fx::cargaCom(col(), Carga, 2);
        e->posicionar(Carga);
        int progresso = 0;
        bool barraVista = false;
        abrir([&](QDialog *dlg) {
            // Counts progress signals and notes whether the progress bar is ever visible when the
            // status changes. Without integration both stay unused.
            connect(static_cast<TFrmConfirmaCarga *>(dlg), &TFrmConfirmaCarga::progressChanged, this, [&] {
                ++progresso;
            });
            connect(static_cast<TFrmConfirmaCarga *>(dlg), &TFrmConfirmaCarga::statusChanged, this, [&] {
                barraVista = barraVista || w<QProgressBar>(dlg, "ProgressBar1")->isVisible();
            });
            fx::digitar(dlg);
            fx::clicar(dlg, "sBitBtn1");
        });
        QCOMPARE(MessageBox::shownTexts(), QStringList{"Carga confirmada com sucesso!"});
        QCOMPARE(progresso, 0);
        QVERIFY(!barraVista);
        QCOMPARE(fx::um(col(), "SELECT CAR_TRANSMITIDO FROM CARGAS").toString(), QStringLiteral("S"));
        // CAR_FILIAL is written as 0, not left NULL, when there is no ERP branch.
        QCOMPARE(fx::um(col(), "SELECT CAR_FILIAL FROM CARGAS").toInt(), 0);
        QVERIFY(!fx::um(col(), "SELECT CAR_FILIAL FROM CARGAS").isNull());
        QCOMPARE(fx::um(col(), "SELECT CAR_USUARIOCONFIRMACAO FROM CARGAS").toString(), QStringLiteral("MAQUINA7"));
        QCOMPARE(e->impressas, QList<int>{Carga});
        QCOMPARE(contaErp("DESCARGAS", "DES_CODIGO"), 0);
    }

    void duplicadoNoErpAoGravar()
    {
        fx::cargaCom(col(), Carga, 1);
        e->posicionar(Carga);
        abrir([&](QDialog *dlg) {
            // another program wrote the load into the ERP meanwhile
            auto d = testdb::openDatabase(m_erp);
            // The row is committed from another connection after the dialog has opened. The check
            // before the dialog passed, so only Gravar's own check finds it.
            testdb::insertRow(*d, "DESCARGAS", {{"DES_CODIGO", Carga}});
            d.reset();
            fx::digitar(dlg);
            fx::clicar(dlg, "sBitBtn1");
            // The refusal leaves the dialog open, so the test closes it with Desistir.
            QVERIFY(dlg->isVisible());
            fx::clicar(dlg, "sBitBtn2");
        });
        QCOMPARE(MessageBox::shownTexts(),
                 QStringList{"Número da carga já existente na base de dados do QUORVEL.\rNecessário excluir a carga no "
                             "Quorvel para confirmar"});
        QCOMPARE(contaErp("COLETA", "COL_DESCARGA"), 0);
        QCOMPARE(fx::um(col(), "SELECT CAR_TRANSMITIDO FROM CARGAS").toString(), QStringLiteral("N"));
    }

    // A refused COLETA insert in the middle of the export leaves nothing of
    // the load in the ERP, even after a later commit on the same connection,
    // and the operator can try again.
    void falhaNaExportacaoNaoDeixaMetade()
    {
        fx::carga(col(), Carga, {{"CAR_NUMEROCOLETAS", 3}});
        fx::coleta(col(), Carga, 1);
        fx::coleta(col(), Carga, 2, {{"COL_PRODUTOR", QVariant()}}); // COL_CDPRODUTOR is required
        fx::coleta(col(), Carga, 3);
        e->posicionar(Carga);
        abrir([&](QDialog *dlg) {
            fx::digitar(dlg);
            fx::clicar(dlg, "sBitBtn1");
            QCOMPARE(MessageBox::shown().size(), 1);
            // The failure shows an Error box naming the column. The dialog stays usable, the bar
            // is hidden and the lock is kept.
            QCOMPARE(MessageBox::shown().first().kind, MessageBox::Error);
            QVERIFY(MessageBox::lastText().contains("COL_CDPRODUTOR"));
            QVERIFY(dlg->isVisible());
            QVERIFY(w<QAbstractButton>(dlg, "sBitBtn1")->isEnabled());
            QVERIFY(w<QAbstractButton>(dlg, "sBitBtn2")->isEnabled());
            QVERIFY(!w<QProgressBar>(dlg, "ProgressBar1")->isVisible());
            QCOMPARE(fx::trava(col(), Carga), QStringLiteral("S"));
            // some later action commits the same ERP transaction
            e->ctx.TRQuorvel()->commitRetaining();
            // Nothing of the failed attempt became visible, even after that commit on the
            // workstation's ERP transaction.
            QCOMPARE(contaErp("DESCARGAS", "DES_CODIGO"), 0);
            QCOMPARE(contaErp("COLETA", "COL_DESCARGA"), 0);
            QCOMPARE(fx::um(col(), "SELECT CAR_TRANSMITIDO FROM CARGAS").toString(), QStringLiteral("N"));

            // the producer is corrected on the server; a new try goes through
            testdb::exec(col(), "UPDATE COLETAS SET COL_PRODUTOR = 102 WHERE COL_SEQU = 2");
            e->QColetas.close();
            e->QColetas.open();
            MessageBox::clearShown();
            // A second Gravar from the same open dialog writes the load and all three collections.
            fx::clicar(dlg, "sBitBtn1");
            QCOMPARE(MessageBox::shownTexts(), QStringList{"Carga confirmada com sucesso!"});
        });
        QCOMPARE(contaErp("DESCARGAS", "DES_CODIGO"), 1);
        QCOMPARE(contaErp("COLETA", "COL_DESCARGA"), 3);
        QCOMPARE(fx::trava(col(), Carga), QStringLiteral("N"));
    }

    // The load is deleted (outside the program) while its dialog is open:
    // the confirmation says so, writes nothing in either database and
    // prints nothing.
    void cargaExcluidaDuranteODialogo_data()
    {
        QTest::addColumn<bool>("integracao");
        QTest::newRow("integration") << true;
        QTest::newRow("without integration") << false;
    }
    void cargaExcluidaDuranteODialogo()
    {
        QFETCH(bool, integracao);
        novaEstacao(integracao);
        fx::cargaCom(col(), Carga, 2);
        e->posicionar(Carga);
        abrir([&](QDialog *dlg) {
            auto d = testdb::openDatabase(m_col);
            // DELETE FROM CARGAS removes every load, and only load 57 exists here. It is committed
            // from another connection while the dialog is open.
            testdb::exec(*d, "DELETE FROM CARGAS");
            d.reset();
            fx::digitar(dlg);
            fx::clicar(dlg, "sBitBtn1");
            QVERIFY(dlg->isVisible());
            fx::clicar(dlg, "sBitBtn2");
        });
        // The missing-load message is the only one shown, and the dialog stays open after it until
        // Desistir.
        QCOMPARE(MessageBox::shownTexts(), QStringList{msg::CargaInexistente});
        QCOMPARE(contaErp("DESCARGAS", "DES_CODIGO"), 0);
        QCOMPARE(contaErp("COLETA", "COL_DESCARGA"), 0);
        QCOMPARE(fx::um(col(), "SELECT COUNT(*) FROM CARGAS").toInt(), 0);
        QVERIFY(e->impressas.isEmpty());
    }

    // While the dialog is open the lock is freed ("Liberar Carga" after a
    // reconnect) or taken by another workstation: "Gravar Carga" claims a
    // freed lock again and goes on, and refuses another holder's lock with
    // the lock message, writing nothing.
    void bloqueioConferidoAoGravar_data()
    {
        QTest::addColumn<QString>("mudanca");
        QTest::addColumn<bool>("grava");
        QTest::newRow("freed meanwhile") << "UPDATE CARGAS SET CAR_ALGUEMMECHENDO = 'N'" << true;
        QTest::newRow("taken by another workstation")
            << "UPDATE CARGAS SET CAR_ALGUEMMECHENDO = 'S', CAR_USUARIOMECHENDO = 'OUTRO', "
               "CAR_COMPUTADORMECHENDO = 'OUTRO-PC', CAR_DATAHORAMECHENDO = CURRENT_TIMESTAMP"
            << false;
    }
    void bloqueioConferidoAoGravar()
    {
        QFETCH(QString, mudanca);
        QFETCH(bool, grava);
        fx::cargaCom(col(), Carga, 2);
        e->posicionar(Carga);
        abrir([&](QDialog *dlg) {
            // The change runs on the workstation's own collections connection and is committed by
            // exec, so Gravar reads it.
            testdb::exec(col(), mudanca);
            fx::digitar(dlg);
            fx::clicar(dlg, "sBitBtn1");
            // A successful Gravar has already closed the dialog; after a refusal, Desistir closes
            // it.
            if (dlg->isVisible())
                fx::clicar(dlg, "sBitBtn2");
        });
        if (grava) {
            QCOMPARE(MessageBox::shownTexts(), QStringList{"Carga confirmada com sucesso!"});
            QCOMPARE(contaErp("DESCARGAS", "DES_CODIGO"), 1);
            QCOMPARE(fx::um(col(), "SELECT CAR_TRANSMITIDO FROM CARGAS").toString(), QStringLiteral("S"));
        } else {
            QCOMPARE(MessageBox::shown().size(), 1);
            QVERIFY(MessageBox::lastText().startsWith("Existe outro usuário acessando esta carga."));
            QVERIFY(MessageBox::lastText().contains("OUTRO-PC"));
            QCOMPARE(contaErp("DESCARGAS", "DES_CODIGO"), 0);
            QCOMPARE(contaErp("COLETA", "COL_DESCARGA"), 0);
            QCOMPARE(fx::um(col(), "SELECT CAR_TRANSMITIDO FROM CARGAS").toString(), QStringLiteral("N"));
        }
    }

    // The write reads the load's collections itself, in its own two-phase
    // transaction: the lists on screen are neither read nor moved from
    // "Confirmar Carga" to the end of the write, even when the collection
    // list shows another load (refreshed after a reconnect) or cannot be read.
    void listasDaTelaNaoSeMovem_data()
    {
        QTest::addColumn<bool>("listaQuebrada");
        QTest::newRow("collection list on another load") << false;
        QTest::newRow("collection list that cannot be read") << true;
    }
    void listasDaTelaNaoSeMovem()
    {
        QFETCH(bool, listaQuebrada);
        fx::cargaCom(col(), Carga, 2);
        // Load 58 has three collections, so a list showing it differs from load 57's two.
        fx::cargaCom(col(), Carga + 1, 3);
        e->posicionar(Carga);
        e->QColetas.close();
        if (listaQuebrada)
            e->QColetas.setSql(QStringLiteral("SELECT * FROM COLETAS_INEXISTENTE WHERE CAR_CODIGO = :CAR_CODIGO"));
        else {
            e->QColetas.setParam(QStringLiteral("CAR_CODIGO"), Carga + 1);
            e->QColetas.open();
        }
        int movimentos = 0;
        // Any open, close, row change or fetch on either on-screen query bumps the counter. The
        // connections are made after the setup, so the setup itself is not counted.
        for (db::Query *q : {&e->QCargas, &e->QColetas}) {
            connect(q, &db::Query::opened, this, [&] { ++movimentos; });
            connect(q, &db::Query::closed, this, [&] { ++movimentos; });
            connect(q, &db::Query::currentRowChanged, this, [&] { ++movimentos; });
            connect(q, &db::Query::rowsFetched, this, [&] { ++movimentos; });
        }
        abrir([&](QDialog *dlg) {
            fx::digitar(dlg);
            fx::clicar(dlg, "sBitBtn1");
        });
        // Disconnected before the locals captured by these lambdas go out of scope.
        for (db::Query *q : {&e->QCargas, &e->QColetas})
            disconnect(q, nullptr, this, nullptr);
        QCOMPARE(movimentos, 0);
        QCOMPARE(MessageBox::shownTexts(), QStringList{"Carga confirmada com sucesso!"});
        QCOMPARE(contaErp("COLETA", "COL_DESCARGA"), 2);
        auto d = testdb::openDatabase(m_erp);
        // LIST joins the producers in order. 101 and 102 are load 57's collections 1 and 2, not
        // load 58's three.
        QCOMPARE(testdb::scalar(*d, "SELECT LIST(COL_CDPRODUTOR, ',') FROM (SELECT COL_CDPRODUTOR FROM COLETA "
                                    "ORDER BY COL_CDPRODUTOR)")
                     .toString(),
                 QStringLiteral("101,102"));
        // The collection list still points at load 58 after the write.
        if (!listaQuebrada)
            QCOMPARE(e->QColetas.param(QStringLiteral("CAR_CODIGO")).toInt(), Carga + 1);
    }

    // Real ERP databases keep their texts in charset NONE: what is written
    // there is Windows-1252, one byte per character, "?" for a character
    // that has no code there, and widths count those bytes.
    void erpComCharsetNone()
    {
        const QString erpNone = m_dir.filePath("quorvel_none.fdb");
        {
            // isql is run by hand instead of createErp, because this database must use DEFAULT
            // CHARACTER SET NONE. The schema is then loaded through runIsql.
            QProcess isql;
            isql.setProcessChannelMode(QProcess::MergedChannels);
            isql.start("isql-fb", {"-q", "-b"});
            isql.write(QStringLiteral("SET BAIL ON;\nCREATE DATABASE '%1' USER '%2' PASSWORD '%3' "
                                      "DEFAULT CHARACTER SET NONE;\n")
                           .arg(erpNone, db::Database::FixedUser, db::Database::FixedPassword)
                           .toUtf8());
            isql.closeWriteChannel();
            QVERIFY(isql.waitForFinished(-1));
            QVERIFY2(isql.exitCode() == 0, isql.readAll().constData());
        }
        testdb::runIsql(erpNone, QStringLiteral("INPUT '%1/quorvel.sql';\n").arg(testdb::scriptsDir()));
        {
            auto d = testdb::openDatabase(erpNone);
            testdb::insertRow(*d, "PARAMETROS", {{"PAR_SEQ", 1}, {"PAR_FILIAL", 3}});
        }
        e.reset();
        // Both names contain a character with no Windows-1252 code, and the user name is longer
        // than the ERP's user column.
        e = std::make_unique<Estacao>(m_col, erpNone, QStringLiteral("ΩJOSÉ DA CONCEIÇÃO"), QStringLiteral("BALANÇA-Ω"));
        fx::cargaCom(col(), Carga, 1);
        e->posicionar(Carga);
        // The boxes refuse what Windows-1252 cannot hold; the user and the
        // computer names reach the ERP without a box, so they carry the "?".
        abrir([&](QDialog *dlg) {
            fx::digitar(dlg);
            // The plate and the note are set directly, without typing, and every character in them
            // has a Windows-1252 code.
            w(dlg, "EdtPlaca")->setText(QStringLiteral("ÇÃO-Š12"));
            w<QPlainTextEdit>(dlg, "EdtObservacao")->setPlainText(QStringLiteral("Leite ácido € “ok” Œ"));
            fx::clicar(dlg, "sBitBtn1");
        });
        QCOMPARE(MessageBox::shownTexts(), QStringList{"Carga confirmada com sucesso!"});
        e.reset();
        auto d = testdb::openDatabase(erpNone);
        auto bytes = [&](const char *sql) { return testdb::scalar(*d, QString::fromLatin1(sql)).toByteArray(); };
        // Casting to OCTETS returns the stored bytes untouched, so the comparison checks what was
        // written, not how it is read back.
        QCOMPARE(bytes("SELECT CAST(DIG_USUARIO AS VARCHAR(15) CHARACTER SET OCTETS) FROM DESCARGAS"),
                 QByteArray("?JOS\xC9 DA CONCEI"));
        QCOMPARE(bytes("SELECT CAST(DIG_ESTACAO AS VARCHAR(20) CHARACTER SET OCTETS) FROM DESCARGAS"),
                 QByteArray("BALAN\xC7" "A-?"));
        QCOMPARE(bytes("SELECT CAST(DES_PLACA AS VARCHAR(10) CHARACTER SET OCTETS) FROM DESCARGAS"),
                 QByteArray("\xC7\xC3O-\x8A" "12"));
        QCOMPARE(bytes("SELECT CAST(DES_OBSERVACAO AS VARCHAR(100) CHARACTER SET OCTETS) FROM DESCARGAS"),
                 QByteArray("Leite \xE1" "cido \x80 \x93ok\x94 \x8C"));
        QCOMPARE(bytes("SELECT CAST(DIG_USUARIO AS VARCHAR(15) CHARACTER SET OCTETS) FROM COLETA"),
                 QByteArray("?JOS\xC9 DA CONCEI"));
        // and the program reads them back as the operator typed them, less what
        // Windows-1252 cannot hold
        QCOMPARE(testdb::scalar(*d, "SELECT DIG_ESTACAO FROM COLETA").toString(), QStringLiteral("BALANÇA-?"));
        d.reset();
        auto c = testdb::openDatabase(m_col);
        // The collections database keeps the full Unicode name; only the ERP side is narrowed.
        QCOMPARE(testdb::scalar(*c, "SELECT CAR_USUARIOCONFIRMACAO FROM CARGAS").toString(),
                 QStringLiteral("ΩJOSÉ DA CONCEIÇÃO"));
    }

    void falhaAoPreencherLiberaTrava()
    {
        fx::cargaCom(col(), Carga, 1);
        e->posicionar(Carga);
        // Without PARAMETROS the dialog cannot fill in its branch and never opens. The table is
        // rebuilt right away, so later tests find it.
        testdb::exec(erp(), "DROP TABLE PARAMETROS");
        const int aberturas = abrir([](QDialog *) {});
        testdb::exec(erp(), "CREATE TABLE PARAMETROS (PAR_SEQ INTEGER NOT NULL PRIMARY KEY, PAR_FILIAL INTEGER)");
        testdb::insertRow(erp(), "PARAMETROS", {{"PAR_SEQ", 1}, {"PAR_FILIAL", 3}});
        QCOMPARE(aberturas, 0);
        QCOMPARE(MessageBox::shown().size(), 1);
        QVERIFY(MessageBox::lastText().contains("PARAMETROS"));
        // One message names the missing table, and the lock taken before filling in the dialog is
        // released again.
        QCOMPARE(fx::trava(col(), Carga), QStringLiteral("N"));
    }

    void valoresLongosSaoCortados()
    {
        novaEstacao(true, "USUARIO_DE_NOME_COMPRIDO", "ESTACAO-COM-NOME-MUITO-LONGO");
        fx::cargaCom(col(), Carga, 1);
        e->posicionar(Carga);
        abrir([&](QDialog *dlg) {
            fx::digitar(dlg);
            fx::clicar(dlg, "sBitBtn1");
        });
        QCOMPARE(MessageBox::shownTexts(), QStringList{"Carga confirmada com sucesso!"});
        auto d = testdb::openDatabase(m_erp);
        // The ERP columns cut the names to 15 characters for the user and 20 for the computer. The
        // collections database keeps the full user name.
        QCOMPARE(testdb::scalar(*d, "SELECT DIG_USUARIO FROM DESCARGAS").toString(), QStringLiteral("USUARIO_DE_NOME"));
        QCOMPARE(testdb::scalar(*d, "SELECT DIG_ESTACAO FROM DESCARGAS").toString(),
                 QStringLiteral("ESTACAO-COM-NOME-MUI"));
        QCOMPARE(testdb::scalar(*d, "SELECT DIG_USUARIO FROM COLETA").toString(), QStringLiteral("USUARIO_DE_NOME"));
        QCOMPARE(testdb::scalar(*d, "SELECT DIG_ESTACAO FROM COLETA").toString(), QStringLiteral("ESTACAO-COM-NOME-MUI"));
        QCOMPARE(fx::um(col(), "SELECT CAR_USUARIOCONFIRMACAO FROM CARGAS").toString(),
                 QStringLiteral("USUARIO_DE_NOME_COMPRIDO"));
    }

    // Collections that reach the server after the list was loaded are
    // counted by the check, so the export must write them too.
    void listaDeColetasRelida()
    {
        fx::carga(col(), Carga, {{"CAR_NUMEROCOLETAS", 3}});
        fx::coleta(col(), Carga, 1);
        fx::coleta(col(), Carga, 2);
        e->posicionar(Carga);
        fx::coleta(col(), Carga, 3); // arrives after the list was opened
        abrir([&](QDialog *dlg) {
            fx::digitar(dlg);
            fx::clicar(dlg, "sBitBtn1");
        });
        QCOMPARE(MessageBox::shownTexts(), QStringList{"Carga confirmada com sucesso!"});
        // All three collections reach the ERP, including the one added after posicionar.
        QCOMPARE(contaErp("COLETA", "COL_DESCARGA"), 3);
    }

    // ---- return and cancellation -----------------------------------------

    void retorno()
    {
        // unconfirmed
        fx::cargaCom(col(), Carga, 1);
        e->posicionar(Carga);
        // An unconfirmed load is refused with a message, and there is no refresh.
        e->retornar();
        QCOMPARE(MessageBox::shownTexts(), QStringList{"Carga não foi confirmada"});
        QCOMPARE(e->refreshes, 0);

        // confirmed and still in the ERP
        testdb::exec(col(), "UPDATE CARGAS SET CAR_TRANSMITIDO = 'S', CAR_FRETEIRO = 'ZE', CAR_FILIAL = 3");
        testdb::insertRow(erp(), "DESCARGAS", {{"DES_CODIGO", Carga}});
        MessageBox::clearShown();
        e->retornar();
        QCOMPARE(MessageBox::shownTexts(),
                 QStringList{"Carga está lançada no Quorvel.\rNão é possível retornar a carga para nova confirmação"});
        // While the load is still in the ERP, the refusal leaves the confirmed flag as S.
        QCOMPARE(fx::um(col(), "SELECT CAR_TRANSMITIDO FROM CARGAS").toString(), QStringLiteral("S"));

        // once deleted in the ERP, it returns silently; only the flag changes
        testdb::exec(erp(), "DELETE FROM DESCARGAS");
        MessageBox::clearShown();
        e->retornar();
        QVERIFY(MessageBox::shownTexts().isEmpty());
        QCOMPARE(fx::um(col(), "SELECT CAR_TRANSMITIDO FROM CARGAS").toString(), QStringLiteral("N"));
        QCOMPARE(fx::um(col(), "SELECT CAR_FRETEIRO FROM CARGAS").toString(), QStringLiteral("ZE"));
        // Only the successful return refreshes the list, and the other load columns, such as the
        // carrier, are kept.
        QCOMPARE(e->refreshes, 1);

        // without integration any confirmed load returns (the ERP is not attached)
        novaEstacao(false);
        testdb::exec(col(), "UPDATE CARGAS SET CAR_TRANSMITIDO = 'S'");
        e->posicionar(Carga);
        e->retornar();
        QVERIFY(MessageBox::shownTexts().isEmpty());
        QCOMPARE(fx::um(col(), "SELECT CAR_TRANSMITIDO FROM CARGAS").toString(), QStringLiteral("N"));
    }

    void cancelamento_data()
    {
        QTest::addColumn<bool>("integracao");
        QTest::addColumn<QString>("finalizado");
        QTest::addColumn<QString>("transmitido");
        QTest::addColumn<double>("total");
        QTest::addColumn<bool>("travada");
        QTest::addColumn<QString>("mensagem");
        const QString excluida = QStringLiteral("Carga 57 excluída com sucesso!");
        const QString recusa = QStringLiteral("Não é possível excluir esta carga.\rErro: ");
        const QString travada = QStringLiteral(
            "Existe outro usuário acessando esta carga.\rUsuário: MARIA\rComputador: BALANCA2\rData e hora: 25/06/2020 14:03:09");
        // With integration only a finished load with zero volume is deleted. Without integration
        // any finished, unconfirmed load is deleted, whatever its volume.
        QTest::newRow("int empty finished") << true << "S" << "N" << 0.0 << false << excluida;
        QTest::newRow("int with volume") << true << "S" << "N" << 10.0 << false
                                         << recusa + "Carga não finalizada no aplicativo de coleta.";
        QTest::newRow("no int unconfirmed with volume") << false << "S" << "N" << 10.0 << false << excluida;
        QTest::newRow("no int confirmed") << false << "S" << "S" << 10.0 << false << recusa + "Carga já foi confirmada.";
        QTest::newRow("no int open") << false << "N" << "N" << 0.0 << false
                                     << recusa + "Carga não finalizada no aplicativo de coleta.";
        // Being confirmed elsewhere: the holder is named, nothing is deleted.
        QTest::newRow("int locked elsewhere") << true << "S" << "N" << 0.0 << true << travada;
        QTest::newRow("no int locked elsewhere") << false << "S" << "N" << 10.0 << true << travada;
    }
    void cancelamento()
    {
        QFETCH(bool, integracao);
        QFETCH(QString, finalizado);
        QFETCH(QString, transmitido);
        QFETCH(double, total);
        QFETCH(bool, travada);
        QFETCH(QString, mensagem);
        novaEstacao(integracao);
        fx::cargaCom(col(), Carga, 2,
                     {{"CAR_FINALIZADO", finalizado}, {"CAR_TRANSMITIDO", transmitido}, {"CAR_TOTALCARGA", total},
                      {"CAR_ALGUEMMECHENDO", travada ? "S" : "N"}, {"CAR_USUARIOMECHENDO", "MARIA"},
                      {"CAR_COMPUTADORMECHENDO", "BALANCA2"},
                      {"CAR_DATAHORAMECHENDO", QDateTime(QDate(2020, 6, 25), QTime(14, 3, 9))}});
        fx::cargaCom(col(), Carga + 1, 1);
        e->posicionar(Carga);
        e->cancelar();
        QCOMPARE(MessageBox::shownTexts(), QStringList{mensagem});
        // Success is recognised by the message naming load 57. Its two collections go with it,
        // while load 58's single collection always stays.
        const bool excluiu = mensagem.startsWith("Carga 57");
        QCOMPARE(fx::um(col(), "SELECT COUNT(*) FROM CARGAS WHERE CAR_CODIGO = 57").toInt(), excluiu ? 0 : 1);
        QCOMPARE(fx::um(col(), "SELECT COUNT(*) FROM COLETAS WHERE CAR_CODIGO = 57").toInt(), excluiu ? 0 : 2);
        QCOMPARE(fx::um(col(), "SELECT COUNT(*) FROM COLETAS WHERE CAR_CODIGO = 58").toInt(), 1);
        QCOMPARE(e->refreshes, excluiu ? 1 : 0);
    }

    void cancelamentoNumaSoGravacao()
    {
        novaEstacao(false);
        // A trigger makes deleting the load fail. Since the collections survive as well, both
        // deletes are undone together.
        testdb::exec(col(), "CREATE EXCEPTION E_TESTE_DEL 'exclusao recusada'");
        testdb::exec(col(), "CREATE TRIGGER T_TESTE_DEL FOR CARGAS BEFORE DELETE AS BEGIN EXCEPTION E_TESTE_DEL; END");
        fx::cargaCom(col(), Carga, 2);
        e->posicionar(Carga);
        e->cancelar();
        // The trigger and the exception are dropped before the checks, so a failing check does not
        // leave them for later tests.
        testdb::exec(col(), "DROP TRIGGER T_TESTE_DEL");
        testdb::exec(col(), "DROP EXCEPTION E_TESTE_DEL");
        QVERIFY(MessageBox::lastText().contains("exclusao recusada"));
        // the collections were not deleted without their load
        QCOMPARE(fx::um(col(), "SELECT COUNT(*) FROM COLETAS WHERE CAR_CODIGO = 57").toInt(), 2);
        QCOMPARE(fx::um(col(), "SELECT COUNT(*) FROM CARGAS WHERE CAR_CODIGO = 57").toInt(), 1);
    }

    void listaVaziaNaoFazNada()
    {
        // With no current load, all three actions return quietly: no message and no refresh.
        e->QCargas.open(); // empty list
        e->confirmar();
        e->retornar();
        e->cancelar();
        QVERIFY(MessageBox::shownTexts().isEmpty());
        QCOMPARE(e->refreshes, 0);
    }

private:
    static QString valueAsTextObs(const db::Query &q)
    {
        // The note column is read as raw bytes and decoded as UTF-8.
        return QString::fromUtf8(q.field("CAR_OBSERVACAO").asBytes());
    }
};

// Runs each private slot as a test, with initTestCase once, and init and cleanup around every
// test.
QTEST_MAIN(TstConfirmacao)
#include "tst_confirmacao.moc"
