#pragma once

// Returning a confirmed load for a new confirmation, and cancelling (deleting)
// a load that will never be confirmed.

#include "ConfirmacaoLogic.h"

namespace confirmacao {

// Returning a confirmed load: the refusal message or empty. The ERP is
// consulted only when given. Throws on read errors.
QString verificarRetorno(db::Database &coletas, db::Database *erp, int carga);
// Marks the load unconfirmed and commits. A row held past the wait throws
// CargaOcupada; a change committed during the wait keeps nothing and gives false.
bool retornarCarga(db::Database &coletas, int carga, const AntesDoCommit &antesDoCommit = {});

extern const QString SqlLerCancelamento; // the cancellation's read of the load

// The cancellation's read: the lock flag, the two state flags and the volume
// (the other fields stay empty). Throws db::DbError.
EstadoCarga lerCancelamento(db::Database &coletas, int carga);
// Cancelling: the decision of the table (empty = delete, else the reason).
QString decisaoCancelamento(bool integracao, const QString &finalizado, const QString &transmitido, double totalCarga);
// Deletes the collections and the load in one commit, unless a workstation
// has claimed the load's edit lock meanwhile or the row changed while this
// waited for it (then nothing is deleted and false is returned). A row or a
// collection held past the wait throws CargaOcupada.
bool excluirCarga(db::Database &coletas, int carga, const AntesDoCommit &antesDoCommit = {});

// "Retornar Carga" and "Cancelar Carga" off the window's thread, on an
// attachment of the job: the reads, the rules, the write. A read that fails
// comes back as Falha ("Retornar Carga") or as the refusal's reason
// ("Cancelar Carga"); a lost connection, CargaOcupada and db::Cancelled are
// thrown. For the cancellation, Feita carries the success message; a load
// deleted elsewhere meanwhile is Feita with no message.
Resposta retornar(db::JobControl &job, const Sessao &sessao, int carga);
Resposta cancelar(db::JobControl &job, const Sessao &sessao, int carga);

} // namespace confirmacao
