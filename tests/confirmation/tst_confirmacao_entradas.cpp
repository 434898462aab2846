// "Gravar Carga" with what office users type and paste: a refused entry names
// its box, takes the focus there and leaves both databases untouched; an
// accepted one is written as the dialog shows it.

#include "ConfFixture.h"

#include <QApplication>
#include <QClipboard>
#include <QPlainTextEdit>
#include <QTemporaryDir>

using ui::MessageBox;
using ui::Modal;

namespace {
// Code of the load that init creates again before each test and positions the station on; the lock
// checks and the queries of both tests read this load.
const int Carga = 58;

// Looks a child widget up by object name and ends the whole run with qFatal when none matches, so
// a renamed box stops the tests at once with its name in the output.
QWidget *caixa(QDialog *dlg, const QString &name)
{
    QWidget *x = dlg->findChild<QWidget *>(name);
    if (!x)
        qFatal("widget %s not found", qPrintable(name));
    return x;
}

// Puts a text in a box: "keys:" types it key by key from the box's start,
// "paste:" pastes it, "keypad:" types it with the keypad's decimal key for
// the comma, anything else is set as the box's text.
void entrar(QDialog *dlg, const QString &name, const QString &texto)
{
    QWidget *w = caixa(dlg, name);
    // Focus comes first because QTest key clicks and paste act on this box; the last box entered
    // keeps the focus until something else takes it.
    w->setFocus();
    // Plain text boxes take the whole text as it is, so a "keys:" or "paste:" prefix would be
    // stored literally there.
    if (auto *p = qobject_cast<QPlainTextEdit *>(w)) {
        p->setPlainText(texto);
        return;
    }
    // Every other box must be a QLineEdit, since e is used without a check.
    auto *e = qobject_cast<QLineEdit *>(w);
    if (texto.startsWith(QLatin1String("keys:"))) {
        e->setText(QString());
        // The box is emptied and the cursor moved to its start, so the typed keys fill it from the
        // first position: "keys:2561" in the start time ends as "25:61".
        e->home(false);
        QTest::keyClicks(e, texto.mid(5));
    } else if (texto.startsWith(QLatin1String("paste:"))) {
        // Selecting all makes the paste replace the current text instead of adding to it.
        e->selectAll();
        QApplication::clipboard()->setText(texto.mid(6));
        e->paste();
    } else if (texto.startsWith(QLatin1String("keypad:"))) {
        e->selectAll();
        // Each comma goes as Key_Period with KeypadModifier, the keypad's decimal key; other
        // characters go as plain key clicks. For example, "keypad:3,45" sends 3, the keypad
        // decimal, 4 and 5.
        for (QChar c : texto.mid(7)) {
            if (c == QLatin1Char(','))
                QTest::keyClick(e, Qt::Key_Period, Qt::KeypadModifier);
            else
                QTest::keyClick(e, c.toLatin1());
        }
    } else {
        // Setting the text directly skips key handling, so the box's own conversion of what it
        // shows is the only thing applied.
        e->setText(texto);
    }
}
} // namespace

class TstConfirmacaoEntradas : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_col, m_erp;
    std::unique_ptr<Estacao> e;

    // Only valid between init and cleanup, while e exists.
    db::Database &col() { return *e->ctx.DBColetas(); }

    QVariant erp(const QString &sql)
    {
        // Each call opens its own connection, which ends when d goes out of scope.
        auto d = testdb::openDatabase(m_erp);
        return testdb::scalar(*d, sql);
    }

    void abrir(const std::function<void(QDialog *)> &body)
    {
        // Runs for the modal dialog that confirmar opens. It activates the dialog, waits until the
        // dialog is active, runs body, and returns the dialog's result as the modal's outcome.
        Modal::setHandler([&](QDialog *dlg) {
            dlg->activateWindow();
            QApplication::setActiveWindow(dlg);
            // The check sits in a lambda that is called at once, because QVERIFY returns on
            // failure and the handler must return a value. A failure here only leaves that lambda.
            [&] { QVERIFY(QTest::qWaitForWindowActive(dlg)); }();
            body(dlg);
            return dlg->result();
        });
        e->confirmar();
        // Cleared so that no later dialog runs body after its captures have ended.
        Modal::setHandler({});
    }

