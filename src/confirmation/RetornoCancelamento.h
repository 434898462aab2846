#pragma once

// Returning a confirmed load for a new confirmation, and cancelling (deleting)
// a load that will never be confirmed.

#include "ConfirmacaoLogic.h"

namespace confirmacao {

// Returning a confirmed load: the refusal message or empty. Throws on read errors.
QString verificarRetorno(AppContext &ctx, int carga);
void retornarCarga(db::Database &coletas, int carga);

extern const QString SqlLerCancelamento; // the cancellation's read of the load

// The cancellation's read: the lock flag, the two state flags and the volume
// (the other fields stay empty). Throws db::DbError.
EstadoCarga lerCancelamento(db::Database &coletas, int carga);
// Cancelling: the decision of the table (empty = delete, else the reason).
QString decisaoCancelamento(bool integracao, const QString &finalizado, const QString &transmitido, double totalCarga);
// Deletes the collections and the load in one commit, unless a workstation
// has claimed the load's edit lock meanwhile (then nothing is deleted and
// false is returned).
bool excluirCarga(db::Database &coletas, int carga);

} // namespace confirmacao
