// The printing component as a report uses it: open, print dialog, text,
// pages, close to preview or driver; the dialog's answer applied.
#include "platform/textprint/EpsonDriver.h"
#include "platform/textprint/PrintDialog.h"
#include "platform/textprint/TextPreview.h"
#include "platform/textprint/TextPrinter.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Modal.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>

using namespace textprint;

// Test fixture for TextPrinter. Most slots install a Modal handler that answers PrintDialog by
// clicking its named controls, and TextPreview windows arrive through the same handler. m_dialogs
// counts the dialogs a handler dealt with.
class TstTextPrinter : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void cancelAbandonsTheJob();
    void dialogDefaults();
    void dialogAnswerDrivesThePrintedPages();
    void dialogRefusesWhatCannotPrint();
    void buildOnlyGivesPagesWithoutWindows();
    void closeShowsThePreviewWithTheJob();
    void closeWithoutPreviewReportsAFailedPrint();
    void reopenStartsAnEmptyJob();

private:
    // Looks up a dialog control by object name and logs that name when it is absent, so a renamed
    // control shows in the test log.
    template <typename T>
    static T *child(QDialog *d, const char *name)
    {
        T *w = d->findChild<T *>(QLatin1String(name));
        if (!w)
            qWarning("missing control %s", name);
        return w;
    }
    int m_dialogs = 0;
};

void TstTextPrinter::init()
{
    ui::MessageBox::setTestMode(true);
    ui::MessageBox::clearShown();
    // Reset for each test because the handlers increment it.
    m_dialogs = 0;
}

void TstTextPrinter::cleanup()
{
    // Removes the slot's handler so its answers never reach the dialogs of the next test.
    ui::Modal::setHandler({});
}

void TstTextPrinter::cancelAbandonsTheJob()
{
    bool previewShown = false;
    // Lets a preview through untouched but cancels any other dialog with its BtnCancelar button,
    // returning the result that click set.
    ui::Modal::setHandler([&](QDialog *d) {
        if (qobject_cast<TextPreview *>(d)) {
            previewShown = true;
            return int(QDialog::Accepted);
        }
        ++m_dialogs;
        child<QPushButton>(d, "BtnCancelar")->click();
        return d->result();
    });

    TextPrinter p;
    p.setTitle("Carga nº 7");
    p.open();
    QVERIFY(p.isOpen());
    // Cancelling the print dialog makes setup() fail and closes the job. The later imp() and
    // newPage() calls change nothing, and close() fails without a preview or any message, leaving
    // one blank page.
    QVERIFY(!p.setup());
    QCOMPARE(m_dialogs, 1);
    QVERIFY(!p.isOpen());
    p.imp(1, 1, "ignored");
    p.newPage();
    QVERIFY(!p.close());
    QVERIFY(!previewShown);
    QCOMPARE(p.pageCount(), 1);
    QCOMPARE(p.pages().at(0).at(0), QString());
    QVERIFY(ui::MessageBox::shown().isEmpty());
}

void TstTextPrinter::dialogDefaults()
{
    PrintOptions seen;
    ui::Modal::setHandler([&](QDialog *d) {
        ++m_dialogs;
        auto *dialog = qobject_cast<PrintDialog *>(d);
        Q_ASSERT(dialog);
        seen = dialog->options();
        // every control a user needs is there
        for (const char *name : {"CmbImpressora", "CmbModelo", "ChkVisualizar", "SpnCopias", "RbTodas",
                                 "RbIntervalo", "SpnDe", "SpnAte", "CmbPaginas", "ChkAgrupar", "ChkInverter",
                                 "ChkArquivo", "EdtArquivo", "BtnOk", "BtnCancelar"})
            if (!d->findChild<QWidget *>(QLatin1String(name)))
                qWarning("missing %s", name);
        child<QPushButton>(d, "BtnOk")->click();
        return d->result();
    });
    TextPrinter p;
    // Copies set before open() are the ones offered in the dialog. fromPage and toPage at 0 mean
    // all pages.
    p.setCopies(3);
    p.open();
    QVERIFY(p.setup());
    QCOMPARE(m_dialogs, 1);
    QVERIFY(seen.preview);         // preview on by default
    QCOMPARE(seen.copies, 3);      // the copies offered
    QCOMPARE(seen.fromPage, 0);    // all pages
    QCOMPARE(seen.toPage, 0);
    QCOMPARE(seen.pageSet, PrintOptions::PageSet::All);
    QVERIFY(seen.collate);
    QVERIFY(!seen.reverse);
    QVERIFY(seen.outputFile.isEmpty());
    QCOMPARE(p.options().copies, 3);
    QVERIFY(p.options().preview);
}

