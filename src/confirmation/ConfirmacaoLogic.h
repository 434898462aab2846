#pragma once

// Rules of the confirmation of a load, without any window: the checks before
// the dialog opens, the edit lock, the dialog's validations and date rules.
// What a confirmation writes: GravacaoConfirmacao.h; the return and the
// cancellation of loads: RetornoCancelamento.h.

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>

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

// CAR_CODIGO of the current load: the load list's current row, else the
// main window's hook; 0 when there is none.
int cargaAtual(const AppContext &ctx);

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

} // namespace confirmacao
