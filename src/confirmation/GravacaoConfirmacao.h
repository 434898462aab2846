#pragma once

// What a confirmation writes: the rows of the ERP database and the update of
// the load, in one transaction over both databases.

#include "ConfirmacaoLogic.h"
#include "data/TransacoesEmLimbo.h"
#include "platform/db/Database.h"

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
// once and executed per row, all in the given ERP transaction (the ERP part
// of a confirmation's two-phase write; TRQuorvel when none is given).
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

// The steps of the two-phase write, in order.
enum class Etapa {
    AntesDoCommit,   // every row written, nothing prepared
    ErpPreparado,    // between the two prepares
    AmbosPreparados, // after both prepares, before any commit
    ErpConfirmado,   // between the two commits
    Confirmado       // both committed, before the read-back
};

struct OpcoesGravacao {
    Progresso progresso;
    // Called at each step; empty in the program (tests stand faults there).
    std::function<void(Etapa)> etapa;
};

// The write failed after a database may already have kept it: the outcome
// is settled by the limbo resolution once both databases answer
// (limbo::resolver). message() is the operator's text.
class GravacaoEmDuvida : public db::DbError {
public:
    GravacaoEmDuvida(int carga, bool conexaoPerdida);
    int carga() const { return m_carga; }
    bool conexaoPerdida() const { return m_conexaoPerdida; }

private:
    int m_carga;
    bool m_conexaoPerdida;
};

// The whole write of a confirmation. In integration mode it runs on
// attachments of its own, one two-phase transaction over both databases: the
// ERP rows, the collection list read afresh in that same transaction (never
// the list on screen), and the CARGAS update; then both databases are read
// back in fresh transactions. Without integration the CARGAS update alone, in
// the collections transaction.
// Returns Confirmada only when the read-back found the confirmation in both
// databases. Throws GravacaoEmDuvida when one database may hold it and the
// other not; any other failure kept nothing (a lost connection marks the
// program's connection to that database lost and comes as its error). A
// CARGAS update that finds no row keeps nothing and returns CargaInexistente.
Gravacao gravarConfirmacao(AppContext &ctx, const DadosConfirmacao &d, RegraData regra, const QDate &dataCarga,
                           const OpcoesGravacao &opcoes = {});

// Settles loads whose confirmation was in doubt (limbo::resolver) on a
// worker thread with attachments of its own, the calling window repainting
// meanwhile; a load settled either way is no longer marked in the context.
limbo::Relatorio liquidarAgora(AppContext &ctx, const QList<int> &cargas);

} // namespace confirmacao
