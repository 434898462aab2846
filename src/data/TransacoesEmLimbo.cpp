/*
 * Settles two-phase-commit transactions left in limbo across the collections database and the ERP,
 * reports where each asked load stands, and builds the operator's texts. Each resolver overload
 * gets its database handles in its own way and then calls the pointer overload. That overload
 * hands the usable handles to db::resolveLimbo. When a stuck transaction belongs to the
 * collections database, it lists the held loads, and it reads each load in fresh read-only
 * transactions. The Relatorio then feeds mensagem and mensagemLeituraPresa, which share detalhes
 * for the reasons and the gfix commands.
 */
#include "TransacoesEmLimbo.h"

#include "AppContext.h"
#include "platform/db/Query.h"

#include <QSet>

namespace limbo {

namespace {

// Shared by every fresh read here (lerSituacao and the per-candidate reads in cargasPresas), so
// each read sees only committed rows.
constexpr db::TransactionOptions LeituraNova{true, true, false, true}; // read committed, no wait, read only

// Null, closed or lost handles are excluded, so they are never passed to resolveLimbo or
// lerSituacao.
bool usavel(const db::Database *b) { return b && b->isOpen() && !b->isConnectionLost(); }

// One gfix line for the administrator; acao carries the option with its arguments, e.g. "-commit
// 42" or "-list".
QString comando(const QString &acao, const QString &base)
{
    return QStringLiteral("gfix %1 -user SYSDBA -password <senha> %2").arg(acao, base);
}

// Why a transaction was left, in the operator's words.
QString motivo(const db::LimboOutcome &o)
{
    // Two outcomes have fixed texts; for the rest the reason is checked in order: no parts
    // recorded, then the first part whose database is not open here, then the first part whose
    // state is Unknown.
    const QList<db::LimboPart> &partes = o.transaction.description.parts;
    switch (o.action) {
    case db::LimboOutcome::LeftInconsistent:
        return QStringLiteral("as bases de dados discordam (uma gravou a confirmação e a outra a desfez); "
                              "é preciso decidir à mão");
    case db::LimboOutcome::Failed:
        return QStringLiteral("o servidor não permitiu que o programa a resolvesse (o usuário do programa não é dono "
                              "da base de dados)");
    default:
        break;
    }
    // partDatabases.value(i) and states.value(i) give empty or default values past the end of
    // their lists, so a short list counts as "not open" or "not Unknown" at that index.
    if (partes.isEmpty())
        return QStringLiteral("ela não registra as outras bases de dados da confirmação");
    for (int i = 0; i < partes.size(); ++i)
        if (o.partDatabases.value(i).isEmpty())
            return QStringLiteral("a outra base de dados da confirmação (%1) não está aberta neste programa")
                .arg(partes.at(i).path);
    for (int i = 0; i < partes.size(); ++i)
        if (o.states.value(i) == db::PartState::Unknown)
            return QStringLiteral("não foi possível saber o estado da transação na base de dados %1")
                .arg(o.partDatabases.value(i));
    return QStringLiteral("o estado das outras bases de dados não é conhecido");
}

// The commands that settle the transactions left, each database named once
// (as this program names it when it has it open, else as the description does).
QStringList comandos(const QList<db::LimboOutcome> &deixadas, bool *precisaRegra)
{
    // A Failed outcome gets a direct -commit or -rollback of its id on its own database. Any other
    // outcome sets precisaRegra and collects its database and every part's database. The open name
    // is preferred; the description's path is used when that name is empty.
    QStringList out;
    QStringList bases;
    for (const db::LimboOutcome &o : deixadas) {
        const QString base = o.transaction.database;
        if (o.action == db::LimboOutcome::Failed && o.verdict == db::Verdict::Commit) {
            out << comando(QStringLiteral("-commit %1").arg(o.transaction.id), base);
        } else if (o.action == db::LimboOutcome::Failed) {
            out << comando(QStringLiteral("-rollback %1").arg(o.transaction.id), base);
        } else {
            *precisaRegra = true;
            if (!bases.contains(base))
                bases << base;
            const QList<db::LimboPart> &partes = o.transaction.description.parts;
            for (int i = 0; i < partes.size(); ++i) {
                const QString b = o.partDatabases.value(i).isEmpty() ? partes.at(i).path : o.partDatabases.at(i);
                if (!b.isEmpty() && !bases.contains(b))
                    bases << b;
            }
        }
    }
    // All -list lines come before all -two_phase lines. Example: one inconsistent transaction in
    // the collections database with one part in the ERP gives list on collections, list on ERP,
    // two_phase on collections, two_phase on ERP.
    for (const QString &b : std::as_const(bases))
        out << comando(QStringLiteral("-list"), b);
    for (const QString &b : std::as_const(bases))
        out << comando(QStringLiteral("-two_phase all"), b);
    // Drops repeated -commit/-rollback lines for the same id and database.
    out.removeDuplicates();
    return out;
}

// A load with neither user nor computer shows as its bare number. When either one is present, both
// slots are filled, and a missing one shows as empty text.
QString nomesDasCargas(const QList<CargaPresa> &presas)
{
    QStringList partes;
    for (const CargaPresa &p : presas) {
        QString t = QString::number(p.carga);
        if (!p.usuario.isEmpty() || !p.computador.isEmpty())
            t += QStringLiteral(" (confirmação iniciada por %1 no computador %2)").arg(p.usuario, p.computador);
        partes << t;
    }
    return partes.join(QStringLiteral(", "));
}

// Reasons, held loads and commands for what was left.
QString detalhes(const Relatorio &r, const QList<db::LimboOutcome> &deixadas, bool nomearPresas)
{
    // Lines are separated by '\r', as in every operator text in this file.
    QString t;
    for (const db::LimboOutcome &o : deixadas)
        t += QStringLiteral("- transação %1 na base de dados %2: %3.\r").arg(o.transaction.id).arg(o.transaction.database,
                                                                                               motivo(o));
    for (const db::LimboReadError &e : r.resolucao.errors)
        t += QStringLiteral("- a base de dados %1 não pôde ser consultada.\r").arg(e.database);
    if (nomearPresas && !r.presas.isEmpty())
        t += QStringLiteral("Carga presa: %1.\r").arg(nomesDasCargas(r.presas));
    t += QStringLiteral("Até que sejam resolvidas, os registros gravados por elas não podem ser lidos.\r");
    bool regra = false;
    QStringList cmds = comandos(deixadas, &regra);
    // With no stuck outcomes, only read errors or a held row are left. The fallback then offers
    // -list and -two_phase all on each named database, along with the rule text.
    if (cmds.isEmpty()) {
        regra = true;
        for (const QString &b : {r.coletas, r.erp})
            if (!b.isEmpty())
                cmds << comando(QStringLiteral("-list"), b) << comando(QStringLiteral("-two_phase all"), b);
    }
    t += QStringLiteral("\rPeça ao administrador do banco de dados para executar, como SYSDBA:\r") + cmds.join(QLatin1Char('\r'));
    if (regra)
        t += QStringLiteral("\r\rO gfix -list mostra cada transação nas duas bases de dados. Se ele disser que todas as "
                            "partes foram preparadas (\"All subtransactions have been prepared\"), desfaça-a nas duas "
                            "bases com gfix -rollback e o número de cada uma.");
    return t;
}

} // namespace

// ---- resolution -----------------------------------------------------------------

Relatorio resolver(db::Database *coletas, db::Database *erp, const QList<int> &cargas)
{
    // Names are recorded even for unusable handles so that the commands can still name those
    // databases; only usable ones are resolved.
    Relatorio r;
    QList<db::Database *> bases;
    if (coletas) {
        r.coletas = coletas->databaseName();
        if (usavel(coletas))
            bases << coletas;
    }
    if (erp) {
        r.erp = erp->databaseName();
        if (usavel(erp))
            bases << erp;
    }
    r.resolucao = db::resolveLimbo(bases);
    bool presasNasColetas = false;
    // Held loads are read only when a stuck transaction's database name equals the collections
    // name; stuck ERP transactions alone skip this read.
    for (const db::LimboOutcome &o : r.resolucao.stuck())
        if (o.transaction.database == r.coletas)
            presasNasColetas = true;
    if (presasNasColetas) {
        try {
            // Errors are swallowed; presas stays empty, and the texts then fall back to the
            // generic wording.
            r.presas = cargasPresas(*coletas);
        } catch (const db::DbError &) {
        }
    }
    for (int carga : cargas) {
        Liquidacao l;
        l.carga = carga;
        // Without both databases usable, the load stays Pendente with lida false. A DbError caught
        // below leaves the same state.
        if (usavel(coletas) && usavel(erp)) {
            try {
                l.situacao = lerSituacao(*coletas, *erp, carga);
                l.lida = true;
                l.desfecho = desfechoDe(l.situacao);
            } catch (const db::DbError &) {
                // a row still held, or a database that stopped answering
            }
        }
        r.liquidacoes << l;
    }
    return r;
}

Relatorio resolver(const QString &coletas, const QString &erp, const QList<int> &cargas)
{
    db::Database c, e;
    c.setDatabaseName(coletas);
    e.setDatabaseName(erp);
    for (db::Database *b : {&c, &e}) {
        // Blank names are not opened, and open failures are swallowed; the pointer overload's
        // usavel check then leaves those databases out.
        if (b->databaseName().trimmed().isEmpty())
            continue;
        try {
            b->open();
        } catch (const db::DbError &) {
        }
    }
    // A blank erp string passes null, so no ERP work is attempted.
    Relatorio r = resolver(&c, erp.trimmed().isEmpty() ? nullptr : &e, cargas);
    // The names are overwritten with the strings exactly as given, blanks included.
    r.coletas = coletas;
    r.erp = erp;
    return r;
}

Relatorio resolver(db::JobControl &job, const db::Connection &coletas, const db::Connection &erp,
                   const QList<int> &cargas)
{
    // A blank name or a failed attach yields null, so that database is left pending. After a
    // failed attach, cancellation is checked first.
    auto anexar = [&job](const db::Connection &c) -> db::Database * {
        if (c.name.trimmed().isEmpty())
            return nullptr;
        try {
            return &job.attach(c);
        } catch (const db::DbError &) {
            job.checkCancelled();
            return nullptr;
        }
    };
    db::Database *c = anexar(coletas);
    db::Database *e = anexar(erp);
    // Cancellation is checked once more after both attaches, before the resolution starts.
    job.checkCancelled();
    Relatorio r = resolver(c, e, cargas);
    r.coletas = coletas.name;
    r.erp = erp.name;
    return r;
}

Situacao lerSituacao(db::Database &coletas, db::Database &erp, int carga)
{
    Situacao s;
    {
        // Each read lives in its own block, so the ERP transaction and query end before the
        // collections read begins.
        db::Transaction tr(&erp, LeituraNova);
        db::Query q(&erp, &tr);
        q.setSql(QStringLiteral("SELECT COUNT(*) FROM DESCARGAS WHERE DES_CODIGO = :DES_CODIGO"));
        q.setParam(QStringLiteral("DES_CODIGO"), carga);
        q.open();
        s.descarga = q.field(0).asInteger() > 0;
    }
    {
        db::Transaction tr(&coletas, LeituraNova);
        db::Query q(&coletas, &tr);
        q.setSql(QStringLiteral("SELECT CAR_TRANSMITIDO FROM CARGAS WHERE CAR_CODIGO = :CAR_CODIGO"));
        q.setParam(QStringLiteral("CAR_CODIGO"), carga);
        q.open();
        // A missing row, a null or any value other than exactly "S" counts as not transmitted.
        s.transmitida = !q.eof() && !q.field(0).isNull() && q.field(0).asString() == QLatin1String("S");
    }
    return s;
}

// Example: descarga true, transmitida false gives Pendente; only matching flags settle the load.
Desfecho desfechoDe(const Situacao &s)
{
    if (s.descarga && s.transmitida)
        return Desfecho::ConfirmadaNasDuas;
    if (!s.descarga && !s.transmitida)
        return Desfecho::EmNenhuma;
    return Desfecho::Pendente;
}

QList<CargaPresa> cargasPresas(db::Database &coletas)
{
    // A load being confirmed carries its edit lock, committed before the
    // confirmation's write: the candidates are read past the limbo rows,
    // then each is read normally; the held ones fail.
    QList<CargaPresa> candidatas;
    // This pass skips limbo rows, so it also finds loads that are merely being edited. The per-row
    // reads below separate those from the held ones.
    db::readIgnoringLimbo(coletas, [&](db::Transaction *tr) {
        db::Query q(&coletas, tr);
        q.setSql(QStringLiteral("SELECT CAR_CODIGO, CAR_USUARIOMECHENDO, CAR_COMPUTADORMECHENDO FROM CARGAS "
                                "WHERE CAR_ALGUEMMECHENDO = 'S'"));
        q.open();
        while (!q.eof()) {
            candidatas << CargaPresa{q.field(0).asInteger(), q.field(1).isNull() ? QString() : q.field(1).asString(),
                                     q.field(2).isNull() ? QString() : q.field(2).asString()};
            q.next();
        }
    });
    QList<CargaPresa> presas;
    // Each candidate is re-read normally in its own transaction. Only a limbo error marks it held;
    // a successful read or any other DbError drops it.
    for (const CargaPresa &c : std::as_const(candidatas)) {
        db::Transaction tr(&coletas, LeituraNova);
        db::Query q(&coletas, &tr);
        q.setSql(QStringLiteral("SELECT CAR_CODIGO FROM CARGAS WHERE CAR_CODIGO = :CAR_CODIGO"));
        q.setParam(QStringLiteral("CAR_CODIGO"), c.carga);
        try {
            q.open();
        } catch (const db::DbError &e) {
            if (db::isRecordInLimbo(e))
                presas << c;
        }
    }
    return presas;
}

Relatorio resolverNaHora(AppContext &ctx)
{
    // The ERP is used only in integration mode; no loads are passed, so liquidacoes comes back
    // empty.
    return resolver(ctx.DBColetas(), ctx.integrationMode() ? ctx.DBQuorvel() : nullptr);
}

void resolverAntesDeListar(AppContext &ctx)
{
    db::Database *coletas = ctx.DBColetas();
    // Full resolution runs only when collections is usable and lists a limbo transaction;
    // otherwise the list proceeds untouched.
    if (!usavel(coletas) || db::listLimbo(*coletas).isEmpty())
        return;
    const Relatorio r = resolverNaHora(ctx);
    // Only a transaction still stuck in collections stops the list; one stuck only in the ERP does
    // not. Carga 0 lets the text name the held loads or fall back to generic wording.
    for (const db::LimboOutcome &o : r.resolucao.stuck())
        if (o.transaction.database == coletas->databaseName())
            throw ErroLimbo(mensagemLeituraPresa(r, 0));
}

// ---- texts ------------------------------------------------------------------------

QString mensagem(const Relatorio &r)
{
    const QList<db::LimboOutcome> deixadas = r.resolucao.stuck();
    // No stuck transactions and no read errors give an empty text, so the caller shows nothing.
    if (deixadas.isEmpty() && r.resolucao.errors.isEmpty())
        return QString();
    return QStringLiteral("Há confirmações de carga interrompidas entre as duas fases da gravação (transações em "
                          "limbo) que o programa não pôde resolver sozinho:\r")
        + detalhes(r, deixadas, true);
}

QString mensagemLeituraPresa(const Relatorio &r, int carga)
{
    QString quem;
    // An explicit load number wins over the list of held loads.
    if (carga > 0)
        quem = QStringLiteral("A carga %1 está presa").arg(carga);
    else if (!r.presas.isEmpty())
        quem = QStringLiteral("A carga %1 está presa").arg(nomesDasCargas(r.presas));
    else
        quem = QStringLiteral("Uma carga está presa");
    return quem
        + QStringLiteral(" por uma confirmação interrompida entre as duas fases da gravação (transação em limbo), e "
                         "seus dados não podem ser lidos até que ela seja resolvida.\rO programa tentou resolvê-la e "
                         "não pôde:\r")
        + detalhes(r, r.resolucao.stuck(), false);
}

// Pendente returns empty, so callers stay silent until a later resolution settles the load.
QString mensagem(const Liquidacao &l)
{
    switch (l.desfecho) {
    case Desfecho::ConfirmadaNasDuas:
        return QStringLiteral("A confirmação da carga %1, que havia sido interrompida, foi concluída: a carga está "
                              "confirmada na base de dados do Quorvel e na das Coletas.")
            .arg(l.carga);
    case Desfecho::EmNenhuma:
        return QStringLiteral("A confirmação da carga %1, que havia sido interrompida, foi desfeita: nada dela ficou "
                              "gravado, nem na base de dados do Quorvel nem na das Coletas.\rA carga pode ser "
                              "confirmada novamente.")
            .arg(l.carga);
    case Desfecho::Pendente:
        break;
    }
    return QString();
}

QString mensagemEmDuvida(int carga)
{
    return QStringLiteral("A gravação da carga %1 foi interrompida depois que uma das bases de dados já a havia "
                          "aceitado, e ainda não se sabe se ela ficou nas duas.\rO programa vai concluí-la ou "
                          "desfazê-la nas duas bases de dados assim que ambas responderem, e avisará o resultado.\r"
                          "Não exclua a carga no Quorvel.")
        .arg(carga);
}

QString mensagemEmLiquidacao(int carga)
{
    return QStringLiteral("A confirmação da carga %1 foi interrompida e ainda está sendo concluída: o programa vai "
                          "completá-la ou desfazê-la nas duas bases de dados assim que ambas responderem.\rNão exclua "
                          "a carga no Quorvel; aguarde o aviso do resultado.")
        .arg(carga);
}

} // namespace limbo
