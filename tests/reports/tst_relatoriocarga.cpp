// Printing the load summary: the copies setting, the print dialog, the
// preview, the refusals, and the report's own transactions on every path.

#include "ResumoFixture.h"

#include "platform/textprint/TextPreview.h"
#include "platform/textprint/TextPrinter.h"
#include "platform/ui/Guard.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Modal.h"
#include "reports/RelatorioCarga.h"
#include "reports/ResumoCarga.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QSpinBox>

using namespace resumofx;

namespace {

// Transactions of the connection other than the one asking (a fresh
// transaction each time: the monitoring tables keep one view per transaction).
int transacoesAbertas(db::Database &d)
{
    // Only transactions other than this helper's own are counted, so opening it here never
    // inflates the result; each call sees the connection as it is at that moment.
    db::Transaction t(&d);
    db::Query q(&d, &t);
    q.setSql(QStringLiteral("SELECT COUNT(*) FROM MON$TRANSACTIONS WHERE MON$ATTACHMENT_ID = CURRENT_CONNECTION"
                            " AND MON$TRANSACTION_ID <> CURRENT_TRANSACTION"));
    q.open();
    const int n = q.field(0).asInteger();
    // Closing the query and committing before returning leaves nothing open behind the helper, so
    // two calls around a run compare like with like.
    q.close();
    t.commit();
    return n;
}

} // namespace

// Runs RelatorioCarga end to end with the modal handler playing the user: the text preview is
// captured instead of shown, and any other dialog is counted, inspected and then accepted or
// rejected as m_aceitar says.
class TstRelatorioCarga : public QObject {
    Q_OBJECT

    std::unique_ptr<Bases> b;
    // Last load code handed out; cargaComColetas pre-increments it, so the first load is 501 and
    // every test gets a load of its own even though Bases lives for the whole case.
    int m_ultima = 500;

    // What the print run showed.
    int m_dialogos = 0;
    // Value of the SpnCopias spin box when the dialog opened; it stays 0 if the dialog has no such
    // child.
    int m_copiasOferecidas = 0;
    // -1 until a dialog opens; caminhos compares it with the count taken before the run.
    int m_transacoesNoDialogo = -1;
    // The handler's answer to the print dialog; init resets it to a rejection.
    bool m_aceitar = false;
    int m_previews = 0;
    QList<QStringList> m_paginas;
    QString m_titulo;
    int m_copiasImpressas = 0;

    // The configuration file the copies setting lives in.
    QString ini() const { return b->ctx.configPath(); }
    void escreveIni(const QString &conteudo)
    {
        // Removing first makes a null argument mean no file at all rather than an empty one.
        QFile::remove(ini());
        if (conteudo.isNull())
            return;
        QFile f(ini());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(conteudo.toUtf8());
    }
    // Reads back through the application's own config reader, so the check sees what the report
    // itself would read.
    QString numeroNoIni() const { return b->ctx.config().readString(QStringLiteral("Copias"), QStringLiteral("Numero")); }

    // One collected visit (sequence 1) and one visit without collection (sequence 2), so the
    // summary has rows in both of its sections.
    int cargaComColetas()
    {
        const int carga = ++m_ultima;
        b->carga(carga);
        b->coletada(carga, 1);
        b->naoColetada(carga, 2);
        return carga;
    }

private slots:
    void initTestCase()
    {
        ui::MessageBox::setTestMode(true);
        b = std::make_unique<Bases>();
        ui::Modal::setHandler([this](QDialog *d) {
            // The preview is a dialog too, so it is recognised first; otherwise it would be
            // counted as the print dialog.
            if (auto *p = qobject_cast<textprint::TextPreview *>(d)) {
                ++m_previews;
                m_paginas = p->document().pages();
                m_titulo = p->title();
                m_copiasImpressas = p->options().copies;
                return int(QDialog::Accepted);
            }
            ++m_dialogos;
            if (auto *spin = d->findChild<QSpinBox *>(QStringLiteral("SpnCopias")))
                m_copiasOferecidas = spin->value();
            // Taken while the dialog is up, that is, in the middle of the run, to show whether the
            // report holds a transaction of its own at that point.
            m_transacoesNoDialogo = transacoesAbertas(b->c());
            return m_aceitar ? int(QDialog::Accepted) : int(QDialog::Rejected);
        });
    }

    void cleanupTestCase()
    {
        // Clearing the handler keeps later modal calls from reaching this object.
        ui::Modal::setHandler({});
    }

