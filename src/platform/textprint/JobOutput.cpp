/*
 * Delivers a finished text document to its destination. It first turns the options into a page
 * order and stops with a message if that order is empty. The text-mode driver then renders raw
 * bytes and writes them to the output file or a queue. The graphic driver paints the pages through
 * a QPrinter: as an A4 PDF when an output file is set, otherwise on the named system printer.
 */
#include "JobOutput.h"

#include "EpsonDriver.h"
#include "PageRenderer.h"
#include "TextDocument.h"

#include <QPrinter>
#include <QPrinterInfo>

namespace textprint {

bool printJob(const TextDocument &document, const PrintOptions &options, const QString &title, QString *error)
{
    const QList<int> order = pageOrder(document.pageCount(), options);
    if (order.isEmpty()) {
        if (error)
            *error = QStringLiteral("Nenhuma página a imprimir com as opções escolhidas.");
        return false;
    }

    if (effectiveDriver(options) == Driver::Epson) {
        const QByteArray bytes = epson::render(document, order);
        // In both branches an output file takes precedence over the printer name, which is then
        // not needed at all.
        if (!options.outputFile.isEmpty())
            return epson::writeFile(options.outputFile, bytes, error);
        return epson::sendRaw(options.printerName, title, bytes, error);
    }

    if (!options.outputFile.isEmpty()) {
        // Graphic output to a file is always PDF, whatever extension the chosen file name has.
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(options.outputFile);
        printer.setPageSize(QPageSize(QPageSize::A4));
        printer.setDocName(title);
        printer.setCreator(QStringLiteral("Ordalya"));
        return render::printPages(printer, document, order, error);
    }

    if (options.printerName.isEmpty()) {
        if (error)
            *error = QStringLiteral("Nenhuma impressora selecionada.");
        return false;
    }
    const QPrinterInfo info = QPrinterInfo::printerInfo(options.printerName);
    if (info.isNull()) {
        if (error)
            *error = QStringLiteral("Impressora \"%1\" não encontrada.").arg(options.printerName);
        return false;
    }
    QPrinter printer(info, QPrinter::HighResolution);
    printer.setDocName(title);
    printer.setCreator(QStringLiteral("Ordalya"));
    return render::printPages(printer, document, order, error);
}

} // namespace textprint
