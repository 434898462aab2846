#pragma once

// Rules of the confirmation of a load, without any window: the checks before
// the dialog opens, the edit lock, the dialog's validations and date rules,
// the rows written into the ERP database, the update of the load, and the
// return and cancellation of loads.

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>

class AppContext;

namespace db {
class Database;
class Query;
class Transaction;
}

namespace confirmacao {

// ---- Statements -------------------------------------------------------------

extern const QString SqlLerCarga;          // the load's flags for the checks
extern const QString SqlDescargaExiste;    // DESCARGAS row of a load in the ERP
extern const QString SqlContarColetas;     // collections that reached the server
extern const QStringList SqlTomarBloqueio; // claims the edit lock (only when free)
extern const QString SqlLiberarBloqueio;   // frees the edit lock
extern const QStringList SqlInsertDescarga;
extern const QStringList SqlInsertColeta;
extern const QString SqlGenColetas;
extern const QStringList SqlAtualizarCarga;
extern const QStringList SqlColetasDaCarga; // the collection list's statement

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
}

// ---- Context helpers --------------------------------------------------------

// The workstation name recorded by the lock and the ERP rows: NomeComputador,
// unless the context carries the dynamic property "nomeComputador" (several
// workstations simulated in one process).
QString nomeEstacao(const AppContext &ctx);

// CAR_CODIGO of the current load: the load list's current row, else the
// main window's hook; 0 when there is none.
int cargaAtual(const AppContext &ctx);

// Formats a number with a classic display format of up to three sections
// ("### ### ##0.00;-### ### ##0.00;0"): '0' and '#' digit places, '.' the
// decimal point (shown as a comma), other characters kept as written between
// digits; the second section for negative values, the third for zero.
QString formatFloat(double value, const QString &format);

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
// consulted only in integration mode. Throws on database errors.
QString verificarCarga(AppContext &ctx, int carga, EstadoCarga *estado = nullptr);

// Reopens the collection list on the load and reads it whole; returns the
// number of rows.
int recarregarColetas(db::Query &coletas, int carga);

struct ResultadoBloqueio {
    bool obtido = false;
    EstadoCarga detentor; // the row as read after losing the race
};

// Claims the edit lock with one conditional update and commits at once.
// Another workstation that claimed it first (committed, or still committing)
// makes this return obtido = false with that holder's data.
ResultadoBloqueio tomarBloqueio(db::Database &coletas, int carga, const QString &usuario, const QString &computador);
void liberarBloqueio(db::Database &coletas, int carga);
// Before a write: the lock must still be this workstation's (it may have been
// freed or taken while the dialog was open, e.g. across a reconnect). A freed
// lock is claimed again; another holder's lock throws db::DbError with the
// lock message.
void garantirBloqueio(AppContext &ctx, int carga);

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

// ---- Writing ----------------------------------------------------------------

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

// ---- Return and cancellation -------------------------------------------------

// Returning a confirmed load: the refusal message or empty. Throws on read errors.
QString verificarRetorno(AppContext &ctx, int carga);
void retornarCarga(db::Database &coletas, int carga);

// Cancelling: the decision of the table (empty = delete, else the reason).
QString decisaoCancelamento(bool integracao, const QString &finalizado, const QString &transmitido, double totalCarga);
// Deletes the collections and the load in one commit, unless a workstation
// has claimed the load's edit lock meanwhile (then nothing is deleted and
// false is returned).
bool excluirCarga(db::Database &coletas, int carga);

} // namespace confirmacao
