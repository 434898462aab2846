// The page "Cargas": the load list, the collection list and the collection map.

#include "CargasPagePrivate.h"
#include "ReviewLogic.h"

#include "data/ListaColetas.h"
#include "data/TransacoesEmLimbo.h"
#include "platform/db/Query.h"
#include "platform/map/MapView.h"
#include "platform/ui/MaskEdit.h"
#include "platform/ui/MessageBox.h"

#include <QButtonGroup>
#include <QPushButton>
#include <QTabWidget>

#include <memory>
#include <optional>

using namespace review;

namespace {

// The calculated column of a load row: the route's description.
void calculaCarga(db::Query &q, int idxRota, RowLookup &rotas, db::Database &coletas)
{
    q.setCalcValue(QStringLiteral("ROT_DESCRICAO"), rotas.get(q.field(idxRota).value(), coletas).left(TamRotDescricao));
}

// Where the fields the collection list's calculated columns read are.
struct CamposColeta {
    int produtor = -1, testeAcidez = -1, coletou = -1, motivo = -1;
};
CamposColeta camposColeta(const db::Query &q)
{
    return {q.fieldIndex(QStringLiteral("COL_PRODUTOR")), q.fieldIndex(QStringLiteral("COL_TESTEACIDEZ")),
            q.fieldIndex(QStringLiteral("COL_COLETOU")), q.fieldIndex(QStringLiteral("COL_MOTIVONAOCOLETA"))};
}

void calculaColeta(db::Query &q, const CamposColeta &c, RowLookup &produtores, RowLookup &motivos, db::Database &coletas)
{
    q.setCalcValue(QStringLiteral("PRO_NOME"), produtores.get(q.field(c.produtor).value(), coletas).left(TamProNome));
    q.setCalcValue(QStringLiteral("TESTEACIDEZ"), review::testeAcidezTexto(q.field(c.testeAcidez).value()));
    if (review::coletou(q.field(c.coletou).value())) {
        q.setCalcValue(QStringLiteral("Motivo"), QString());
        q.setCalcValue(QStringLiteral("Coletou"), QStringLiteral("Sim"));
    } else {
        q.setCalcValue(QStringLiteral("Motivo"), motivos.get(q.field(c.motivo).value(), coletas).left(TamMotivo));
        q.setCalcValue(QStringLiteral("Coletou"), QStringLiteral("Não"));
    }
}

} // namespace

// ------------------------------------------------------------ load list

void CargasPage::BtnAtualizarClick() { atualizaLista(); }

bool CargasPage::atualizaLista()
{
    // A period the boxes do not hold as a period is told, never read as
    // empty: the list stays as it was.
    int caixa = 0;
    const QString recusa = review::periodoInvalido(d->dataInicial->maskedText(), d->dataFinal->maskedText(), &caixa);
    if (!recusa.isEmpty()) {
        ui::MessageBox::information(this, recusa);
        (caixa == 0 ? d->dataInicial : d->dataFinal)->setFocus();
        return false;
    }
    // A route restored from the user's settings before the database was
    // open gets its description.
    d->rota->carregaUmaVez();
    d->filtroAberto = qMax(0, d->filtro->checkedId());
    d->extraAberto = filtroExtra();
    abreLista(std::nullopt);
    d->paginas->setCurrentWidget(d->tabCargas);
    d->subPaginas->setCurrentWidget(d->tabLista);
    d->gridCargas->setFocus();
    return true;
}

