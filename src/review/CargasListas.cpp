// The page "Cargas": the load list, the collection list and the collection map.

#include "CargasPagePrivate.h"
#include "ReviewLogic.h"

#include "data/TransacoesEmLimbo.h"

#include "platform/db/Query.h"
#include "platform/map/MapSettings.h"
#include "platform/map/MapView.h"
#include "platform/ui/MaskEdit.h"
#include "platform/ui/MessageBox.h"

#include <QButtonGroup>
#include <QPushButton>
#include <QTabWidget>

using namespace review;

// ------------------------------------------------------------ load list

void CargasPage::BtnAtualizarClick()
{
    d->cargas->close();
    d->rotas.clear();
    d->idxRota = -1;
    // A date box holding no valid date counts as empty, and shows so.
    for (ui::DateEdit *e : {d->dataInicial, d->dataFinal})
        if (!e->isBlank() && !e->date().isValid())
            e->setDate(QDate());
    d->filtroAberto = qMax(0, d->filtro->checkedId());
    d->extraAberto = filtroExtra();
    d->cargas->setSql(review::cargasSql(d->filtroAberto, d->extraAberto));
    review::bindFiltro(*d->cargas, d->extraAberto);
    // A load held by a confirmation cut between its two commit phases: resolved
    // on the spot, or named with what to run.
    limbo::resolverAntesDeListar(m_ctx);
    limbo::lerResolvendoLimbo(m_ctx, [this] { d->cargas->open(); });
    d->paginas->setCurrentWidget(d->tabCargas);
    d->subPaginas->setCurrentWidget(d->tabLista);
    d->gridCargas->setFocus();
}

void CargasPage::QCargasCalcFields(db::Query &q)
{
    if (d->idxRota < 0)
        d->idxRota = q.fieldIndex(QStringLiteral("CAR_ROTA"));
    q.setCalcValue(QStringLiteral("ROT_DESCRICAO"),
                   d->rotas.get(q.field(d->idxRota).value(), *m_ctx.DBColetas()).left(TamRotDescricao));
}

void CargasPage::setNavigation(db::Query *q, QPushButton *first, QPushButton *prior, QPushButton *next, QPushButton *last)
{
    // Row number 1 disables going back; the end of the data (empty, after
    // "Último", or after a forward move that found no row) disables going on.
    const bool onFirst = q->isOpen() && q->recNo() == 1;
    first->setEnabled(!onFirst);
    prior->setEnabled(!onFirst);
    const bool atEnd = !q->isOpen() || q->eof();
    next->setEnabled(!atEnd);
    last->setEnabled(!atEnd);
}

void CargasPage::moveCargas(bool (*move)(db::Query &))
{
    move(*d->cargas);
    // Once more after the move: a move that found no row raises no data
    // change but reaches the end.
    setNavigation(d->cargas, d->primeiro, d->anterior, d->proximo, d->ultimo);
}

void CargasPage::BtnPrimeiroClick() { moveCargas([](db::Query &q) { return q.first(); }); }
void CargasPage::BtnAnteriorClick() { moveCargas([](db::Query &q) { return q.prior(); }); }
void CargasPage::BtnProximoClick() { moveCargas([](db::Query &q) { return q.next(); }); }
void CargasPage::BtnUltimoClick() { moveCargas([](db::Query &q) { return q.last(); }); }

void CargasPage::cargasClosed()
{
    d->coletas->close();
    for (DisplayBox *b : d->caixasCarga)
        b->showFrom(*d->cargas);
    d->caixaData->setDate(QDate());
    setNavigation(d->cargas, d->primeiro, d->anterior, d->proximo, d->ultimo);
}

void CargasPage::DSCargasDataChange()
{
    if (!d->cargas->isOpen()) {
        cargasClosed();
        return;
    }
    d->gridCargas->followCursor();
    for (DisplayBox *b : d->caixasCarga)
        b->showFrom(*d->cargas);
    d->caixaData->setDate(d->cargas->isEmpty() ? QDate() : d->cargas->field(QStringLiteral("CAR_DATA")).asDate());
    setNavigation(d->cargas, d->primeiro, d->anterior, d->proximo, d->ultimo);

    d->coletas->close();
    d->produtores.clear();
    d->motivos.clear();
    d->coletas->setParam(QStringLiteral("CAR_CODIGO"), currentLoad());
    d->coletas->open();
}

// ------------------------------------------------------- collection list

