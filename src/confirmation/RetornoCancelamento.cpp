#include "RetornoCancelamento.h"

#include "data/AppContext.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"

namespace confirmacao {

const QString SqlLerCancelamento = QStringLiteral(
    "SELECT CAR_ALGUEMMECHENDO, CAR_TRANSMITIDO, CAR_FINALIZADO, CAR_TOTALCARGA FROM CARGAS WHERE CAR_CODIGO = :CAR_CODIGO");

QString verificarRetorno(AppContext &ctx, int carga)
{
    db::Query q(ctx.DBColetas());
    q.setUnidirectional(true);
    q.setSql(QStringLiteral("SELECT CAR_TRANSMITIDO FROM CARGAS WHERE CAR_CODIGO = :CAR_CODIGO"));
    q.setParam(QStringLiteral("CAR_CODIGO"), carga);
    q.open();
    const QString transmitido = q.eof() || q.field(0).isNull() ? QString() : q.field(0).asString();
    q.close();
    if (transmitido != QLatin1String("S"))
        return msg::NaoConfirmada;
    if (ctx.integrationMode() && descargaExiste(*ctx.DBQuorvel(), carga))
        return msg::LancadaNoQuorvel;
    return QString();
}

void retornarCarga(db::Database &coletas, int carga)
{
    db::Query q(&coletas);
    q.setSql(QStringLiteral("UPDATE CARGAS SET CAR_TRANSMITIDO = :CAR_TRANSMITIDO WHERE CAR_CODIGO  = :CAR_CODIGO"));
    q.setParam(QStringLiteral("CAR_TRANSMITIDO"), QStringLiteral("N"));
    q.setParam(QStringLiteral("CAR_CODIGO"), carga);
    q.execSql();
    coletas.defaultTransaction()->commitRetaining();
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
    e.existe = !q.isEmpty();
    e.alguemMechendo = texto("CAR_ALGUEMMECHENDO");
    e.transmitido = texto("CAR_TRANSMITIDO");
    e.finalizado = texto("CAR_FINALIZADO");
    e.totalCarga = q.field(QStringLiteral("CAR_TOTALCARGA")).asDouble();
    return e;
}

QString decisaoCancelamento(bool integracao, const QString &finalizado, const QString &transmitido, double totalCarga)
{
    if (integracao)
        return totalCarga == 0 && finalizado == QLatin1String("S") ? QString() : msg::CancelNaoFinalizada;
    if (finalizado != QLatin1String("S"))
        return msg::CancelNaoFinalizada;
    if (transmitido == QLatin1String("S"))
        return msg::CancelJaConfirmada;
    return QString();
}

bool excluirCarga(db::Database &coletas, int carga)
{
    db::Transaction *tr = coletas.defaultTransaction();
    db::Query q(&coletas);
    return db::rollbackRetainingOnFailure(tr, [&] {
        // Hold the row first: a claim of the edit lock made since the check
        // wins, and one made from now on waits and finds the load gone.
        q.setSql(QStringLiteral("UPDATE CARGAS SET CAR_ALGUEMMECHENDO = CAR_ALGUEMMECHENDO WHERE CAR_CODIGO = :CAR_CODIGO "
                                "AND (CAR_ALGUEMMECHENDO IS NULL OR CAR_ALGUEMMECHENDO <> 'S')"));
        q.setParam(QStringLiteral("CAR_CODIGO"), carga);
        bool livre = false;
        try {
            q.execSql();
            livre = q.rowsAffected() == 1;
        } catch (const db::DbError &e) {
            if (!e.isLockConflict())
                throw;
        }
        if (!livre) {
            tr->rollbackRetaining();
            return false;
        }
        q.setSql(QStringLiteral("DELETE FROM COLETAS WHERE CAR_CODIGO = :CAR_CODIGO"));
        q.setParam(QStringLiteral("CAR_CODIGO"), carga);
        q.execSql();
        q.setSql(QStringLiteral("DELETE FROM CARGAS WHERE CAR_CODIGO = :CAR_CODIGO"));
        q.setParam(QStringLiteral("CAR_CODIGO"), carga);
        q.execSql();
        // One commit: the collections never go without their load.
        tr->commitRetaining();
        return true;
    });
}

} // namespace confirmacao