// The list from the newest load, or from the load ateCarga down with the
// loads just above it: the rest above comes as the operator goes up
// (carregaAcima), so a load far down the list is reached without reading
// every newer one, and the whole list stays within reach.
void CargasPage::abreLista(std::optional<int> ateCarga)
{
    d->cargas->close();
    d->rotas.clear();
    d->idxRota = -1;
    d->maisAcima = false;
    d->cargas->clearParams();
    d->cargas->setSql(review::cargasSql(d->filtroAberto, d->extraAberto, ateCarga.has_value()));
    review::bindFiltro(*d->cargas, d->extraAberto);
    if (ateCarga)
        d->cargas->setParam(QStringLiteral("CARGA_ATE"), *ateCarga);
    // A load held by a confirmation cut between its two commit phases:
    // resolved on the spot, or named with what to run.
    limbo::resolverAntesDeListar(m_ctx);
    limbo::lerResolvendoLimbo(m_ctx, [this] { d->cargas->open(); });
    if (ateCarga) {
        d->maisAcima = true;
        carregaAcima();
    }
}

int CargasPage::carregaAcima()
{
    if (!d->maisAcima || !d->cargas->isOpen() || d->cargas->isEmpty())
        return 0;
    const int topo = d->cargas->value(0, d->cargas->fieldIndex(QStringLiteral("CAR_CODIGO"))).toInt();
    db::Query acima(m_ctx.DBColetas(), d->cargas->transaction());
    acima.setSql(review::cargasAcimaSql(d->filtroAberto, d->extraAberto));
    review::bindFiltro(acima, d->extraAberto);
    acima.setParam(QStringLiteral("CARGA_ACIMA"), topo);
    acima.setParam(QStringLiteral("LIMITE_ACIMA"), PaginaAcima);
    acima.open();
    const int n = d->cargas->prependFrom(acima, PaginaAcima);
    d->maisAcima = n == PaginaAcima;
    navegacaoCargas();
    return n;
}

// The row of a load among the rows read (newest first), or -1.
int CargasPage::linhaDaCarga(int carga) const
{
    const db::Query &q = *d->cargas;
    const int col = q.fieldIndex(QStringLiteral("CAR_CODIGO"));
    int lo = 0, hi = q.fetchedCount() - 1;
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        const int v = q.value(mid, col).toInt();
        if (v == carga)
            return mid;
        if (v > carga)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return -1;
}

void CargasPage::QCargasCalcFields(db::Query &q)
{
    if (d->idxRota < 0)
        d->idxRota = q.fieldIndex(QStringLiteral("CAR_ROTA"));
    calculaCarga(q, d->idxRota, d->rotas, *m_ctx.DBColetas());
}

// The whole list under the filters it was opened with, also when the page
// holds it opened part way down; its own lookups, on the query's database.
std::function<void(db::Query &)> CargasPage::reabreCargas() const
{
    const QStringList sql = review::cargasSql(d->filtroAberto, d->extraAberto);
    const FiltroExtra extra = d->extraAberto;
    RowLookup rotas = d->rotas;
    rotas.clear();
    return [sql, extra, rotas](db::Query &q) {
        q.setSql(sql);
        review::bindFiltro(q, extra);
        q.addCalcField(QStringLiteral("ROT_DESCRICAO"), db::FieldType::Text);
        auto memo = std::make_shared<RowLookup>(rotas);
        auto idxRota = std::make_shared<int>(-1);
        q.setCalcHandler([memo, idxRota](db::Query &row) {
            if (*idxRota < 0)
                *idxRota = row.fieldIndex(QStringLiteral("CAR_ROTA"));
            calculaCarga(row, *idxRota, *memo, *row.database());
        });
    };
}

void CargasPage::setNavigation(db::Query *q, QPushButton *first, QPushButton *prior, QPushButton *next, QPushButton *last,
                               bool maisAcima)
{
    // Row number 1 of the whole list disables going back; the end of the
    // data (empty, after "Último", or after a forward move that found no
    // row) disables going on.
    const bool noInicio = q->isOpen() && q->recNo() == 1 && !maisAcima;
    first->setEnabled(!noInicio);
    prior->setEnabled(!noInicio);
    const bool atEnd = !q->isOpen() || q->eof();
    next->setEnabled(!atEnd);
    last->setEnabled(!atEnd);
}