void TstTextPrinter::dialogAnswerDrivesThePrintedPages()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("out.prn");
    ui::Modal::setHandler([&](QDialog *d) {
        ++m_dialogs;
        child<QCheckBox>(d, "ChkVisualizar")->setChecked(false);
        auto *kind = child<QComboBox>(d, "CmbModelo");
        // Combo entries are chosen by the enum value stored as item data, not by their position.
        kind->setCurrentIndex(kind->findData(int(PrintOptions::Kind::Epson)));
        child<QSpinBox>(d, "SpnCopias")->setValue(2);
        child<QCheckBox>(d, "ChkAgrupar")->setChecked(false);
        child<QRadioButton>(d, "RbIntervalo")->setChecked(true);
        child<QSpinBox>(d, "SpnDe")->setValue(2);
        child<QSpinBox>(d, "SpnAte")->setValue(4);
        auto *set = child<QComboBox>(d, "CmbPaginas");
        set->setCurrentIndex(set->findData(int(PrintOptions::PageSet::Even)));
        child<QCheckBox>(d, "ChkInverter")->setChecked(true);
        child<QCheckBox>(d, "ChkArquivo")->setChecked(true);
        child<QLineEdit>(d, "EdtArquivo")->setText(path);
        child<QPushButton>(d, "BtnOk")->click();
        return d->result();
    });

    TextPrinter p;
    p.setCopies(1);
    p.setTitle("Carga nº 9");
    p.open();
    QVERIFY(p.setup());
    for (int page = 1; page <= 5; ++page) {
        if (page > 1)
            p.newPage();
        QCOMPARE(p.currentPage(), page);
        p.imp(1, 10, QString("Página %1").arg(page));
    }
    QVERIFY2(p.close(), qPrintable(p.errorString()));
    QCOMPARE(m_dialogs, 1); // no preview

    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // pages 2..4, even ones, reversed, 2 copies not collated: 4 4 2 2
    QList<int> order;
    // Scans for the unaccented "Pagina " that the printer bytes are expected to contain. The page
    // digit is the byte 7 past each hit, and resuming one byte later finds every occurrence in
    // order.
    for (int from = 0;;) {
        const int at = bytes.indexOf("Pagina ", from);
        if (at < 0)
            break;
        order.append(bytes.at(at + 7) - '0');
        from = at + 1;
    }
    QCOMPARE(order, (QList<int>{4, 4, 2, 2}));
    // The whole file must equal the rendering of those pages as 0-based indices, so 4 4 2 2
    // becomes 3 3 1 1.
    QCOMPARE(bytes, epson::render(p.document(), {3, 3, 1, 1}));
    QVERIFY(ui::MessageBox::shown().isEmpty());
}

void TstTextPrinter::dialogRefusesWhatCannotPrint()
{
    QStringList warnings;
    bool stillOpenAfterBadRange = false;
    ui::Modal::setHandler([&](QDialog *d) {
        auto *dialog = qobject_cast<PrintDialog *>(d);
        // Each of the two refusals below adds one warning. The range 3 to 2 also leaves the dialog
        // unaccepted.
        dialog->setPrinterNames({}); // a workstation without printers
        // preview off with nowhere to print
        child<QCheckBox>(d, "ChkVisualizar")->setChecked(false);
        child<QPushButton>(d, "BtnOk")->click();
        warnings += ui::MessageBox::shownTexts();
        ui::MessageBox::clearShown();
        // a range that ends before it starts
        child<QCheckBox>(d, "ChkVisualizar")->setChecked(true);
        child<QRadioButton>(d, "RbIntervalo")->setChecked(true);
        child<QSpinBox>(d, "SpnDe")->setValue(3);
        child<QSpinBox>(d, "SpnAte")->setValue(2);
        child<QPushButton>(d, "BtnOk")->click();
        stillOpenAfterBadRange = d->result() != QDialog::Accepted;
        warnings += ui::MessageBox::shownTexts();
        // fixed: preview on works without any printer
        child<QSpinBox>(d, "SpnAte")->setValue(3);
        child<QPushButton>(d, "BtnOk")->click();
        return d->result();
    });
    TextPrinter p;
    p.open();
    // With preview on, the dialog is accepted even though no printer is named; the final range is
    // 3 to 3.
    QVERIFY(p.setup());
    QVERIFY(stillOpenAfterBadRange);
    QCOMPARE(warnings.size(), 2);
    QVERIFY(p.options().preview);
    QVERIFY(p.options().printerName.isEmpty());
    QCOMPARE(p.options().fromPage, 3);
    QCOMPARE(p.options().toPage, 3);
}

