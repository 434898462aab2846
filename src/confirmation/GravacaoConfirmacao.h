#pragma once

// What a confirmation writes: the rows of the ERP database and the update of
// the load, in one transaction over both databases.

#include "ConfirmacaoLogic.h"

#include <functional>
#include <memory>

namespace confirmacao {

extern const QStringList SqlInsertDescarga;
extern const QStringList SqlInsertColeta;
extern const QString SqlGenColetas;
extern const QStringList SqlAtualizarCarga;

struct Progresso {
    std::function<void(const QString &)> status;          // status bar text
    std::function<void(int valor, int maximo)> barra;     // progress bar
};

// The rows of one confirmation in the ERP database, with statements prepared
// once and executed per row, all in the given ERP transaction (the
// distributed one of a confirmation; TRQuorvel when none is given).
class ExportacaoErp {
public:
    explicit ExportacaoErp(AppContext &ctx, db::Transaction *erp = nullptr);
    ~ExportacaoErp();

    // Inserts DESCARGAS, then walks the collection list from first to last
    // inserting COLETA for each exported one. Commits nothing. Returns the
    // COLETA rows written.
    int escrever(const DadosConfirmacao &d, db::Query &coletas, RegraData regra, const QDate &dataCarga,
                 const Progresso &progresso = {});

    // The pieces, for tests.
    void inserirDescarga(const DadosConfirmacao &d, const QDateTime &agora);
    int proximoSeq();
    void inserirColeta(const DadosConfirmacao &d, int seq, const QDate &dataColeta, const QVariant &produtor,
                       double qtde, const QDateTime &agora);

private:
    struct Private;
    std::unique_ptr<Private> p;
};

// The CARGAS update of a confirmation in the given transaction (the
// collections one when none is given), without commit. Returns the rows
// changed: 1, or 0 when the load no longer exists.
int atualizarCarga(AppContext &ctx, const DadosConfirmacao &d, db::Transaction *tr = nullptr);

enum class Gravacao { Confirmada, CargaInexistente };

struct OpcoesGravacao {
    Progresso progresso;
    std::function<void()> antesDoCommit; // runs just before the final commit
};

// The whole write of a confirmation. In integration mode the ERP rows and
// the CARGAS update go in one transaction over both databases, committed in
// two phases: both databases keep the confirmation or neither does. Without
// integration the CARGAS update alone, in the collections transaction.
// Any failure rolls everything back and is thrown again; a CARGAS update
// that finds no row rolls everything back and returns CargaInexistente.
Gravacao gravarConfirmacao(AppContext &ctx, const DadosConfirmacao &d, db::Query *coletas, RegraData regra,
                           const QDate &dataCarga, const OpcoesGravacao &opcoes = {});

} // namespace confirmacao
