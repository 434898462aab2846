/*
 * Button handlers for the current load share one path. Each takes the load from cargaAtual, gives
 * up on a non-positive number or a load being settled, and runs its operation as a background job
 * through executar. executar turns refusals, failures and limbo errors into messages and yields a
 * result only when the operation went through. Each success then refreshes the load list through
 * the context callback.
 */
#include "CargaActions.h"

#include "ConfirmacaoLogic.h"
#include "OperacaoCarga.h"
#include "RetornoCancelamento.h"
#include "UConfirmaCarga.h"
#include "data/AppContext.h"
#include "data/TransacoesEmLimbo.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Modal.h"

#include <QWidget>

using namespace confirmacao;

CargaActions::CargaActions(AppContext &ctx, TFrmConfirmaCarga *dialog, QWidget *parent)
    : QObject(parent), m_ctx(ctx), m_dialog(dialog) {}

// The cast relies on the parent given at construction being a widget; the main window passes
// itself.
QWidget *CargaActions::parentWidget() const { return static_cast<QWidget *>(parent()); }

void CargaActions::refresh()
{
    if (m_ctx.refreshLoadList)
        m_ctx.refreshLoadList();
}

template <typename F>
std::optional<Resposta> CargaActions::executar(const QString &texto, F work)
{
    std::optional<Resposta> r;
    try {
        // An empty result from operacaoDeCarga ends the action with no message of its own here.
        r = operacaoDeCarga(parentWidget(), texto, std::move(work));
    } catch (const limbo::ErroLimbo &e) {
        ui::MessageBox::warning(parentWidget(), e.message());
        return std::nullopt;
    }
    if (!r)
        return std::nullopt;
    switch (r->tipo) {
    case Resposta::Feita:
        return r;
    // A refusal is informational and a failure is a warning; neither returns a result, so the
    // caller stops.
    case Resposta::Recusa:
        ui::MessageBox::information(parentWidget(), r->mensagem);
        break;
    case Resposta::Falha:
        ui::MessageBox::warning(parentWidget(), r->mensagem);
        break;
    }
    return std::nullopt;
}

bool CargaActions::emLiquidacao(int carga)
{
    if (!m_ctx.isSettling(carga))
        return false;
    // Settles just this one load and reads its single outcome. A still-pending outcome only tells
    // the operator; any other outcome is told and the list reloaded, since the load's state may
    // have changed.
    const limbo::Liquidacao l = liquidarAgora(parentWidget(), m_ctx, {carga}).liquidacoes.value(0);
    if (l.desfecho == limbo::Desfecho::Pendente) {
        ui::MessageBox::warning(parentWidget(), limbo::mensagemEmLiquidacao(carga));
        return true;
    }
    ui::MessageBox::information(parentWidget(), limbo::mensagem(l));
    refresh();
    return true;
}

void CargaActions::BtnConfirmarPedidoClick()
{
    const int carga = cargaAtual(m_ctx);
    // A number of zero or less means there is no current load.
    if (carga <= 0 || emLiquidacao(carga))
        return;

    // The checks, the claim of the edit lock and the ERP branch, on the
    // job's attachments; a row held in limbo is resolved on the spot, or named.
    const Sessao sessao = sessaoDe(m_ctx);
    const std::optional<Resposta> r =
        executar(QStringLiteral("Conferindo a carga %1…").arg(carga),
                 [sessao, carga](db::JobControl &job) { return reivindicarCarga(job, sessao, carga); });
    if (!r)
        return;

    // The dialog is filled from the load list as last refreshed.
    QVariant data, rota;
    double total = 0;
    // Read only from an open, non-empty list. Otherwise the date and route stay null and the total
    // stays 0.
    if (m_ctx.QCargas && m_ctx.QCargas->isOpen() && !m_ctx.QCargas->isEmpty()) {
        data = m_ctx.QCargas->field(QStringLiteral("CAR_DATA")).value();
        rota = m_ctx.QCargas->field(QStringLiteral("CAR_ROTA")).value();
        total = m_ctx.QCargas->field(QStringLiteral("CAR_TOTALCARGA")).asDouble();
    }
    m_dialog->preencher(carga, data, rota, total, r->filial);
    ui::Modal::exec(m_dialog);
    // Called after the dialog closes, however it was closed.
    m_dialog->liberarSePendente();
    refresh();
}

void CargaActions::sBitBtn6Click()
{
    const int carga = cargaAtual(m_ctx);
    if (carga <= 0 || emLiquidacao(carga))
        return;
    const Sessao sessao = sessaoDe(m_ctx);
    // A returned load needs no extra message; success only refreshes the list.
    if (!executar(QStringLiteral("Retornando a carga %1…").arg(carga),
                  [sessao, carga](db::JobControl &job) { return retornar(job, sessao, carga); }))
        return;
    refresh();
}

void CargaActions::BtnCancelarPedidoClick()
{
    const int carga = cargaAtual(m_ctx);
    if (carga <= 0 || emLiquidacao(carga))
        return;
    const Sessao sessao = sessaoDe(m_ctx);
    const std::optional<Resposta> r =
        executar(QStringLiteral("Excluindo a carga %1…").arg(carga),
                 [sessao, carga](db::JobControl &job) { return cancelar(job, sessao, carga); });
    if (!r)
        return;
    // The operation's message is shown only when it has text.
    if (!r->mensagem.isEmpty())
        ui::MessageBox::information(parentWidget(), r->mensagem);
    refresh(); // also when it was deleted elsewhere meanwhile
}