void TstTextPrinter::buildOnlyGivesPagesWithoutWindows()
{
    // Counts any dialog at all; build-only mode must open none, not even in setup().
    ui::Modal::setHandler([this](QDialog *) {
        ++m_dialogs;
        return int(QDialog::Rejected);
    });
    TextPrinter p;
    p.setBuildOnly(true);
    p.setCopies(2);
    p.setTitle("Carga nº 1");
    p.open();
    QVERIFY(p.setup());
    p.imp(1, 50, "Resumo do Carregamento de Leite nº 1");
    p.imp(64, 1, QString(149, '-'));
    p.newPage();
    p.imp(66, 148, "fim da página"); // clipped at column 150
    QVERIFY(p.close());
    QCOMPARE(m_dialogs, 0);

    const QList<QStringList> pages = p.pages();
    QCOMPARE(pages.size(), 2);
    QCOMPARE(pages[0].size(), TextPrinter::Lines);
    QCOMPARE(pages[0][0], QString(49, ' ') + "Resumo do Carregamento de Leite nº 1");
    QCOMPARE(pages[0][63], QString(149, '-'));
    // Columns 148 to 150 hold only "fim"; the rest of the text past column 150 is dropped.
    QCOMPARE(pages[1][65], QString(147, ' ') + "fim");
    // pages() returns lines without trailing spaces, as the exact comparisons above show, while
    // pages(false) keeps every line padded to Columns.
    QCOMPARE(p.pages(false)[1][0].size(), TextPrinter::Columns);
}

void TstTextPrinter::closeShowsThePreviewWithTheJob()
{
    // Through the modal runner: the window the user gets.
    QString shownName, caption;
    QStringList firstLines;
    int pages = 0, current = 0;
    ui::Modal::setHandler([&](QDialog *d) {
        if (qobject_cast<PrintDialog *>(d)) {
            child<QPushButton>(d, "BtnOk")->click();
            return d->result();
        }
        shownName = d->objectName();
        if (auto *preview = qobject_cast<TextPreview *>(d)) {
            // Records what the preview holds while it is open: the first line of each page, the
            // page count, the page shown and the window title.
            firstLines << preview->document().pageLines(0).at(0) << preview->document().pageLines(1).at(0);
            pages = preview->pageCount();
            current = preview->currentPage();
            caption = preview->windowTitle();
        }
        return int(QDialog::Accepted);
    });
    TextPrinter p;
    p.setTitle("Carga nº 5");
    p.open();
    QVERIFY(p.setup());
    p.imp(1, 1, "um");
    p.newPage();
    p.imp(1, 1, "dois");
    // close() shows the preview through the Modal handler with the whole job, starting on page 1.
    QVERIFY(p.close());
    QCOMPARE(shownName, QString("TextPreview"));
    QCOMPARE(firstLines, (QStringList{"um", "dois"}));
    QCOMPARE(pages, 2);
    QCOMPARE(current, 1);
    QVERIFY(caption.contains("Carga nº 5"));
}

void TstTextPrinter::closeWithoutPreviewReportsAFailedPrint()
{
    TextPrinter p;
    PrintOptions o;
    o.preview = false;
    // A queue name that no printer has. With preview off and setup() never called, close() must
    // fail with a non-empty errorString(), shown once as an Error box with the same text.
    o.printerName = "EPSON LX-300 fila inexistente 91c2";
    p.setOptions(o);
    p.setBuildOnly(false);
    p.open();
    p.imp(1, 1, "x");
    QVERIFY(!p.close());
    QVERIFY(!p.errorString().isEmpty());
    QCOMPARE(ui::MessageBox::shown().size(), 1);
    QCOMPARE(ui::MessageBox::shown().at(0).kind, ui::MessageBox::Error);
    QCOMPARE(ui::MessageBox::lastText(), p.errorString());
}

void TstTextPrinter::reopenStartsAnEmptyJob()
{
    TextPrinter p;
    p.setBuildOnly(true);
    p.open();
    p.imp(2, 2, "velho");
    p.newPage();
    QVERIFY(p.close());
    QCOMPARE(p.pageCount(), 2);
    // open() discards the closed job's pages and starts over with one empty page 1.
    p.open();
    QCOMPARE(p.pageCount(), 1);
    QCOMPARE(p.currentPage(), 1);
    QCOMPARE(p.pages().at(0).at(1), QString());
}

QTEST_MAIN(TstTextPrinter)
#include "tst_textprinter.moc"