    void init()
    {
        ui::MessageBox::clearShown();
        m_dialogos = m_previews = 0;
        m_copiasOferecidas = m_copiasImpressas = 0;
        m_transacoesNoDialogo = -1;
        m_aceitar = false;
        m_paginas.clear();
        m_titulo.clear();
        b->ctx.TR()->start(); // the lookups' transaction counts the same before and after
    }

    // Section "Copias", key "Numero": what the dialog offers and what the
    // file holds afterwards.
    void copias_data()
    {
        QTest::addColumn<QString>("conteudo"); // null: no file
        QTest::addColumn<int>("oferecidas");
        QTest::addColumn<QString>("depois");
        // With no file, no key or an empty value the dialog offers 1, and afterwards the file
        // holds "1".
        QTest::newRow("sem arquivo") << QString() << 1 << "1";
        QTest::newRow("sem a chave") << "[Telas]\nCargas=Y\n" << 1 << "1";
        QTest::newRow("valor vazio") << "[Copias]\nNumero=\n" << 1 << "1";
        QTest::newRow("três cópias") << "[Copias]\nNumero=3\n" << 3 << "3";
        // Section and key are matched without regard to case.
        QTest::newRow("seção e chave em minúsculas") << "[copias]\nnumero=2\n" << 2 << "2";
    }

    void copias()
    {
        QFETCH(QString, conteudo);
        QFETCH(int, oferecidas);
        QFETCH(QString, depois);
        escreveIni(conteudo);
        const int carga = cargaComColetas();
        // The report runs entirely inside the constructor of this temporary.
        RelatorioCarga(b->ctx, carga);
        QCOMPARE(m_dialogos, 1);
        QCOMPARE(m_copiasOferecidas, oferecidas);
        QCOMPARE(m_previews, 0); // cancelled
        QVERIFY2(ui::MessageBox::shown().isEmpty(), qPrintable(ui::MessageBox::lastText()));
        QCOMPARE(numeroNoIni(), depois);
        // Writing the copies value keeps the other sections of the file.
        if (conteudo.contains(QLatin1String("Telas")))
            QCOMPARE(b->ctx.config().readString(QStringLiteral("Telas"), QStringLiteral("Cargas")), QStringLiteral("Y"));
    }

    // A value that is not a whole number: a message naming the file, the
    // section and the key; no dialog, nothing printed, the file as it was.
    void copiasInvalidas_data()
    {
        QTest::addColumn<QString>("valor");
        QTest::newRow("letras") << "abc";
        // Neither a decimal comma nor a decimal point is accepted, and neither is a number
        // followed by text.
        QTest::newRow("decimal com vírgula") << "2,5";
        QTest::newRow("decimal com ponto") << "1.0";
        QTest::newRow("número seguido de texto") << "3x";
    }

    void copiasInvalidas()
    {
        QFETCH(QString, valor);
        escreveIni(QStringLiteral("[Copias]\nNumero=%1\n").arg(valor));
        const int carga = cargaComColetas();
        // guard reports success here: the refusal arrives as a message box, not as a failure that
        // escapes the run.
        QVERIFY(ui::guard(nullptr, [&] { RelatorioCarga(b->ctx, carga); }));
        QCOMPARE(m_dialogos, 0);
        QCOMPARE(m_previews, 0);
        QCOMPARE(ui::MessageBox::shown().size(), 1);
        const ui::MessageBox::Shown m = ui::MessageBox::shown().first();
        QCOMPARE(m.kind, ui::MessageBox::Error);
        // The path appears in the platform's native form.
        QVERIFY2(m.text.contains(QDir::toNativeSeparators(ini())), qPrintable(m.text));
        QVERIFY2(m.text.contains(QLatin1String("\"Copias\"")) && m.text.contains(QLatin1String("\"Numero\""))
                     && m.text.contains(valor),
                 qPrintable(m.text));
        // The invalid value is still there, so the file was not rewritten.
        QCOMPARE(numeroNoIni(), valor);
    }