void CargasPage::QColetasCalcFields(db::Query &q)
{
    if (d->idxProdutor < 0) {
        d->idxProdutor = q.fieldIndex(QStringLiteral("COL_PRODUTOR"));
        d->idxTesteAcidez = q.fieldIndex(QStringLiteral("COL_TESTEACIDEZ"));
        d->idxColetou = q.fieldIndex(QStringLiteral("COL_COLETOU"));
        d->idxMotivo = q.fieldIndex(QStringLiteral("COL_MOTIVONAOCOLETA"));
    }
    db::Database &coletas = *m_ctx.DBColetas();
    q.setCalcValue(QStringLiteral("PRO_NOME"), d->produtores.get(q.field(d->idxProdutor).value(), coletas).left(TamProNome));
    q.setCalcValue(QStringLiteral("TESTEACIDEZ"), review::testeAcidezTexto(q.field(d->idxTesteAcidez).value()));
    if (review::coletou(q.field(d->idxColetou).value())) {
        q.setCalcValue(QStringLiteral("Motivo"), QString());
        q.setCalcValue(QStringLiteral("Coletou"), QStringLiteral("Sim"));
    } else {
        q.setCalcValue(QStringLiteral("Motivo"), d->motivos.get(q.field(d->idxMotivo).value(), coletas).left(TamMotivo));
        q.setCalcValue(QStringLiteral("Coletou"), QStringLiteral("Não"));
    }
}

void CargasPage::moveColetas(bool (*move)(db::Query &))
{
    move(*d->coletas);
    setNavigation(d->coletas, d->colPrimeiro, d->colAnterior, d->colProximo, d->colUltimo);
}

void CargasPage::BtnColetaPrimeiroClick() { moveColetas([](db::Query &q) { return q.first(); }); }
void CargasPage::BtnColetaAnteriorClick() { moveColetas([](db::Query &q) { return q.prior(); }); }
void CargasPage::BtnColetaProximoClick() { moveColetas([](db::Query &q) { return q.next(); }); }
void CargasPage::BtnColetaUltimoClick() { moveColetas([](db::Query &q) { return q.last(); }); }

void CargasPage::DSColetasDataChange()
{
    db::Query *q = d->coletas;
    setNavigation(q, d->colPrimeiro, d->colAnterior, d->colProximo, d->colUltimo);
    for (DisplayBox *b : d->caixasColeta)
        b->showFrom(*q);
    if (!q->isOpen())
        return; // closed only to be reopened for the next load
    d->gridColetas->followCursor();

    if (!m_ctx.mapReady(AppContext::CollectionMap) || d->paginas->currentWidget() != d->tabDetalhes)
        return;
    double proLat = 0, proLng = 0, colLat = 0, colLng = 0;
    if (!q->isEmpty()) {
        proLat = q->field(QStringLiteral("PRO_LATITUDE")).asDouble();
        proLng = q->field(QStringLiteral("PRO_LONGITUDE")).asDouble();
        colLat = q->field(QStringLiteral("COL_LATITUDE")).asDouble();
        colLng = q->field(QStringLiteral("COL_LONGITUDE")).asDouble();
    }
    review::desenhaMarcadores(*d->map, review::marcadoresDaColeta(proLat, proLng, colLat, colLng));
}

void CargasPage::sBitBtn5Click()
{
    db::Query *q = d->coletas;
    double lat = 0, lng = 0;
    int produtor = 0;
    if (q->isOpen() && !q->isEmpty()) {
        lat = q->field(QStringLiteral("COL_LATITUDE")).asDouble();
        lng = q->field(QStringLiteral("COL_LONGITUDE")).asDouble();
        produtor = q->field(QStringLiteral("COL_PRODUTOR")).asInteger();
    }
    // Without a GPS position the update would put the producer at 0,0.
    if (!review::hasPosition(lat, lng)) {
        ui::MessageBox::warning(this,
                                QStringLiteral("A coleta não tem localização do GPS (latitude e longitude iguais a zero).\r"
                                               "A localização do produtor não foi alterada."),
                                TituloLocalizacao);
        return;
    }
    if (ui::MessageBox::question(this, QStringLiteral("Confirma alterar a localização do produtor?"), TituloLocalizacao)
        != ui::MessageBox::Yes)
        return;
    if (review::atualizaLocalizacaoProdutor(*m_ctx.DBQuorvel(), m_ctx.TRQuorvel(), lat, lng, produtor) == 0) {
        ui::MessageBox::warning(this,
                                QStringLiteral("Produtor %1 não encontrado na base de dados do Quorvel.\r"
                                               "A localização do produtor não foi alterada.")
                                    .arg(produtor),
                                TituloLocalizacao);
        return;
    }
    ui::MessageBox::information(this, QStringLiteral("Atualizado com Sucesso!"));
}

// ---------------------------------------------------------- the map

void CargasPage::activateMap()
{
    if (!d->map->isActive())
        d->map->setSettings(maps::mapSettingsFromIni(m_ctx.config()));
    d->map->activate();
}

void CargasPage::GMMap1AfterPageLoaded(bool)
{
    if (d->mapBuilt)
        return;
    d->mapBuilt = true;
    d->map->build();
    d->map->setZoom(1);
}

void CargasPage::WebBrowser1DownloadComplete() { m_ctx.setMapReady(AppContext::CollectionMap, true); }
