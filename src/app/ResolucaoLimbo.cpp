/*
 * Start-up recovery for load confirmations left unfinished. It collects the collection connection,
 * the ERP connection (only in integration mode, otherwise an empty Connection) and the loads
 * marked as settling. It then runs limbo::resolver in a cancellable background job. A cancelled
 * job returns without any message. Otherwise avisarTransacoesEmLimbo shows the summary and one
 * message per load that got an outcome.
 */
#include "ResolucaoLimbo.h"

#include "data/AppContext.h"
#include "data/ConnectionState.h"
#include "data/TransacoesEmLimbo.h"
#include "platform/db/Database.h"
#include "platform/db/Job.h"
#include "platform/ui/BackgroundTask.h"
#include "platform/ui/MessageBox.h"

void resolverTransacoesEmLimbo(QWidget *parent, AppContext &ctx)
{
    // Captured by value into the job, which runs away from this thread.
    const db::Connection coletas = ctx.connections().forJob(ConnectionState::Coletas);
    const db::Connection erp = ctx.integrationMode() ? ctx.connections().forJob(ConnectionState::Quorvel) : db::Connection{};
    const QList<int> cargas = ctx.settlingLoads();
    limbo::Relatorio r;
    try {
        r = ui::runInBackground(parent, QStringLiteral("Verificando confirmações de carga interrompidas…"),
                                [coletas, erp, cargas](db::JobControl &job) {
                                    return limbo::resolver(job, coletas, erp, cargas);
                                });
    } catch (const db::Cancelled &) {
        // The start-up goes on: a read that meets a held row resolves it then,
        // and a load in doubt is settled at the next chance.
        return;
    }
    avisarTransacoesEmLimbo(parent, ctx, r);
}

void avisarTransacoesEmLimbo(QWidget *parent, AppContext &ctx, const limbo::Relatorio &r)
{
    const QString texto = limbo::mensagem(r);
    if (!texto.isEmpty())
        ui::MessageBox::warning(parent, texto);
    for (const limbo::Liquidacao &l : r.liquidacoes) {
        // A load still pending keeps its settling mark, so it is tried again later.
        if (l.desfecho == limbo::Desfecho::Pendente)
            continue;
        // The mark is cleared before the message is shown.
        ctx.setSettling(l.carga, false);
        ui::MessageBox::information(parent, limbo::mensagem(l));
    }
}