private slots:
    void initTestCase()
    {
        // Brazilian Portuguese formats use a comma for decimals and a dot for groups, which rows
        // such as "1.200,555" rely on.
        QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
        MessageBox::setTestMode(true);
        // Both databases are created once for the run, and their connection strings are written
        // into m_col and m_erp.
        fx::criarBases(m_dir.path(), &m_col, &m_erp);
    }

    void init()
    {
        e = std::make_unique<Estacao>(m_col, m_erp, QStringLiteral("OPERADOR"), QStringLiteral("ESTACAO1"));
        // Both databases are emptied and the load is written again, so each data row starts from
        // the same rows.
        fx::limparBases(col(), *e->ctx.DBQuorvel());
        fx::cargaCom(col(), Carga, 2);
        e->posicionar(Carga);
        // Messages from setup are dropped, so the counts in the tests start at zero.
        MessageBox::clearShown();
    }

    void cleanup()
    {
        // Clears any handler left behind by a test that failed before abrir could reset it.
        Modal::setHandler({});
        e.reset();
    }

    void recusadas_data();
    void recusadas();
    void aceitasComoMostradas();
};

// Rows that name both quantity boxes give them the same text, so the two agree and only the value
// itself can be refused.
void TstConfirmacaoEntradas::recusadas_data()
{
    QTest::addColumn<QStringList>("caixas");   // boxes given the same text
    QTest::addColumn<QString>("texto");
    QTest::addColumn<QString>("mensagem");     // part of the message
    QTest::addColumn<QString>("foco");

    const QString ponto = QStringLiteral("use a vírgula para os decimais");
    QTest::newRow("keypad point in both quantities")
        << QStringList{"EdtQuantidadeDescarregada", "EdtConfirmaQtdeDescarregada"} << "1230.5"
        << "\"Quantidade Descarregada\" não é um número válido: " + ponto << "EdtQuantidadeDescarregada";
    QTest::newRow("fat with a point") << QStringList{"EdtGordura"} << "3.45"
                                      << "\"Gordura\" não é um número válido: " + ponto << "EdtGordura";
    QTest::newRow("inf") << QStringList{"EdtAcidez"} << "inf" << "\"Acidez\" não é um número válido." << "EdtAcidez";
    QTest::newRow("exponent") << QStringList{"EdtDensidade"} << "1e308" << "\"Densidade\" não é um número válido."
                              << "EdtDensidade";
    QTest::newRow("fat beyond 100") << QStringList{"EdtGordura"} << "345" << "\"Gordura\" está fora dos limites"
                                    << "EdtGordura";
    QTest::newRow("quantity beyond a truck") << QStringList{"EdtQuantidadeDescarregada", "EdtConfirmaQtdeDescarregada"}
                                             << "999.999.999.999" << "\"Quantidade Descarregada\" está fora dos limites"
                                             << "EdtQuantidadeDescarregada";
    QTest::newRow("impossible start time") << QStringList{"EdtHoraInicio"} << "keys:2561"
                                           << "Hora inválida em \"Hora Início\": \"25:61\"" << "EdtHoraInicio";
    QTest::newRow("partly typed end time") << QStringList{"EdtHoraFim"} << "keys:8:1"
                                           << "Hora incompleta em \"Hora Fim\": \"08:1 \"" << "EdtHoraFim";
    QTest::newRow("year 2014 not left") << QStringList{"EdtDataColeta"} << "31/12/2014"
                                        << "Data inválida. Ano deve ser maior que 2014." << "EdtDataColeta";
    QTest::newRow("emoji in the hauler") << QStringList{"EdtFreteiro"} << QStringLiteral("paste:JOÃO 🚚")
                                         << QStringLiteral("\"Freteiro\" contém o caractere \"🚚\"") << "EdtFreteiro";
    QTest::newRow("typographic minus in the crioscopy")
        << QStringList{"edtCrioscopia"} << QStringLiteral("paste:\u22120,530")
        << QStringLiteral("\"Crioscopia\" contém o caractere \"\u2212\"") << "edtCrioscopia";
    QTest::newRow("arrow in the observation") << QStringList{"EdtObservacao"} << QStringLiteral("tanque 1 → 2")
                                              << QStringLiteral("\"Observações da Carga\" contém o caractere \"→\"")
                                              << "EdtObservacao";
}