    // Confirmed dialog, preview on: the preview shows the summary's pages,
    // titled after the load, with the copies of the file.
    void visualizacao()
    {
        escreveIni(QStringLiteral("[Copias]\nNumero=3\n"));
        const int carga = cargaComColetas();
        m_aceitar = true;
        RelatorioCarga(b->ctx, carga);
        QCOMPARE(m_dialogos, 1);
        QCOMPARE(m_previews, 1);
        QCOMPARE(m_titulo, QStringLiteral("Carga nº %1").arg(carga));
        QCOMPARE(m_copiasImpressas, 3);
        // The preview shows exactly the pages that ResumoCarga::build produces for the load.
        QCOMPARE(m_paginas, ResumoCarga::build(b->ctx, carga));
        QCOMPARE(m_paginas.size(), 1);
        // Index 64 is the page's 65th line, the footer, which starts with today's date in
        // dd/MM/yyyy and the user MARIA.
        const QString rodape = m_paginas.at(0).at(64);
        QVERIFY2(rodape.startsWith(QStringLiteral("Impresso em %1 por MARIA")
                                       .arg(QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")))),
                 qPrintable(rodape));
        QVERIFY(m_paginas.at(0).at(12).startsWith(QStringLiteral("|1001 - PRODUTOR 1001")));
    }

    // Every way out of a run releases the report's own transactions; a job
    // that a database error interrupts is neither previewed nor printed.
    void caminhos_data()
    {
        QTest::addColumn<bool>("existe");
        QTest::addColumn<QString>("numero");
        QTest::addColumn<bool>("linhaInvalida"); // COL_COLETOU that the statements cannot compare
        QTest::addColumn<bool>("aceitar");
        QTest::addColumn<int>("dialogos");
        QTest::addColumn<int>("previews");
        QTest::addColumn<QString>("mensagem");
        QTest::newRow("visualizada") << true << "1" << false << true << 1 << 1 << QString();
        QTest::newRow("diálogo cancelado") << true << "1" << false << false << 1 << 0 << QString();
        // The missing load is refused before any dialog and reported as a plain message.
        QTest::newRow("carga inexistente") << false << "1" << false << true << 0 << 0 << "Carga não encontrada.";
        QTest::newRow("cópias inválidas") << true << "x" << false << true << 0 << 0 << "Numero";
        // The error comes after the dialog was accepted, so there is one dialog and no preview.
        QTest::newRow("erro de banco durante a montagem") << true << "1" << true << true << 1 << 0 << "conversion error";
    }

    void caminhos()
    {
        QFETCH(bool, existe);
        QFETCH(QString, numero);
        QFETCH(bool, linhaInvalida);
        QFETCH(bool, aceitar);
        QFETCH(int, dialogos);
        QFETCH(int, previews);
        QFETCH(QString, mensagem);
        escreveIni(QStringLiteral("[Copias]\nNumero=%1\n").arg(numero));
        // No load has this code: m_ultima starts at 500 and grows by one per load.
        int carga = 99999;
        if (existe) {
            carga = cargaComColetas();
            if (linhaInvalida)
                b->coletada(carga, 3, {{QStringLiteral("COL_COLETOU"), QStringLiteral("X")}});
        }
        m_aceitar = aceitar;
        // The baseline is taken after the setup writes and before the run.
        const int antes = transacoesAbertas(b->c());

        const bool ok = ui::guard(nullptr, [&] { RelatorioCarga(b->ctx, carga); });

        // Only the database error makes guard fail; the other refusals come back as messages.
        QCOMPARE(ok, !linhaInvalida);
        QCOMPARE(m_dialogos, dialogos);
        QCOMPARE(m_previews, previews);
        if (dialogos > 0)
            QVERIFY2(m_transacoesNoDialogo > antes, "the report reads through a transaction of its own");
        if (mensagem.isEmpty()) {
            QVERIFY2(ui::MessageBox::shown().isEmpty(), qPrintable(ui::MessageBox::lastText()));
        } else {
            QCOMPARE(ui::MessageBox::shown().size(), 1);
            // The match ignores case and needs only part of the text, so "Numero" finds the copies
            // message and "conversion error" finds the database error.
            QVERIFY2(ui::MessageBox::lastText().contains(mensagem, Qt::CaseInsensitive),
                     qPrintable(ui::MessageBox::lastText()));
        }
        // On every path the count returns to the baseline: the run leaves none of its transactions
        // open.
        QCOMPARE(transacoesAbertas(b->c()), antes);
    }

    // A missing load touches no file.
    void cargaInexistenteNaoCriaOArquivo()
    {
        escreveIni(QString());
        RelatorioCarga(b->ctx, 99998);
        QCOMPARE(ui::MessageBox::shownTexts(), QStringList{QStringLiteral("Carga não encontrada.")});
        QCOMPARE(ui::MessageBox::shown().first().kind, ui::MessageBox::Information);
        // The missing-load path stops before the copies setting is read, so no file is created;
        // the "sem arquivo" row of copias shows that a run reaching the dialog does write one.
        QVERIFY(!QFile::exists(ini()));
        QCOMPARE(m_dialogos, 0);
    }
};

QTEST_MAIN(TstRelatorioCarga)
#include "tst_relatoriocarga.moc"
