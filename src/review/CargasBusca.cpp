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
    if (!d->cargas->isOpen())
        BtnAtualizarClick();
    const int alcance = d->cargas->fetchedCount() + JumpReadAhead;
    const int pos = review::posicaoNaLista(*m_ctx.DBColetas(), d->filtroAberto, d->extraAberto, carga, alcance);
    if (pos < 0)
        return false;
    if (pos < alcance) {
        d->cargas->moveTo(pos);
    } else {
        // Reading every newer load first would take as long as "Último":
        // the list is opened again from that load down instead (the next
        // refresh lists from the newest again).
        d->cargas->close();
        d->rotas.clear();
        d->idxRota = -1;
        d->extraAberto.ateCarga = carga;
        d->cargas->setSql(review::cargasSql(d->filtroAberto, d->extraAberto));
        review::bindFiltro(*d->cargas, d->extraAberto);
        d->cargas->open();
    }
    setNavigation(d->cargas, d->primeiro, d->anterior, d->proximo, d->ultimo);
    d->paginas->setCurrentWidget(d->tabCargas);
    return true;
}

void CargasPage::BtnBuscaCargaClick()
{
    d->buscaCarga->setModified(false);
    bool ok = false;
    const int carga = d->buscaCarga->text().trimmed().toInt(&ok);
    if (!ok || carga <= 0)
        return;
    if (irParaCarga(carga))
        return;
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
