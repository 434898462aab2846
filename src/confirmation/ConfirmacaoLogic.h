#pragma once

// Rules of the confirmation of a load, without any window: the checks before
// the dialog opens, the edit lock, the dialog's validations and date rules.
// What a confirmation writes: GravacaoConfirmacao.h; the return and the
// cancellation of loads: RetornoCancelamento.h.

#include "platform/db/Database.h"
#include "platform/db/Job.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

class AppContext;

namespace db {
class Query;
}

namespace confirmacao {

// ---- Statements -------------------------------------------------------------

extern const QString SqlLerCarga;          // the load's flags for the checks
extern const QString SqlDescargaExiste;    // DESCARGAS row of a load in the ERP
extern const QString SqlContarColetas;     // collections that reached the server
extern const QStringList SqlTomarBloqueio; // claims the edit lock (only when free)
extern const QString SqlLiberarBloqueio;   // frees the edit lock

// ---- Widths of the text columns written (longer values are cut) ------------

namespace largura {
constexpr int DigUsuario = 15;      // DESCARGAS/COLETA.DIG_USUARIO
constexpr int DigEstacao = 20;      // DESCARGAS/COLETA.DIG_ESTACAO
constexpr int Hora = 8;             // DES_HORAINICIO/FIM, CAR_DESCARGAHORAINICIO/FIM
constexpr int Crioscopia = 15;      // DES_CRIOSCOPIA, CAR_CRIOSCOPIA
constexpr int Placa = 10;           // DES_PLACA, CAR_PLACA
constexpr int Freteiro = 30;        // CAR_FRETEIRO
constexpr int MesAno = 4;           // COL_MESANO
constexpr int UsuarioCarga = 40;    // CAR_USUARIOCONFIRMACAO, CAR_USUARIOMECHENDO
constexpr int ComputadorCarga = 40; // CAR_COMPUTADORMECHENDO
}

QString cortar(const QString &texto, int largura);
// For the ERP's text columns (charset NONE): the text as the column will hold
// it, each character outside Windows-1252 as "?", cut to the width in bytes.
QString cortarNone(const QString &texto, int largura);

// ---- Messages ---------------------------------------------------------------

namespace msg {
extern const QString NaoFinalizada;
extern const QString JaConfirmada;
extern const QString VolumeZerado;
extern const QString JaNoQuorvel;
extern const QString ColetasFaltando;
extern const QString ConfirmadaComSucesso;
extern const QString ObrigatoriasFaltando; // followed by the reason
extern const QString CargaInexistente;    // the load was deleted meanwhile
extern const QString AlteradaAoMesmoTempo; // lost claim without a holder
extern const QString NaoConfirmada;        // return of an unconfirmed load
extern const QString LancadaNoQuorvel;     // return of a load still in the ERP
extern const QString NaoPodeExcluir;       // followed by the reason
extern const QString CancelNaoFinalizada;
extern const QString CancelJaConfirmada;
QString bloqueio(const QString &usuario, const QString &computador, const QDateTime &dataHora);
QString excluida(int carga);
// Another workstation's open transaction held the load's row past the wait.
QString ocupada(int carga);
// The checks of "Confirmar Carga" could not read the load.
QString naoConferida(const QString &erro);
// The dialog closed and its edit lock stays: the load's row was held past the
// wait, or the operator cancelled the release.
QString travaMantida(int carga, bool cancelada);
}

// ---- Context helpers --------------------------------------------------------

// CAR_CODIGO of the current load: the load list's current row, else the
// main window's hook; 0 when there is none.
int cargaAtual(const AppContext &ctx);

// What a background job of the confirmation needs from the window's
// context: plain values, taken on the window's thread.
struct Sessao {
    db::Connection coletas;
    db::Connection erp; // attached only in integration mode
    bool integracao = false;
    QString usuario;    // the current user name
    QString computador; // the workstation name
};
Sessao sessaoDe(AppContext &ctx);

// ---- Waiting for a load row another workstation holds ---------------------

// A write waits at most this long for the load row another workstation's
// open transaction holds, then gives up with nothing changed.
constexpr int EsperaPorLinhaSegundos = 2;
// Read committed, record version, that bounded wait, read-write.
db::TransactionOptions escritaComEsperaLimitada();

// Called by a write just before it commits (a job's point of no return).
using AntesDoCommit = std::function<void()>;

// After a lock conflict on the load's row: true when another transaction
// still holds it (the wait ran out), false when the conflict was a change
// committed while this one waited. Tries to lock the row without waiting.
bool cargaPresa(db::Database &coletas, int carga);

// Runs a write of the load's row (and what hangs on it) in a transaction of
// its own with the bounded wait, and commits it, calling antesDoCommit just
// before. False, with nothing kept, when the write returns false or met a
// change committed while it waited; a row still held throws CargaOcupada.
bool escreverNaCarga(db::Database &coletas, int carga, const AntesDoCommit &antesDoCommit,
                     const std::function<bool(db::Transaction &)> &escrita);

// A write gave up on the load's row, which another workstation's open
// transaction held: nothing changed. message() is the operator's text.
class CargaOcupada : public db::DbError {
public:
    explicit CargaOcupada(int carga);
    int carga() const { return m_carga; }

private:
    int m_carga;
};

// ---- Checks and edit lock ---------------------------------------------------

struct EstadoCarga {
    bool existe = false;
    QString alguemMechendo;
    QString transmitido;
    QString finalizado;
    double totalCarga = 0;
    QString usuarioMechendo;
    QString computadorMechendo;
    QDateTime dataHoraMechendo;
    int numeroColetas = 0;
};

// Reads the load afresh (throws db::DbError).
EstadoCarga lerCarga(db::Database &coletas, int carga);
bool descargaExiste(db::Database &erp, int carga);
int contarColetas(db::Database &coletas, int carga);

// The refusal message for the load, or an empty text when it may be
// confirmed; tests in order and stops at the first that holds. The ERP is
// consulted only when given (integration mode). Throws on database errors.
QString verificarCarga(db::Database &coletas, db::Database *erp, int carga, EstadoCarga *estado = nullptr);
// The same over the program's own connections.
QString verificarCarga(AppContext &ctx, int carga, EstadoCarga *estado = nullptr);

struct ResultadoBloqueio {
    bool obtido = false;
    EstadoCarga detentor; // the row as read after losing the race
};

// Claims the edit lock with one conditional update and commits at once.
// Another workstation that claimed it first (committed, or committing within
// the bounded wait) makes this return obtido = false with that holder's data;
// a row still held after the wait throws CargaOcupada.
ResultadoBloqueio tomarBloqueio(db::Database &coletas, int carga, const QString &usuario, const QString &computador,
                                const AntesDoCommit &antesDoCommit = {});
// The operator's text for a claim lost to a change made meanwhile.
QString mensagemTravaPerdida(const EstadoCarga &detentor);
// Frees the edit lock (whoever holds it) and commits; a row held past the
// wait throws CargaOcupada.
void liberarBloqueio(db::Database &coletas, int carga, const AntesDoCommit &antesDoCommit = {});
// Before a write: the lock must still be this workstation's (it may have been
// freed or taken while the dialog was open, e.g. across a reconnect). A freed
// lock is claimed again; another holder's lock throws db::DbError with the
// lock message.
void garantirBloqueio(db::Database &coletas, int carga, const QString &usuario, const QString &computador);

// What a lock operation's job hands back to the window.
struct Resposta {
    enum Tipo {
        Feita,  // done (for "Confirmar Carga": the lock is taken)
        Recusa, // refused by the rules, or lost to a change made meanwhile: mensagem
        Falha   // the reads before it failed: mensagem says why
    };
    Tipo tipo = Feita;
    QString mensagem;
    QString filial; // "Confirmar Carga": the ERP branch for the dialog
};

// Runs the reads of an operation's rules. A read that fails gives false with
// r a Falha carrying the server's text; a lost connection, a row held in
// limbo that could not be resolved (limbo::ErroLimbo, which names the load)
// and the operator's cancel are thrown.
bool lerRegras(Resposta &r, const std::function<void()> &leitura);
// The checks before a write (verificar gives the refusal, or empty), with a
// row held in limbo resolved on the spot. False when they refuse (Recusa) or
// cannot read (Falha, msg::naoConferida), with r saying so.
bool conferir(Resposta &r, db::Database &coletas, db::Database *erp, int carga, const std::function<QString()> &verificar);

// "Confirmar Carga" off the window's thread, on attachments of the job: the
// checks (a row held in limbo resolved on the spot), the claim of the edit
// lock, and the ERP branch the dialog shows. A failure after the claim frees
// the lock again and is thrown. Throws CargaOcupada, limbo::ErroLimbo, a lost
// connection and db::Cancelled.
Resposta reivindicarCarga(db::JobControl &job, const Sessao &sessao, int carga);
// The release when the dialog closes, on an attachment of the job.
void liberarCarga(db::JobControl &job, const Sessao &sessao, int carga);

// ---- Dialog rules -----------------------------------------------------------

extern const QString DataVazia; // "  /  /    "
extern const QString HoraVazia; // "  :  "

// Rule when "Data" is left: the message, or empty when the date is accepted.
QString regraSaidaData(const QString &texto);

// What the operator typed in the dialog.
struct DadosConfirmacao {
    int carga = 0;
    QString filial;          // text of "Filial" (empty without integration)
    QString data;            // "dd/mm/yyyy" or the empty mask
    QString horaInicio;      // "hh:mm" or "  :  "
    QString horaFim;
    QString freteiro;
    QString placa;
    double qtdeDescarregada = 0;
    double confirmaQtde = 0;
    QVariant rota;           // CAR_ROTA (null when the load has none)
    QString observacao;
    bool antibioticoPositivo = false;
    bool alizarolPositivo = false;
    double acidez = 0;
    QString crioscopia;
    double densidade = 0;
    double gordura = 0;
    double alcool = 0;
    double extratoSeco = 0;
    double temperatura = 0;

    QDate dataDescarga() const; // invalid when "Data" is not a date
    int filialNumero() const;   // 0 when empty
};

struct Validacao {
    enum Campo { Nenhum, Data, HoraInicio, HoraFim, Freteiro, QtdeDescarregada };
    QString motivo;
    Campo foco = Nenhum;
};

// Checks a to e (first failing one) and then f (replaces any earlier reason).
Validacao validar(const DadosConfirmacao &d);

enum class RegraData { Coleta, Carga, Descarga };
// Settled from PARAMETROSESPECIAIS (DATADESCARGACOLETA wins over
// DATAINICIOCARGA_COLETA; only "S" counts).
RegraData lerRegraData(db::Database &coletas);
QString nomeRegra(RegraData regra);

// Month and two-digit year of the typed date: characters 4-5 and 9-10.
QString mesAno(const QString &dataTexto);

// A collection goes to the ERP when not cancelled, alizarol negative ("N")
// and actually collected.
bool coletaExportavel(const QString &cancelada, const QString &testeAcidez, const QVariant &coletou);

} // namespace confirmacao
