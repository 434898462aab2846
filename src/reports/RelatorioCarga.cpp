/*
 * Prints one load's summary on the text-mode printer. copiasDoResumo reads the number of copies
 * from the configuration file. RelatorioCarga checks that the load exists, then reads the copies,
 * then shows the print dialog. Only after that does it build the whole document through
 * ResumoCarga and send each page's lines to the printer. Because of this order, a missing load, a
 * bad copies value or a cancelled dialog all stop the run before any query on the load's
 * collections.
 */
#include "RelatorioCarga.h"

#include "ResumoCarga.h"

#include "data/AppContext.h"
#include "data/Configuracao.h"
#include "platform/textprint/TextDocument.h"
#include "platform/textprint/TextPrinter.h"
#include "platform/ui/MessageBox.h"

#include <QDir>

std::optional<int> copiasDoResumo(AppContext &ctx, QWidget *parent)
{
    const auto &copias = configuracao::CopiasDoResumo;
    ini::IniFile ini = ctx.config();
    // The value is trimmed, so a value of blanks counts as empty and is rewritten as "1".
    const QString valor = copias.read(ini).trimmed();
    if (valor.isEmpty()) {
        copias.write(ini, QStringLiteral("1"));
        return 1;
    }
    bool ok = false;
    // For example, "2" gives 2, while "dois" or "2.5" fails toInt and the message names the file,
    // section and key.
    const int numero = valor.toInt(&ok);
    if (!ok) {
        ui::MessageBox::error(parent,
                              QStringLiteral("O número de cópias \"%1\" não é um número inteiro.\r"
                                             "Corrija a chave \"%2\" da seção \"%3\" do arquivo %4.")
                                  .arg(valor, copias.keyName(), copias.sectionName(), QDir::toNativeSeparators(ini.path())));
        return std::nullopt;
    }
    return numero;
}

void RelatorioCarga(AppContext &ctx, int carCodigo, QWidget *janela)
{
    ResumoCarga resumo(ctx, carCodigo);
    // When abreCarga finds no row, only the message shows: no printer is touched and the
    // configuration file is not read.
    if (!resumo.abreCarga()) {
        ui::MessageBox::information(janela, QStringLiteral("Carga não encontrada."));
        return;
    }
    const std::optional<int> copias = copiasDoResumo(ctx, janela);
    if (!copias)
        return;

    textprint::TextPrinter impressora;
    impressora.setCopies(*copias);
    impressora.setTitle(QStringLiteral("Carga nº ") + QString::number(carCodigo));
    impressora.open();
    // A false result from the print dialog ends the run before the document is built.
    if (!impressora.setup(janela))
        return;

    // Built apart and handed over whole: a database error while building
    // leaves the job unclosed, so nothing of it is shown or printed.
    textprint::TextDocument paginas;
    resumo.monta(paginas);
    // The summary's queries and transactions end here, before anything reaches the printer.
    resumo.release();

    for (int p = 0; p < paginas.pageCount(); ++p) {
        if (p > 0)
            impressora.newPage();
        const QStringList linhas = paginas.pageLines(p);
        // Printer rows start at 1, so line index l goes to row l + 1. Empty lines are skipped,
        // leaving that row blank.
        for (int l = 0; l < linhas.size(); ++l)
            if (!linhas.at(l).isEmpty())
                impressora.imp(l + 1, 1, linhas.at(l));
    }
    impressora.close(janela);
}
