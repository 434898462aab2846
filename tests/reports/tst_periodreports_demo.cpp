/*
 * Drives the two period-report buttons of RelatoriosPage over demo collection and ERP databases
 * built in a temporary directory. initTestCase builds both databases, opens both connections and
 * activates the page once. Each data row then fills the period fields, installs a Modal handler
 * that accepts only the preview dialog, records its page count and exports a PDF, and clicks the
 * button. The PDF is turned into text with pdftotext and searched for the row's strings plus the
 * shared header, page counter and period line. The handler is cleared after every click and again
 * in cleanup, before the page and context are destroyed.
 */
#include "common/TestDb.h"
#include "data/AppContext.h"
#include "platform/bandreport/PreviewDialog.h"
#include "platform/db/Database.h"
#include "platform/ui/MaskEdit.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Modal.h"
#include "platform/ui/NumberEdit.h"
#include "reports/RelatoriosPage.h"

#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

using ui::MessageBox;

// Both period reports over the demo databases, as the demo shows them: the
// preview opens and the PDF it exports reads back.
class TstPeriodReportsDemo : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void reports_data();
    void reports();

private:
    // Holds the generated databases and every exported PDF for the whole run.
    QTemporaryDir m_dir;
    std::unique_ptr<AppContext> m_ctx;
    std::unique_ptr<RelatoriosPage> m_page;
};

void TstPeriodReportsDemo::initTestCase()
{
    // Set before any widget is built, so the page is created under the Brazilian Portuguese
    // default locale.
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    // With test mode on, message boxes are recorded instead of blocking, which lets each row
    // assert afterwards that none appeared.
    MessageBox::setTestMode(true);
    const QString coletas = testdb::createCollections(m_dir.path(), true);
    const QString erp = testdb::createErp(m_dir.path(), true);
    m_ctx = std::make_unique<AppContext>();
    // The returned database paths are handed to the context's two connections before the page is
    // built on that context.
    m_ctx->DBColetas()->setDatabaseName(coletas);
    m_ctx->DBColetas()->open();
    m_ctx->DBQuorvel()->setDatabaseName(erp);
    m_ctx->DBQuorvel()->open();
    m_page = std::make_unique<RelatoriosPage>(*m_ctx);
    // Activated once here, so every row reuses the same page state.
    m_page->pageActivated();
}

void TstPeriodReportsDemo::cleanupTestCase()
{
    ui::Modal::setHandler({});
    // The page is released before the context it was constructed from.
    m_page.reset();
    m_ctx.reset();
}

void TstPeriodReportsDemo::reports_data()
{
    // The button's object name, and the strings its exported PDF must contain besides the common
    // ones added later.
    QTest::addColumn<QString>("button");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("km percorrida") << QStringLiteral("sBitBtn7")
                                   << QStringList{QStringLiteral("Relação de Visitas"), QStringLiteral("Nro Coletas"),
                                                  QStringLiteral("ROTA 01 - LAGOA FORMOSA")};
    QTest::newRow("cargas do período") << QStringLiteral("sBitBtn8")
                                       << QStringList{QStringLiteral("Cargas por Rota no Período"), QStringLiteral("Carga: "),
                                                      QStringLiteral("Detalhe das Coletas"), QStringLiteral("Rota: 1")};
}

void TstPeriodReportsDemo::reports()
{
    QFETCH(QString, button);
    QFETCH(QStringList, expected);
    const QDate today = QDate::currentDate();
    // Both pairs of date boxes get the same 60-day range ending today, so the expected period line
    // is the same whichever button a row clicks; the route box is set to 1, which the loads row
    // expects as "Rota: 1".
    m_page->findChild<ui::DateEdit *>(QStringLiteral("sDateEdit2"))->setDate(today.addDays(-60));
    m_page->findChild<ui::DateEdit *>(QStringLiteral("sDateEdit3"))->setDate(today);
    m_page->findChild<ui::NumberEdit *>(QStringLiteral("sCalcEdit1"))->setValue(1);
    m_page->findChild<ui::DateEdit *>(QStringLiteral("sDateEdit5"))->setDate(today.addDays(-60));
    m_page->findChild<ui::DateEdit *>(QStringLiteral("sDateEdit6"))->setDate(today);

    // One PDF per row, named after the button, for example sBitBtn7.pdf.
    const QString pdf = m_dir.filePath(button + QStringLiteral(".pdf"));
    int previews = 0;
    int pages = 0;
    // The lambda captures locals by reference; qFatal aborts the whole run if any dialog other
    // than the preview opens, and returning 0 closes the preview with that result.
    ui::Modal::setHandler([&](QDialog *dialog) {
        auto *preview = qobject_cast<bandreport::PreviewDialog *>(dialog);
        if (!preview)
            qFatal("a dialog other than the preview opened");
        ++previews;
        pages = preview->pageCount();
        if (!preview->exportPdf(pdf))
            qFatal("PDF export failed");
        return 0;
    });
    MessageBox::clearShown();
    m_page->findChild<QPushButton *>(button)->click();
    // Removed right after the click so the handler cannot fire once the locals it refers to are
    // gone.
    ui::Modal::setHandler({});
    QCOMPARE(MessageBox::shownTexts(), QStringList());
    // Exactly one preview must open per click.
    QCOMPARE(previews, 1);
    QVERIFY(pages >= 1);

    QProcess p;
    // -layout keeps the page's line layout and "-" sends the text to standard output; pdftotext
    // has to be on the PATH.
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    QVERIFY(p.waitForFinished(-1));
    QCOMPARE(p.exitCode(), 0);
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    // With 3 preview pages, for example, the counter expected is "Página 1 de 3".
    expected << QStringLiteral("Laticínios Serra da Canastra Ltda") << QStringLiteral("Página 1 de %1").arg(pages)
             << QStringLiteral("Período: %1 até %2").arg(today.addDays(-60).toString(QStringLiteral("dd/MM/yyyy")),
                                                        today.toString(QStringLiteral("dd/MM/yyyy")));
    for (const QString &e : std::as_const(expected))
        QVERIFY2(text.contains(e), qPrintable(e + QStringLiteral(" not in:\n") + text));
    // pdftotext ends each page with a form feed, so the count must equal the preview's page count.
    QCOMPARE(text.count(QLatin1Char('\f')), pages);
}

QTEST_MAIN(TstPeriodReportsDemo)
#include "tst_periodreports_demo.moc"
