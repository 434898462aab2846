#include "CargaActions.h"

#include "ConfirmacaoLogic.h"
#include "RetornoCancelamento.h"
#include "UConfirmaCarga.h"
#include "data/AppContext.h"
#include "data/TransacoesEmLimbo.h"
#include "data/URotinas.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/ui/Guard.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Modal.h"

#include <QWidget>

using namespace confirmacao;

CargaActions::CargaActions(AppContext &ctx, TFrmConfirmaCarga *dialog, QWidget *parent)
    : QObject(parent), m_ctx(ctx), m_dialog(dialog) {}

QWidget *CargaActions::parentWidget() const { return static_cast<QWidget *>(parent()); }

void CargaActions::refresh()
{
    if (m_ctx.refreshLoadList)
        m_ctx.refreshLoadList();
}

bool CargaActions::emLiquidacao(int carga)
{
    if (!m_ctx.isSettling(carga))
        return false;
    const limbo::Liquidacao l = liquidarAgora(m_ctx, {carga}).liquidacoes.value(0);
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
    if (carga <= 0 || emLiquidacao(carga))
        return;

    // The checks read silently: a failed read ends the action without a
    // word; a row held in limbo is resolved on the spot, or named.
    QString recusa;
    try {
        recusa = limbo::lerResolvendoLimbo(m_ctx, [&] { return verificarCarga(m_ctx, carga); }, carga);
    } catch (const limbo::ErroLimbo &e) {
        ui::MessageBox::warning(parentWidget(), e.message());
        return;
    } catch (...) {
        return;
    }
    if (!recusa.isEmpty()) {
        ui::MessageBox::information(parentWidget(), recusa);
        return;
    }

    const ResultadoBloqueio bloqueio =
        tomarBloqueio(*m_ctx.DBColetas(), carga, m_ctx.currentUserName(), m_ctx.workstationName());
    if (!bloqueio.obtido) {
        // Someone changed the row between the check and the claim: another
        // workstation's claim names its holder; anything else (the devices'
        // server, a cancellation) has no holder to name.
        const EstadoCarga &h = bloqueio.detentor;
        if (!h.existe)
            ui::MessageBox::information(parentWidget(), msg::CargaInexistente);
        else if (h.alguemMechendo == QLatin1String("S"))
            ui::MessageBox::information(parentWidget(),
                                        msg::bloqueio(h.usuarioMechendo, h.computadorMechendo, h.dataHoraMechendo));
        else
            ui::MessageBox::information(parentWidget(), msg::AlteradaAoMesmoTempo);
        return;
    }

    try {
        QVariant data, rota;
        double total = 0;
        if (m_ctx.QCargas && m_ctx.QCargas->isOpen() && !m_ctx.QCargas->isEmpty()) {
            data = m_ctx.QCargas->field(QStringLiteral("CAR_DATA")).value();
            rota = m_ctx.QCargas->field(QStringLiteral("CAR_ROTA")).value();
            total = m_ctx.QCargas->field(QStringLiteral("CAR_TOTALCARGA")).asDouble();
        }
        QString filial;
        if (m_ctx.integrationMode())
            filial = BuscaCampo(QStringLiteral("PARAMETROS"), QStringLiteral("PAR_FILIAL"), QStringLiteral("PAR_SEQ = 1"),
                                *m_ctx.DBQuorvel());
        m_dialog->preencher(carga, data, rota, total, filial);
    } catch (...) {
        // The dialog will not open, so its close would never free the lock.
        if (m_dialog->bloqueioPendente())
            m_dialog->liberarSePendente();
        else
            ui::silentGuard([&] { liberarBloqueio(*m_ctx.DBColetas(), carga); });
        throw;
    }

    ui::Modal::exec(m_dialog);
    m_dialog->liberarSePendente();
    refresh();
}

void CargaActions::sBitBtn6Click()
{
    const int carga = cargaAtual(m_ctx);
    if (carga <= 0 || emLiquidacao(carga))
        return;
    QString recusa;
    if (!ui::silentGuard([&] { recusa = verificarRetorno(m_ctx, carga); }))
        return;
    if (!recusa.isEmpty()) {
        ui::MessageBox::information(parentWidget(), recusa);
        return;
    }
    retornarCarga(*m_ctx.DBColetas(), carga);
    refresh();
}

void CargaActions::BtnCancelarPedidoClick()
{
    const int carga = cargaAtual(m_ctx);
    if (carga <= 0 || emLiquidacao(carga))
        return;
    QString motivo;
    try {
        const EstadoCarga e = lerCancelamento(*m_ctx.DBColetas(), carga);
        if (e.alguemMechendo == QLatin1String("S")) {
            // Being confirmed elsewhere: deleting it now would leave that
            // workstation confirming a load that is gone.
            const EstadoCarga h = lerCarga(*m_ctx.DBColetas(), carga);
            ui::MessageBox::information(parentWidget(),
                                        msg::bloqueio(h.usuarioMechendo, h.computadorMechendo, h.dataHoraMechendo));
            return;
        }
        motivo = decisaoCancelamento(m_ctx.integrationMode(), e.finalizado, e.transmitido, e.totalCarga);
    } catch (const std::exception &e) {
        motivo = QString::fromUtf8(e.what());
    }
    if (!motivo.isEmpty()) {
        ui::MessageBox::information(parentWidget(), msg::NaoPodeExcluir + motivo);
        return;
    }
    if (!excluirCarga(*m_ctx.DBColetas(), carga)) {
        // Claimed by a confirmation between the read and the deletion.
        const EstadoCarga h = lerCarga(*m_ctx.DBColetas(), carga);
        if (h.existe)
            ui::MessageBox::information(parentWidget(),
                                        msg::bloqueio(h.usuarioMechendo, h.computadorMechendo, h.dataHoraMechendo));
        else
            refresh(); // deleted elsewhere meanwhile
        return;
    }
    ui::MessageBox::information(parentWidget(), msg::excluida(carga));
    refresh();
}
