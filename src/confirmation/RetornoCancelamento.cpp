/*
 * Returns a confirmed load to the unconfirmed state, or deletes a load that will never be
 * confirmed. retornar checks through conferir with verificarRetorno, then calls retornarCarga.
 * cancelar reads the load's state through lerRegras and limbo::lerResolvendoLimbo, refuses when
 * the edit lock is set or decisaoCancelamento gives a reason, then calls excluirCarga. Both writes
 * go through escreverNaCarga, with job.pointOfNoReturn as the hook before the commit and
 * job.checkCancelled as the last chance to stop.
 */
#include "RetornoCancelamento.h"

#include "data/TransacoesEmLimbo.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"

namespace confirmacao {

const QString SqlLerCancelamento = QStringLiteral(
    "SELECT CAR_ALGUEMMECHENDO, CAR_TRANSMITIDO, CAR_FINALIZADO, CAR_TOTALCARGA FROM CARGAS WHERE CAR_CODIGO = :CAR_CODIGO");

QString verificarRetorno(db::Database &coletas, db::Database *erp, int carga)
{
    db::Query q(&coletas);
    q.setUnidirectional(true);
    q.setSql(QStringLiteral("SELECT CAR_TRANSMITIDO FROM CARGAS WHERE CAR_CODIGO = :CAR_CODIGO"));
    q.setParam(QStringLiteral("CAR_CODIGO"), carga);
    q.open();
    // A missing row or a null flag gives an empty string, so such a load is refused as not
    // confirmed.
    const QString transmitido = q.eof() || q.field(0).isNull() ? QString() : q.field(0).asString();
    q.close();
    if (transmitido != QLatin1String("S"))
        return msg::NaoConfirmada;
    // erp is null outside integration mode, and then the ERP check is skipped.
    if (erp && descargaExiste(*erp, carga))
        return msg::LancadaNoQuorvel;
    return QString();
}

bool retornarCarga(db::Database &coletas, int carga, const AntesDoCommit &antesDoCommit)
{
    return escreverNaCarga(coletas, carga, antesDoCommit, [&](db::Transaction &tr) {
        db::Query q(&coletas, &tr);
        q.setSql(QStringLiteral("UPDATE CARGAS SET CAR_TRANSMITIDO = :CAR_TRANSMITIDO WHERE CAR_CODIGO  = :CAR_CODIGO"));
        q.setParam(QStringLiteral("CAR_TRANSMITIDO"), QStringLiteral("N"));
        q.setParam(QStringLiteral("CAR_CODIGO"), carga);
        q.execSql();
        return true;
    });
}

EstadoCarga lerCancelamento(db::Database &coletas, int carga)
{
    db::Query q(&coletas);
    q.setSql(SqlLerCancelamento);
    q.setParam(QStringLiteral("CAR_CODIGO"), carga);
    q.open();
    auto texto = [&q](const char *campo) {
        const db::Field f = q.field(QString::fromLatin1(campo));
        return f.isNull() ? QString() : f.asString();
    };
    EstadoCarga e;
    // existe is false when no row came back.
    e.existe = !q.isEmpty();
    e.alguemMechendo = texto("CAR_ALGUEMMECHENDO");
    e.transmitido = texto("CAR_TRANSMITIDO");
    e.finalizado = texto("CAR_FINALIZADO");
    e.totalCarga = q.field(QStringLiteral("CAR_TOTALCARGA")).asDouble();
    return e;
}

QString decisaoCancelamento(bool integracao, const QString &finalizado, const QString &transmitido, double totalCarga)
{
    // In integration mode the flags are not consulted; deletion needs a zero total and a finalized
    // load. Example: totalCarga 0 with finalizado "S" gives empty (delete); 12.5 gives
    // CancelNaoFinalizada.
    if (integracao)
        return totalCarga == 0 && finalizado == QLatin1String("S") ? QString() : msg::CancelNaoFinalizada;
    // Outside integration mode the order of the tests decides: an unfinished load is refused
    // first, then a finalized load that was already transmitted.
    if (finalizado != QLatin1String("S"))
        return msg::CancelNaoFinalizada;
    if (transmitido == QLatin1String("S"))
        return msg::CancelJaConfirmada;
    return QString();
}

bool excluirCarga(db::Database &coletas, int carga, const AntesDoCommit &antesDoCommit)
{
    return escreverNaCarga(coletas, carga, antesDoCommit, [&](db::Transaction &tr) {
        db::Query q(&coletas, &tr);
        // Hold the row first: a claim of the edit lock made since the check
        // wins, and one made from now on waits and finds the load gone.
        q.setSql(QStringLiteral("UPDATE CARGAS SET CAR_ALGUEMMECHENDO = CAR_ALGUEMMECHENDO WHERE CAR_CODIGO = :CAR_CODIGO "
                                "AND (CAR_ALGUEMMECHENDO IS NULL OR CAR_ALGUEMMECHENDO <> 'S')"));
        q.setParam(QStringLiteral("CAR_CODIGO"), carga);
        q.execSql();
        // Zero rows means the edit lock was claimed or the row is gone. Returning false writes
        // nothing.
        if (q.rowsAffected() != 1)
            return false;
        try {
            q.setSql(QStringLiteral("DELETE FROM COLETAS WHERE CAR_CODIGO = :CAR_CODIGO"));
            q.setParam(QStringLiteral("CAR_CODIGO"), carga);
            q.execSql();
        } catch (const db::DbError &e) {
            // The load's row is ours: what waited was a collection another
            // workstation is changing.
            if (e.isLockConflict() && !e.isConnectionLost())
                throw CargaOcupada(carga);
            throw;
        }
        // The collections are deleted before their load, inside the same transaction.
        q.setSql(QStringLiteral("DELETE FROM CARGAS WHERE CAR_CODIGO = :CAR_CODIGO"));
        q.setParam(QStringLiteral("CAR_CODIGO"), carga);
        q.execSql();
        // One commit: the collections never go without their load.
        return true;
    });
}

Resposta retornar(db::JobControl &job, const Sessao &sessao, int carga)
{
    db::Database &coletas = job.attach(sessao.coletas);
    // The ERP database is attached only in integration mode; otherwise verificarRetorno receives
    // null.
    db::Database *erp = sessao.integracao ? &job.attach(sessao.erp) : nullptr;
    Resposta r;
    if (!conferir(r, coletas, erp, carga, [&] { return verificarRetorno(coletas, erp, carga); }))
        return r;
    job.checkCancelled();
    if (!retornarCarga(coletas, carga, [&job] { job.pointOfNoReturn(); })) {
        r.tipo = Resposta::Recusa;
        r.mensagem = msg::AlteradaAoMesmoTempo;
    }
    return r;
}

Resposta cancelar(db::JobControl &job, const Sessao &sessao, int carga)
{
    db::Database &coletas = job.attach(sessao.coletas);
    Resposta r;
    EstadoCarga e;
    if (!lerRegras(r, [&] {
            e = limbo::lerResolvendoLimbo(job, coletas, sessao.erp, [&] { return lerCancelamento(coletas, carga); }, carga);
        })) {
        // The read's error is the refusal's reason.
        r.tipo = Resposta::Recusa;
        // The read's error text is appended after the "cannot delete" prefix.
        r.mensagem = msg::NaoPodeExcluir + r.mensagem;
        return r;
    }
    if (e.alguemMechendo == QLatin1String("S")) {
        // Being confirmed elsewhere: deleting it now would leave that
        // workstation confirming a load that is gone.
        r.tipo = Resposta::Recusa;
        // lerCarga gives the full state, so the message can name who holds the lock.
        r.mensagem = mensagemTravaPerdida(lerCarga(coletas, carga));
        return r;
    }
    const QString motivo = decisaoCancelamento(sessao.integracao, e.finalizado, e.transmitido, e.totalCarga);
    if (!motivo.isEmpty()) {
        r.tipo = Resposta::Recusa;
        r.mensagem = msg::NaoPodeExcluir + motivo;
        return r;
    }
    job.checkCancelled();
    if (excluirCarga(coletas, carga, [&job] { job.pointOfNoReturn(); })) {
        r.mensagem = msg::excluida(carga);
        return r;
    }
    // Claimed by a confirmation, or changed, since the read; or deleted
    // elsewhere, which leaves nothing to say.
    const EstadoCarga h = lerCarga(coletas, carga);
    if (h.existe) {
        r.tipo = Resposta::Recusa;
        r.mensagem = mensagemTravaPerdida(h);
    }
    return r;
}

} // namespace confirmacao
