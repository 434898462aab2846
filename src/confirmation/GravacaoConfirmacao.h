#pragma once

// What a confirmation writes: the rows of the ERP database and the update of
// the load, in one transaction over both databases.

#include "ConfirmacaoLogic.h"
#include "data/TransacoesEmLimbo.h"
#include "platform/db/Database.h"

#include <functional>
#include <memory>

class QWidget;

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
// of a confirmation's two-phase write). usuario and estacao are what the rows
// record as who and where.
class ExportacaoErp {
public:
    ExportacaoErp(db::Transaction *erp, const QString &usuario, const QString &estacao);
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

// The CARGAS update of a confirmation in the given transaction, without
// commit; usuario is the confirming user. Returns the rows changed: 1, or 0
// when the load no longer exists.
int atualizarCarga(db::Transaction &tr, const QString &usuario, const DadosConfirmacao &d);

enum class Gravacao {
    Confirmada,       // found in both databases by the read-back
    CargaInexistente, // the load was deleted meanwhile: nothing kept
    JaNoQuorvel       // the ERP holds the load already: nothing written
};

// The steps of the two-phase write, in order.
enum class Etapa {
    AntesDoCommit,   // every row written, nothing prepared
    ErpPreparado,    // between the two prepares
    AmbosPreparados, // after both prepares, before any commit
    ErpConfirmado,   // between the two commits
    Confirmado       // both committed, before the read-back
};

struct OpcoesGravacao {
    // Called on the job's thread.
    Progresso progresso;
    // Called at each step, on the job's thread; empty in the program (tests
    // stand faults there).
    std::function<void(Etapa)> etapa;
};

// The write failed after a database may already have kept it: the outcome
// is settled by the limbo resolution once both databases answer
// (limbo::resolver). message() is the operator's text.
class GravacaoEmDuvida : public db::DbError {
public:
    GravacaoEmDuvida(int carga, bool coletasPerdida, bool erpPerdida);
    int carga() const { return m_carga; }
    bool conexaoPerdida() const { return m_coletasPerdida || m_erpPerdida; }
    // Which of the write's connections were lost (the program's to the same
    // databases are lost too: the server or the network went away).
    bool coletasPerdida() const { return m_coletasPerdida; }
    bool erpPerdida() const { return m_erpPerdida; }

private:
    int m_carga;
    bool m_coletasPerdida;
    bool m_erpPerdida;
};

// "Gravar Carga" off the window's thread, run to its end (the job is past
// its point of no return from the start), on attachments of the job.
//
// In integration mode: the ERP must not hold the load yet (a row held in
// limbo resolved on the spot), the date rule is read, the edit lock must
// still be this workstation's (garantirBloqueio); then one two-phase
// transaction over both databases: the ERP rows, the collection list read
// afresh in that same transaction (never the list on screen), and the CARGAS
// update; then both databases are read back in fresh transactions. Without
// integration: the lock, then the CARGAS update alone.
// Returns Confirmada only when the read-back found the confirmation in both
// databases. Throws GravacaoEmDuvida when one database may hold it and the
// other not; CargaOcupada when the load's row was held past the wait; any
// other failure kept nothing (a lost connection comes as that connection's
// error).
Gravacao gravarConfirmacao(db::JobControl &job, const Sessao &sessao, const DadosConfirmacao &d, const QDate &dataCarga,
                           const OpcoesGravacao &opcoes = {});

// Settles loads whose confirmation was in doubt (limbo::resolver) as a
// background job with attachments of its own, the window painting
// meanwhile; a load settled either way is no longer marked in the context.
// Throws db::Cancelled when the operator cancels the wait.
limbo::Relatorio liquidarAgora(QWidget *parent, AppContext &ctx, const QList<int> &cargas);

} // namespace confirmacao