// Fills the dialog, puts the row's text in its boxes and clicks sBitBtn1. It records what is open,
// focused and locked at that moment, then leaves through sBitBtn2 so that confirmar returns.
void TstConfirmacaoEntradas::recusadas()
{
    QFETCH(QStringList, caixas);
    QFETCH(QString, texto);
    QFETCH(QString, mensagem);
    QFETCH(QString, foco);

    bool aberto = false;
    QString travada, focado;
    abrir([&](QDialog *dlg) {
        fx::digitar(dlg);
        for (const QString &c : caixas)
            entrar(dlg, c, texto);
        // Clearing here makes the count below cover only what the save click showed.
        MessageBox::clearShown();
        fx::clicar(dlg, "sBitBtn1");
        // Lets pending events run before visibility and focus are read.
        QCoreApplication::processEvents();
        aberto = dlg->isVisible();
        focado = QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
        // Read while the dialog is still open: a refused save must keep the load locked.
        travada = fx::trava(col(), Carga);
        fx::clicar(dlg, "sBitBtn2");
    });
    // Exactly one message: the refusal, with nothing else before or after it.
    QCOMPARE(MessageBox::shown().size(), 1);
    QVERIFY2(MessageBox::lastText().contains(mensagem), qPrintable(MessageBox::lastText()));
    QVERIFY(aberto);
    QCOMPARE(focado, foco);
    QCOMPARE(travada, QStringLiteral("S"));
    // Nothing was written in either database.
    QCOMPARE(fx::um(col(), "SELECT CAR_TRANSMITIDO FROM CARGAS").toString(), QStringLiteral("N"));
    QVERIFY(fx::um(col(), "SELECT CAR_DESCARGAHORAINICIO FROM CARGAS").isNull());
    QVERIFY(fx::um(col(), "SELECT CAR_TOTALDESCARREGADO FROM CARGAS").isNull());
    QCOMPARE(erp("SELECT COUNT(*) FROM DESCARGAS").toInt(), 0);
    QCOMPARE(erp("SELECT COUNT(*) FROM COLETA").toInt(), 0);
}

// Mixes typed, keypad, pasted and set entries. The dialog's display, the success message and both
// databases must agree.
void TstConfirmacaoEntradas::aceitasComoMostradas()
{
    QString horaVista, qtdeVista;
    abrir([&](QDialog *dlg) {
        fx::digitar(dlg);
        entrar(dlg, "EdtHoraInicio", "keys:7:30");
        entrar(dlg, "EdtHoraFim", "keys:9:05");
        // More decimals than shown: both boxes show, compare and write 1 200,56.
        entrar(dlg, "EdtQuantidadeDescarregada", "1.200,555");
        // The confirmation box is entered with the keypad while the other box had its text set.
        // Both must come to 1 200,56 for the save to be accepted.
        entrar(dlg, "EdtConfirmaQtdeDescarregada", "keypad:1200,56");
        entrar(dlg, "EdtGordura", "keypad:3,45");
        // A tab and a CR LF are pasted. They are stored as "JOÃO TRANSPORTES" and "ABC 1D23":
        // upper case, with one space for each break.
        entrar(dlg, "EdtFreteiro", "paste:joão\ttransportes");
        entrar(dlg, "EdtPlaca", "paste:abc\r\n1d23");
        caixa(dlg, "EdtObservacao")->setFocus();
        // displayText gives the time as the box shows it, and text gives the quantity after the
        // box's rounding to two decimals.
        horaVista = qobject_cast<QLineEdit *>(caixa(dlg, "EdtHoraInicio"))->displayText();
        qtdeVista = qobject_cast<QLineEdit *>(caixa(dlg, "EdtQuantidadeDescarregada"))->text();
        MessageBox::clearShown();
        fx::clicar(dlg, "sBitBtn1");
    });
    QCOMPARE(horaVista, QStringLiteral("07:30"));
    QCOMPARE(qtdeVista, QStringLiteral("1 200,56"));
    QCOMPARE(MessageBox::shownTexts().value(0), QStringLiteral("Carga confirmada com sucesso!"));
    QCOMPARE(fx::um(col(), "SELECT CAR_DESCARGAHORAINICIO FROM CARGAS").toString(), QStringLiteral("07:30"));
    QCOMPARE(fx::um(col(), "SELECT CAR_DESCARGAHORAFIM FROM CARGAS").toString(), QStringLiteral("09:05"));
    // QCOMPARE compares doubles fuzzily, so 1200.56 matches the stored value even if it is not
    // exact in binary.
    QCOMPARE(fx::um(col(), "SELECT CAR_TOTALDESCARREGADO FROM CARGAS").toDouble(), 1200.56);
    QCOMPARE(fx::um(col(), "SELECT CAR_GORDURA FROM CARGAS").toDouble(), 3.45);
    QCOMPARE(fx::um(col(), "SELECT CAR_FRETEIRO FROM CARGAS").toString(), QStringLiteral("JOÃO TRANSPORTES"));
    QCOMPARE(fx::um(col(), "SELECT CAR_PLACA FROM CARGAS").toString(), QStringLiteral("ABC 1D23"));
    // trimmed, so that padding in the ERP column does not count.
    QCOMPARE(erp("SELECT DES_HORAINICIO FROM DESCARGAS").toString().trimmed(), QStringLiteral("07:30"));
    QCOMPARE(erp("SELECT DES_TOTALCARGA FROM DESCARGAS").toDouble(), 1200.56);
    QCOMPARE(erp("SELECT DES_GORDURA FROM DESCARGAS").toDouble(), 3.45);
}

QTEST_MAIN(TstConfirmacaoEntradas)
#include "tst_confirmacao_entradas.moc"
