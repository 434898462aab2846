#pragma once

// Confirmations cut between the two phases of their commit, as the program
// meets them: at every start, when a read meets a row one of them still
// holds, and for the loads whose confirmation ended in doubt. No widget: the
// resolution runs on any thread over attachments that thread opened, and
// returns a plain report; the operator's texts come from plain functions.

#include "platform/db/Database.h"
#include "platform/db/Job.h"
#include "platform/db/Limbo.h"

#include <QList>
#include <QString>

class AppContext;

namespace limbo {

// A load whose row in the collections database a limbo transaction holds,
// with the workstation that was confirming it (its edit lock).
struct CargaPresa {
    int carga = 0;
    QString usuario;
    QString computador;
};

// Where a load whose confirmation was in doubt stands, read afresh in both
// databases.
struct Situacao {
    bool descarga = false;    // its DESCARGAS row exists in the ERP
    bool transmitida = false; // CAR_TRANSMITIDO = 'S' in the collections database
};

enum class Desfecho {
    ConfirmadaNasDuas, // the confirmation is in both databases
    EmNenhuma,         // in neither: it can be confirmed again
    Pendente           // not settled yet (a database does not answer, a row is held, or they disagree)
};

struct Liquidacao {
    int carga = 0;
    Desfecho desfecho = Desfecho::Pendente;
    bool lida = false; // both databases were read (situacao holds what they said)
    Situacao situacao;
};

// What a resolution did.
struct Relatorio {
    db::LimboResolution resolucao;
    QList<CargaPresa> presas;        // loads still held in the collections database
    QList<Liquidacao> liquidacoes;   // one per load asked about
    QString coletas;                 // connection strings, for the commands shown
    QString erp;
};

// Resolves the limbo transactions of both databases by the two-phase rules
// (db::resolveLimbo), then reads where each load in `cargas` stands. erp may be
// null or closed (no integration): what needs it is left pending. Never throws.
Relatorio resolver(db::Database *coletas, db::Database *erp, const QList<int> &cargas = {});
// The same with attachments of its own, opened and closed here (for a
// worker thread, or when the program's own attachments are lost).
Relatorio resolver(const QString &coletas, const QString &erp, const QList<int> &cargas = {});
// The same on attachments of a background job (erp with an empty name: no
// integration); a database that cannot be attached is left pending.
Relatorio resolver(db::JobControl &job, const db::Connection &coletas, const db::Connection &erp,
                   const QList<int> &cargas = {});

// Reads where a load stands in both databases, each in a fresh read-only
// transaction. Throws db::DbError (a row still held in limbo included).
Situacao lerSituacao(db::Database &coletas, db::Database &erp, int carga);
Desfecho desfechoDe(const Situacao &s);

// The loads whose row a limbo transaction holds (read past the limbo rows).
QList<CargaPresa> cargasPresas(db::Database &coletas);

// ---- texts -------------------------------------------------------------------

// What the resolution could not settle, with the commands to run; empty when
// the operator needs no word (transactions a live workstation holds are its
// own business).
QString mensagem(const Relatorio &r);
// The outcome of a load whose confirmation was in doubt; empty while pending.
QString mensagem(const Liquidacao &l);
// Right after a confirmation was cut in doubt.
QString mensagemEmDuvida(int carga);
// Refusal of any action on a load whose confirmation is being settled.
QString mensagemEmLiquidacao(int carga);

// ---- reads that meet a row held in limbo -----------------------------------------

// A read that met a row held in limbo and could not be helped: its message
// says which load is held and what to run.
class ErroLimbo : public db::DbError {
public:
    explicit ErroLimbo(const QString &texto) : db::DbError(texto) {}
};

// Resolves the limbo transactions of the program's open databases on the spot,
// for a read that met a held row.
Relatorio resolverNaHora(AppContext &ctx);
// The text for a read that still meets a held row after that (carga: the
// load the read was about, 0 when it was a list).
QString mensagemLeituraPresa(const Relatorio &r, int carga);

// Runs a read; when it meets a row held in limbo, resolves on the spot (with
// resolverAgora) and runs it once more; a row still held then throws ErroLimbo.
template <typename R, typename F>
auto lerResolvendoLimboCom(R &&resolverAgora, F &&leitura, int carga) -> decltype(leitura())
{
    try {
        return leitura();
    } catch (const db::DbError &e) {
        if (!db::isRecordInLimbo(e))
            throw;
    }
    const Relatorio r = resolverAgora();
    try {
        return leitura();
    } catch (const db::DbError &e) {
        if (!db::isRecordInLimbo(e))
            throw;
        throw ErroLimbo(mensagemLeituraPresa(r, carga));
    }
}

// The same over the program's open databases.
template <typename F>
auto lerResolvendoLimbo(AppContext &ctx, F &&leitura, int carga = 0) -> decltype(leitura())
{
    return lerResolvendoLimboCom([&ctx] { return resolverNaHora(ctx); }, std::forward<F>(leitura), carga);
}

// The same over attachments of a background job (erp null without integration).
template <typename F>
auto lerResolvendoLimbo(db::Database &coletas, db::Database *erp, F &&leitura, int carga = 0) -> decltype(leitura())
{
    return lerResolvendoLimboCom([&] { return resolver(&coletas, erp); }, std::forward<F>(leitura), carga);
}

// The same in a background job that attaches to the ERP only when a held row
// needs it (erp with an empty name: no integration).
template <typename F>
auto lerResolvendoLimbo(db::JobControl &job, db::Database &coletas, const db::Connection &erp, F &&leitura,
                        int carga = 0) -> decltype(leitura())
{
    return lerResolvendoLimboCom(
        [&] { return resolver(&coletas, erp.name.trimmed().isEmpty() ? nullptr : &job.attach(erp)); },
        std::forward<F>(leitura), carga);
}

// Before a list that is read row by row afterwards (the load list): a limbo
// transaction in the collections database is resolved first, and one that
// cannot be resolved throws ErroLimbo (the list would stop at its row).
void resolverAntesDeListar(AppContext &ctx);

} // namespace limbo