void CargasPage::navegacaoCargas()
{
    setNavigation(d->cargas, d->primeiro, d->anterior, d->proximo, d->ultimo, d->maisAcima);
    d->acoesCarga->setEnabled(currentLoad() != 0);
}

void CargasPage::BtnPrimeiroClick()
{
    if (d->maisAcima)
        abreLista(std::nullopt); // the newest load heads the list again
    else
        d->cargas->first();
    navegacaoCargas();
}

void CargasPage::BtnAnteriorClick()
{
    if (d->cargas->currentRow() == 0)
        carregaAcima();
    d->cargas->prior();
    navegacaoCargas();
}

void CargasPage::BtnProximoClick()
{
    d->cargas->next();
    // Once more after the move: a move that found no row raises no data
    // change but reaches the end.
    navegacaoCargas();
}

void CargasPage::BtnUltimoClick()
{
    // The oldest loads, without reading every newer one first.
    if (d->cargas->isOpen() && !d->cargas->allFetched()) {
        const int ate = review::cargaDasMaisAntigas(*m_ctx.DBColetas(), d->filtroAberto, d->extraAberto, JanelaUltimo);
        if (ate != 0 && linhaDaCarga(ate) < 0)
            abreLista(ate);
    }
    d->cargas->last();
    navegacaoCargas();
}

void CargasPage::cargasClosed()
{
    d->coletas->close();
    for (DisplayBox *b : d->caixasCarga)
        b->showFrom(*d->cargas);
    d->caixaData->setDate(QDate());
    navegacaoCargas();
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
    navegacaoCargas();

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
        const CamposColeta c = camposColeta(q);
        d->idxProdutor = c.produtor;
        d->idxTesteAcidez = c.testeAcidez;
        d->idxColetou = c.coletou;
        d->idxMotivo = c.motivo;
    }
    calculaColeta(q, {d->idxProdutor, d->idxTesteAcidez, d->idxColetou, d->idxMotivo}, d->produtores, d->motivos,
                  *m_ctx.DBColetas());
}

std::function<void(db::Query &)> CargasPage::reabreColetas() const
{
    const QVariant carga = d->coletas->param(QStringLiteral("CAR_CODIGO"));
    RowLookup produtores = d->produtores, motivos = d->motivos;
    produtores.clear();
    motivos.clear();
    return [carga, produtores, motivos](db::Query &q) {
        q.setSql(coletasDaCargaSql());
        q.setParam(QStringLiteral("CAR_CODIGO"), carga);
        for (const char *f : CamposCalculadosColetas)
            q.addCalcField(QString::fromLatin1(f), db::FieldType::Text);
        auto memos = std::make_shared<std::pair<RowLookup, RowLookup>>(produtores, motivos);
        auto campos = std::make_shared<std::optional<CamposColeta>>();
        q.setCalcHandler([memos, campos](db::Query &row) {
            if (!*campos)
                *campos = camposColeta(row);
            calculaColeta(row, **campos, memos->first, memos->second, *row.database());
        });
    };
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
    d->marcadoresPendentes = true;
    mostraMarcadores();
}

// The current collection's markers, drawn when the map can show them (ready,
// and "Detalhes da Carga" in front); otherwise they wait for the page to come
// to the front or the map to be ready, so the map never shows another
// collection's markers, nor none at the first visit. A map already showing
// the current collection is left as the operator moved it.
void CargasPage::mostraMarcadores()
{
    db::Query *q = d->coletas;
    if (!d->marcadoresPendentes || !q->isOpen() || !m_ctx.mapReady(AppContext::CollectionMap)
        || d->paginas->currentWidget() != d->tabDetalhes)
        return;
    d->marcadoresPendentes = false;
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
    d->map->activate(m_ctx.config());
}

void CargasPage::GMMap1AfterPageLoaded(bool)
{
    d->map->buildOnce();
}

void CargasPage::WebBrowser1DownloadComplete()
{
    m_ctx.setMapReady(AppContext::CollectionMap, true);
    mostraMarcadores();
}
