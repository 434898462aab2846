// Printing through a real CUPS scheduler: a private cupsd on loopback with
// raw queues that write to files. Skipped where cupsd is not installed.
#include "platform/textprint/EpsonDriver.h"
#include "platform/textprint/PrintDialog.h"
#include "platform/textprint/TextPrinter.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Modal.h"
#include "TestCups.h"

#include <QComboBox>
#include <QCheckBox>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QtTest>

using namespace textprint;

// When the private scheduler cannot start, initTestCase skips the whole class.
class TstTextCups : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void epsonQueueReceivesTheRawBytes();
    void graphicQueueReceivesAPrintedPage();

private:
    void printThroughDialog(const QString &queue, TextPrinter &p);

    testcups::Scheduler m_cups;
};

void TstTextCups::initTestCase()
{
    // Message boxes are recorded in shown() rather than displayed, so an error box neither blocks
    // the run nor goes unseen.
    ui::MessageBox::setTestMode(true);
    // An empty string means the scheduler started; any other text is the reason to skip.
    const QString reason = m_cups.start();
    if (!reason.isEmpty())
        QSKIP(qPrintable(reason));
    // Later print calls go to the private scheduler rather than the system one.
    testcups::useServer(m_cups.server());
}

// Clears the dialog handler after each test so that no later dialog runs one set by a finished
// test.
void TstTextCups::cleanup() { ui::Modal::setHandler({}); }

void TstTextCups::printThroughDialog(const QString &queue, TextPrinter &p)
{
    QStringList offered;
    // Stands in for the user. It records the offered queues, picks the wanted one, unticks
    // preview, clicks OK and hands the dialog's result back.
    ui::Modal::setHandler([&](QDialog *d) {
        auto *printers = d->findChild<QComboBox *>("CmbImpressora");
        for (int i = 0; i < printers->count(); ++i)
            offered << printers->itemText(i);
        printers->setCurrentIndex(printers->findText(queue));
        d->findChild<QCheckBox *>("ChkVisualizar")->setChecked(false);
        d->findChild<QPushButton *>("BtnOk")->click();
        return d->result();
    });
    p.open();
    // setup() shows the print dialog; true means the dialog was accepted.
    QVERIFY(p.setup());
    QVERIFY2(offered.contains(queue), qPrintable(offered.join(", ")));
    QCOMPARE(p.options().printerName, queue);
}

void TstTextCups::epsonQueueReceivesTheRawBytes()
{
    const QString out = m_cups.outputDir() + "/epson.prn";
    // The raw queue writes each job byte for byte into out.
    QVERIFY(m_cups.addRawQueue("EPSON_LX-300_Expedicao", out));

    TextPrinter p;
    p.setTitle("Carga nº 21");
    p.setCopies(2);
    printThroughDialog("EPSON_LX-300_Expedicao", p);
    p.imp(1, 50, "Resumo do Carregamento de Leite nº 21");
    p.imp(5, 1, "Rota: 3 - SÃO JOSÉ");
    p.newPage();
    p.imp(65, 132, "Página 2 de 2");
    QVERIFY2(p.close(), qPrintable(p.errorString()));
    // No message box means no error was reported while printing.
    QVERIFY(ui::MessageBox::shown().isEmpty());

    const QByteArray got = testcups::waitForFile(out);
    // Two collated copies of two pages give page indices 0, 1, 0, 1.
    QCOMPARE(got, epson::render(p.document(), {0, 1, 0, 1})); // 2 copies, collated
    // The accented route name reaches the queue transliterated to ASCII.
    QVERIFY(got.contains("Rota: 3 - SAO JOSE"));
}

void TstTextCups::graphicQueueReceivesAPrintedPage()
{
    const QString out = m_cups.outputDir() + "/laser.pdf";
    QVERIFY(m_cups.addRawQueue("HP_LaserJet_Escritorio", out));

    TextPrinter p;
    p.setTitle("Carga nº 22");
    printThroughDialog("HP_LaserJet_Escritorio", p);
    p.imp(1, 50, "Resumo do Carregamento de Leite nº 22");
    QVERIFY2(p.close(), qPrintable(p.errorString()));

    const QByteArray got = testcups::waitForFile(out);
    // Qt hands CUPS a PDF; the raw queue keeps it as it came.
    QVERIFY2(got.startsWith("%PDF"), got.left(40).constData());
    // pdftotext is optional; without it only the PDF header is checked.
    if (QStandardPaths::findExecutable("pdftotext").isEmpty())
        return;
    QProcess t;
    t.start("pdftotext", {out, "-"});
    QVERIFY(t.waitForFinished(60000));
    QVERIFY(QString::fromUtf8(t.readAllStandardOutput()).contains("Resumo do Carregamento de Leite nº 22"));
}

QTEST_MAIN(TstTextCups)
#include "tst_textcups.moc"
