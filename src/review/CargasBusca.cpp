// The page "Cargas": the period and route of the filter row, and the jump to
// a load by its number.

#include "CargasPagePrivate.h"
#include "ReviewLogic.h"

#include "platform/db/Query.h"
#include "platform/ui/MaskEdit.h"
#include "platform/ui/MessageBox.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QLineEdit>
#include <QTabWidget>

using namespace review;

// ------------------------------------------------------- finding a load

review::FiltroExtra CargasPage::filtroExtra() const
{
    // Reads the current state of the controls, which may differ from the filter the list was last
    // opened with.
    review::FiltroExtra f;
    f.dataInicial = d->dataInicial->date();
    f.dataFinal = d->dataFinal->date();
    f.rota = d->rota->rota();
    return f;
}

void CargasPage::setFiltroExtra(const review::FiltroExtra &f)
{
    d->dataInicial->setDate(f.dataInicial);
    d->dataFinal->setDate(f.dataFinal);
    d->rota->setRota(f.rota);
}

void CargasPage::focusBuscaCarga()
{
    d->paginas->setCurrentWidget(d->tabCargas);
    d->buscaCarga->setFocus(Qt::ShortcutFocusReason);
    d->buscaCarga->selectAll();
}

bool CargasPage::irParaCarga(int carga)
{
    // Opens the list first when it is closed, and gives up if atualizaLista refuses the period.
    if (!d->cargas->isOpen() && !atualizaLista())
        return false;
    db::Query &q = *d->cargas;
    int linha = linhaDaCarga(carga);
    if (linha < 0) {
        db::Database &coletas = *m_ctx.DBColetas();
        // Checks against the filter the list was opened with, not the controls, and a load outside
        // it cannot be reached.
        if (!review::naLista(coletas, d->filtroAberto, d->extraAberto, carga))
            return false;
        // A little past the rows read: read on to it. Farther, or above the
        // rows read: the list opens at it, with the loads above within reach.
        const int lidas = q.fetchedCount();
        // Reading ahead only makes sense while the query still has unread rows.
        if (lidas > 0 && !q.allFetched()) {
            const int ultima = q.value(lidas - 1, q.fieldIndex(QStringLiteral("CAR_CODIGO"))).toInt();
            // Reads ahead only when the target's number is below the last read load's and fewer
            // than JumpReadAhead rows lie between them.
            if (carga < ultima
                && review::linhasAte(coletas, d->filtroAberto, d->extraAberto, ultima, carga, JumpReadAhead) < JumpReadAhead) {
                q.fetchMore(JumpReadAhead);
                linha = linhaDaCarga(carga);
            }
        }
        if (linha < 0) {
            // Otherwise the list is reopened positioned at the load.
            abreLista(carga);
            linha = linhaDaCarga(carga);
        }
    }
    // Fails when the row still cannot be found or the cursor cannot move to it.
    if (linha < 0 || !q.moveTo(linha))
        return false;
    navegacaoCargas();
    d->paginas->setCurrentWidget(d->tabCargas);
    return true;
}

void CargasPage::BtnBuscaCargaClick()
{
    // Clears the modified flag so the typed number counts as handled.
    d->buscaCarga->setModified(false);
    bool ok = false;
    const int carga = d->buscaCarga->text().trimmed().toInt(&ok);
    // Text that is not a number, and zero or negative numbers, are refused, and empty text gets
    // its own message.
    if (!ok || carga <= 0) {
        ui::MessageBox::information(this, d->buscaCarga->text().trimmed().isEmpty()
                                              ? QStringLiteral("Digite o número da carga.")
                                              : QStringLiteral("Número de carga inválido: %1.\rDigite um número maior que zero.")
                                                    .arg(d->buscaCarga->text().trimmed()));
        d->buscaCarga->setFocus();
        d->buscaCarga->selectAll();
        return;
    }
    // A period refused at the list's first reading: told there.
    if (!d->cargas->isOpen() && !atualizaLista())
        return;
    if (irParaCarga(carga))
        return;
    // Tells a load that does not exist apart from one that is only filtered out.
    if (!review::cargaExiste(*m_ctx.DBColetas(), carga)) {
        ui::MessageBox::information(this, QStringLiteral("Carga %1 não encontrada.").arg(carga));
        return;
    }
    if (ui::MessageBox::question(this, QStringLiteral("A carga %1 não está na lista com os filtros atuais.\r"
                                                      "Listar todas as cargas e ir até ela?")
                                           .arg(carga))
        != ui::MessageBox::Yes)
        return;
    d->filtro->button(review::Todos)->setChecked(true);
    setFiltroExtra({});
    BtnAtualizarClick();
    irParaCarga(carga);
}
