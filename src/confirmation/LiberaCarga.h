#pragma once

// Freeing an edit lock that a workstation left behind (it stopped with the
// confirmation dialog open). Only the holder itself, or anyone once the lock
// is older than [Bloqueio] MinutosExpiracao of Config_Ordalya.ini, may free
// it; the release frees only the very lock that was shown, and each release
// is written to a local log in the user's data folder.

#include <QDateTime>
#include <QString>

#include <functional>

class AppContext;
class QWidget;

namespace db { class Database; }
namespace ini { class IniFile; }

namespace liberacao {

// [Bloqueio] MinutosExpiracao; the default when absent, empty or not a
// positive whole number.
int minutosExpiracao(const ini::IniFile &config);

// The lock of one load as read from its row, with the server's clock.
struct Bloqueio {
    bool existe = false;     // the load row exists
    bool ativo = false;      // CAR_ALGUEMMECHENDO is "S"
    QString usuario;
    QString computador;
    QDateTime desde;
    QString marca;           // the lock's timestamp as the server writes it (exact)
    QDateTime agora;         // the server's CURRENT_TIMESTAMP at the read
};
Bloqueio lerBloqueio(db::Database &coletas, int carga);

enum class Permissao { NaoBloqueada, Detentor, Expirada, Recusada };
// The holder (same user and same computer) may always; anyone else only
// when the lock is older than the given minutes.
Permissao permissao(const Bloqueio &b, const QString &usuario, const QString &computador, int minutos);

// One conditional update: frees the lock only while it is still the one
// read (same holder and same time) and commits, waiting for the row at most
// confirmacao::EsperaPorLinhaSegundos. False when it changed meanwhile
// (another claim, or another release); a row another workstation's
// transaction still holds throws confirmacao::CargaOcupada.
bool liberar(db::Database &coletas, int carga, const Bloqueio &mostrado,
             const std::function<void()> &antesDoCommit = {});

// The log of releases: <AppDataLocation>/liberacoes.log.
QString caminhoLog();
QString linhaLog(const QDateTime &quando, const QString &usuario, const QString &computador, int carga, const Bloqueio &anterior);
// Appends; a failure to write is not the release's failure, but is told:
// the reason, empty when the line was written.
QString registrar(const QString &linha);

// Texts. usuario and computador: who asks.
QString perguntaLiberar(int carga, const Bloqueio &b);
QString recusa(int carga, const Bloqueio &b, int minutos, const QString &usuario = QString());
QString naoBloqueada(int carga);
QString bloqueadaDeNovo(int carga, const Bloqueio &atual);
QString liberada(int carga);
// The release happened and its log line could not be written.
QString liberadaSemRegistro(int carga, const QString &motivo);


// "Liberar Carga": reads the lock, checks the rule, asks, frees, logs. For
// the current load of the load list; the read and the release are background
// jobs on an attachment of their own. Refreshes the list after a release.
void BtnLiberarCargaClick(AppContext &ctx, QWidget *parent);

} // namespace liberacao
