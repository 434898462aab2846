/*
 * A modal form that edits a PrintOptions value. The constructor builds and arranges the widgets,
 * connects the controls that affect which others are usable to updateEnabled, fills the printer
 * list from the system and loads default options. setOptions copies a PrintOptions into the
 * widgets, and options reads them back. accept closes the dialog only when the page range, file
 * name and destination make sense.
 */
#include "PrintDialog.h"

#include "platform/ui/FileDialog.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Modal.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace textprint {

namespace {
// Sets the object name and returns the same pointer, so a widget can be created, named and stored
// in one expression.
template <typename W>
W *named(W *widget, const char *name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}
} // namespace

PrintDialog::PrintDialog(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("TextPrintDialog"));
    setWindowTitle(QStringLiteral("Imprimir"));
    createControls();
    layOutControls();

    // Only controls that change which others are enabled are connected; the rest are read when
    // options() is called.
    connect(m_all, &QRadioButton::toggled, this, &PrintDialog::updateEnabled);
    connect(m_range, &QRadioButton::toggled, this, &PrintDialog::updateEnabled);
    connect(m_toFile, &QCheckBox::toggled, this, &PrintDialog::updateEnabled);
    connect(m_copies, &QSpinBox::valueChanged, this, &PrintDialog::updateEnabled);
    connect(m_browse, &QPushButton::clicked, this, &PrintDialog::chooseFile);

    // The list is filled before setOptions, which can only select a printer name already present
    // in it.
    setPrinterNames(QPrinterInfo::availablePrinterNames(), QPrinterInfo::defaultPrinterName());
    setOptions(PrintOptions());
}

void PrintDialog::createControls()
{
    m_printer = named(new QComboBox, "CmbImpressora");
    m_kind = named(new QComboBox, "CmbModelo");
    // Each kind is stored as item data. setOptions finds it with findData and options reads it
    // back with currentData, so mapping goes by value, not by item position; the page-set box
    // below works the same way.
    m_kind->addItem(QStringLiteral("Automático (pelo nome da impressora)"), int(PrintOptions::Kind::Automatic));
    m_kind->addItem(QStringLiteral("Gráfica"), int(PrintOptions::Kind::Graphic));
    m_kind->addItem(QStringLiteral("Matricial Epson (modo texto)"), int(PrintOptions::Kind::Epson));
    m_preview = named(new QCheckBox(QStringLiteral("Visualizar antes de imprimir")), "ChkVisualizar");
    m_copies = named(new QSpinBox, "SpnCopias");
    // setOptions clamps incoming copies to this same range with qBound.
    m_copies->setRange(1, 999);

    m_all = named(new QRadioButton(QStringLiteral("Todas")), "RbTodas");
    m_range = named(new QRadioButton(QStringLiteral("Páginas de")), "RbIntervalo");
    m_from = named(new QSpinBox, "SpnDe");
    m_to = named(new QSpinBox, "SpnAte");
    m_from->setRange(1, 99999);
    m_to->setRange(1, 99999);
    m_pageSet = named(new QComboBox, "CmbPaginas");
    m_pageSet->addItem(QStringLiteral("Todas as páginas"), int(PrintOptions::PageSet::All));
    m_pageSet->addItem(QStringLiteral("Páginas ímpares"), int(PrintOptions::PageSet::Odd));
    m_pageSet->addItem(QStringLiteral("Páginas pares"), int(PrintOptions::PageSet::Even));
    m_collate = named(new QCheckBox(QStringLiteral("Agrupar cópias")), "ChkAgrupar");
    m_reverse = named(new QCheckBox(QStringLiteral("Ordem inversa")), "ChkInverter");

    m_toFile = named(new QCheckBox(QStringLiteral("Imprimir em arquivo")), "ChkArquivo");
    m_file = named(new QLineEdit, "EdtArquivo");
    m_browse = named(new QPushButton(QStringLiteral("...")), "BtnArquivo");
}

// The printer above; pages and copies side by side below it.
void PrintDialog::layOutControls()
{
    auto *printerBox = new QGroupBox(QStringLiteral("Impressora"));
    auto *printerForm = new QFormLayout(printerBox);
    printerForm->addRow(QStringLiteral("Nome:"), m_printer);
    printerForm->addRow(QStringLiteral("Modelo:"), m_kind);
    auto *fileRow = new QHBoxLayout;
    fileRow->addWidget(m_toFile);
    fileRow->addWidget(m_file, 1);
    fileRow->addWidget(m_browse);
    printerForm->addRow(fileRow);
    printerForm->addRow(m_preview);

    auto *pagesBox = new QGroupBox(QStringLiteral("Páginas"));
    auto *pagesGrid = new QGridLayout(pagesBox);
    pagesGrid->addWidget(m_all, 0, 0, 1, 4);
    pagesGrid->addWidget(m_range, 1, 0);
    pagesGrid->addWidget(m_from, 1, 1);
    pagesGrid->addWidget(new QLabel(QStringLiteral("até")), 1, 2);
    pagesGrid->addWidget(m_to, 1, 3);
    pagesGrid->addWidget(new QLabel(QStringLiteral("Imprimir:")), 2, 0);
    pagesGrid->addWidget(m_pageSet, 2, 1, 1, 3);
    pagesGrid->addWidget(m_reverse, 3, 0, 1, 4);

    auto *copiesBox = new QGroupBox(QStringLiteral("Cópias"));
    auto *copiesForm = new QFormLayout(copiesBox);
    copiesForm->addRow(QStringLiteral("Número de cópias:"), m_copies);
    copiesForm->addRow(m_collate);

    auto *buttons = new QDialogButtonBox;
    m_ok = named(buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole), "BtnOk");
    m_cancel = named(buttons->addButton(QStringLiteral("Cancelar"), QDialogButtonBox::RejectRole), "BtnCancelar");
    m_ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &PrintDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &PrintDialog::reject);

    auto *bottom = new QHBoxLayout;
    bottom->addWidget(pagesBox, 1);
    bottom->addWidget(copiesBox, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(printerBox);
    layout->addLayout(bottom);
    layout->addWidget(buttons);
}

