#include "ResolucaoLimbo.h"

#include "data/AppContext.h"
#include "data/TransacoesEmLimbo.h"
#include "platform/db/Database.h"
#include "platform/ui/MessageBox.h"

void resolverTransacoesEmLimbo(QWidget *parent, AppContext &ctx)
{
    const limbo::Relatorio r = limbo::resolver(ctx.DBColetas(), ctx.integrationMode() ? ctx.DBQuorvel() : nullptr,
                                               ctx.settlingLoads());
    avisarTransacoesEmLimbo(parent, ctx, r);
}

void avisarTransacoesEmLimbo(QWidget *parent, AppContext &ctx, const limbo::Relatorio &r)
{
    const QString texto = limbo::mensagem(r);
    if (!texto.isEmpty())
        ui::MessageBox::warning(parent, texto);
    for (const limbo::Liquidacao &l : r.liquidacoes) {
        if (l.desfecho == limbo::Desfecho::Pendente)
            continue;
        ctx.setSettling(l.carga, false);
        ui::MessageBox::information(parent, limbo::mensagem(l));
    }
}
