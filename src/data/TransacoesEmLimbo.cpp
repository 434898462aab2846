#include "TransacoesEmLimbo.h"

#include "AppContext.h"
#include "platform/db/Database.h"
#include "platform/db/Limbo.h"
#include "platform/ui/MessageBox.h"

#include <QSet>

void resolverTransacoesEmLimbo(QWidget *parent, AppContext &ctx)
{
    QList<db::Database *> bases;
    for (db::Database *b : {ctx.DBColetas(), ctx.DBQuorvel()})
        if (b && b->isOpen())
            bases.append(b);
    if (bases.isEmpty())
        return;
    const db::LimboResolution r = db::resolveLimbo(bases);
    if (r.errors.isEmpty())
        return;
    QSet<QString> vistas;
    QString texto = QStringLiteral("Existem transações pendentes (em limbo) que o programa não conseguiu resolver.\r"
                                   "Registros gravados por elas não podem ser lidos até que sejam resolvidas.\r");
    for (const QString &e : r.errors)
        texto += e + QLatin1Char('\r');
    for (const db::LimboTransaction &t : r.unresolved)
        if (!vistas.contains(t.database)) {
            vistas.insert(t.database);
            texto += QStringLiteral("\rPeça ao administrador do banco de dados para executar:\r"
                                    "gfix -two_phase all -user SYSDBA -password <senha> %1")
                         .arg(t.database);
        }
    ui::MessageBox::warning(parent, texto);
}