void PrintDialog::setPrinterNames(const QStringList &names, const QString &defaultName)
{
    // The selection from before the refill is kept when the new list still has it. The default
    // name is tried when it does not, or when nothing was selected.
    const QString current = m_printer->currentText();
    m_printer->clear();
    m_printer->addItems(names);
    const int wanted = m_printer->findText(current.isEmpty() ? defaultName : current);
    if (wanted >= 0)
        m_printer->setCurrentIndex(wanted);
    else if (const int d = m_printer->findText(defaultName); d >= 0)
        m_printer->setCurrentIndex(d);
    // With no printers the box is disabled and shows the placeholder, and options then reports an
    // empty printer name.
    m_printer->setEnabled(!names.isEmpty());
    m_printer->setPlaceholderText(QStringLiteral("(nenhuma impressora instalada)"));
}

void PrintDialog::setPreviewChoiceVisible(bool visible) { m_preview->setVisible(visible); }

void PrintDialog::setOptions(const PrintOptions &o)
{
    // A name that is not in the list is ignored, and the current selection stays.
    if (!o.printerName.isEmpty()) {
        const int i = m_printer->findText(o.printerName);
        if (i >= 0)
            m_printer->setCurrentIndex(i);
    }
    // findData returns -1 for an unknown value, and qMax turns that into index 0, the first item
    // added.
    m_kind->setCurrentIndex(qMax(0, m_kind->findData(int(o.kind))));
    m_preview->setChecked(o.preview);
    m_copies->setValue(qBound(1, o.copies, 999));
    // Either positive bound selects the range. For example, fromPage 3 with toPage 0 shows 3 to 3,
    // because a missing end takes the start's value.
    const bool range = o.fromPage > 0 || o.toPage > 0;
    (range ? m_range : m_all)->setChecked(true);
    m_from->setValue(o.fromPage > 0 ? o.fromPage : 1);
    m_to->setValue(o.toPage > 0 ? o.toPage : qMax(m_from->value(), 1));
    m_pageSet->setCurrentIndex(qMax(0, m_pageSet->findData(int(o.pageSet))));
    m_collate->setChecked(o.collate);
    m_reverse->setChecked(o.reverse);
    m_toFile->setChecked(!o.outputFile.isEmpty());
    m_file->setText(o.outputFile);
    // Called explicitly because setChecked emits toggled only when the state actually changes.
    updateEnabled();
}

PrintOptions PrintDialog::options() const
{
    PrintOptions o;
    // An index of -1 means the list is empty, and an empty name is reported then.
    o.printerName = m_printer->currentIndex() >= 0 ? m_printer->currentText() : QString();
    o.kind = PrintOptions::Kind(m_kind->currentData().toInt());
    o.preview = m_preview->isChecked();
    o.copies = m_copies->value();
    // The bounds are written only for a chosen range; otherwise they keep the values of a
    // default-constructed PrintOptions.
    if (m_range->isChecked()) {
        o.fromPage = m_from->value();
        o.toPage = m_to->value();
    }
    o.pageSet = PrintOptions::PageSet(m_pageSet->currentData().toInt());
    o.collate = m_collate->isChecked();
    o.reverse = m_reverse->isChecked();
    // Trimmed so that a name of only spaces counts as empty and is caught in accept.
    if (m_toFile->isChecked())
        o.outputFile = m_file->text().trimmed();
    return o;
}

void PrintDialog::accept()
{
    const PrintOptions o = options();
    // Each failed check returns without calling QDialog::accept, so the dialog stays open with
    // focus on the field to correct.
    if (m_range->isChecked() && o.fromPage > o.toPage) {
        ui::MessageBox::warning(this, QStringLiteral("A página inicial é maior que a página final."));
        m_from->setFocus();
        return;
    }
    if (m_toFile->isChecked() && o.outputFile.isEmpty()) {
        ui::MessageBox::warning(this, QStringLiteral("Informe o nome do arquivo."));
        m_file->setFocus();
        return;
    }
    // Without preview the job goes straight out: it needs somewhere to go.
    if (!m_preview->isChecked() && o.printerName.isEmpty() && o.outputFile.isEmpty()) {
        ui::MessageBox::warning(this, QStringLiteral("Nenhuma impressora instalada. Marque \"Visualizar antes de imprimir\" ou imprima em arquivo."));
        return;
    }
    QDialog::accept();
}

void PrintDialog::updateEnabled()
{
    m_from->setEnabled(m_range->isChecked());
    m_to->setEnabled(m_range->isChecked());
    m_file->setEnabled(m_toFile->isChecked());
    m_browse->setEnabled(m_toFile->isChecked());
    // Collating needs more than one copy, so the box is disabled at one copy. Its checked state is
    // kept and still reported by options.
    m_collate->setEnabled(m_copies->value() > 1);
}

void PrintDialog::chooseFile()
{
    const QString path = ui::askFileName(
        this, {QStringLiteral("Imprimir em arquivo"), {QStringLiteral("Arquivos de impressão (*.prn *.pdf)")}, m_file->text()});
    // An empty answer leaves the field's current text unchanged.
    if (!path.isEmpty())
        m_file->setText(path);
}

} // namespace textprint
