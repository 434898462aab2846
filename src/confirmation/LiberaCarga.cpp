/*
 * Frees the edit lock a workstation left on a load, going by the server's clock.
 * BtnLiberarCargaClick runs the steps in order: lerBloqueio in a background job (through
 * limbo::lerResolvendoLimbo), permissao against the configured minutes, a question to the
 * operator, liberar inside confirmacao::operacaoDeCarga, then linhaLog and registrar, and a
 * refresh of the load list. The Bloqueio read at the start is the one handed to liberar. Its
 * conditional update therefore frees only that exact lock, and a lock claimed again between the
 * question and the write stays in place.
 */
#include "LiberaCarga.h"

#include "ConfirmacaoLogic.h"
#include "OperacaoCarga.h"

#include "data/AppContext.h"
#include "data/Configuracao.h"
#include "data/TransacoesEmLimbo.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/ini/IniFile.h"
#include "platform/ui/BackgroundTask.h"
#include "platform/ui/MessageBox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace liberacao {

namespace {
const QString Titulo = QStringLiteral("Liberar Carga");

// An invalid date gives an empty string, which ouNaoRegistrado then shows as "(não registrado)".
QString dataHora(const QDateTime &d) { return d.isValid() ? d.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")) : QString(); }

// A lock set by hand may carry no holder: said so, never left blank.
QString ouNaoRegistrado(const QString &valor) { return valor.isEmpty() ? QStringLiteral("(não registrado)") : valor; }

QString detentor(const Bloqueio &b)
{
    // The lines are separated by \r, the same separator the message texts below use after their
    // first sentence.
    return QStringLiteral("Usuário: %1\rComputador: %2\rDesde: %3")
        .arg(ouNaoRegistrado(b.usuario), ouNaoRegistrado(b.computador), ouNaoRegistrado(dataHora(b.desde)));
}
} // namespace

int minutosExpiracao(const ini::IniFile &config)
{
    const int m = configuracao::MinutosExpiracao.read(config);
    // A configured value of 0 or of -5 falls back to defaultValue. Only a positive count of
    // minutes is used as read.
    return m > 0 ? m : configuracao::MinutosExpiracao.defaultValue;
}

Bloqueio lerBloqueio(db::Database &coletas, int carga)
{
    db::Query q(&coletas);
    // MARCA is the lock's timestamp turned into text by the server itself, so liberar can compare
    // it with the same cast text rather than with a QDateTime read back. AGORA takes the time from
    // the server's clock, so the expiry test does not depend on the workstation's clock.
    q.setSql(QStringList{
        QStringLiteral("SELECT CAR_ALGUEMMECHENDO, CAR_USUARIOMECHENDO, CAR_COMPUTADORMECHENDO, CAR_DATAHORAMECHENDO,"),
        QStringLiteral("CAST(CAR_DATAHORAMECHENDO AS VARCHAR(30)) AS MARCA, CURRENT_TIMESTAMP AS AGORA"),
        QStringLiteral("FROM CARGAS WHERE CAR_CODIGO = :CAR_CODIGO")});
    q.setParam(QStringLiteral("CAR_CODIGO"), carga);
    q.open();
    Bloqueio b;
    // With no row for the load, existe stays false and the caller returns without any message.
    if (q.isEmpty())
        return b;
    b.existe = true;
    // Any value other than "S", null included, counts as not locked.
    b.ativo = q.field(QStringLiteral("CAR_ALGUEMMECHENDO")).asString() == QLatin1String("S");
    // A null stays null, so that the release matches it as null.
    auto texto = [&](const char *campo) {
        const db::Field f = q.field(QString::fromLatin1(campo));
        return f.isNull() ? QString() : f.asString();
    };
    b.usuario = texto("CAR_USUARIOMECHENDO");
    b.computador = texto("CAR_COMPUTADORMECHENDO");
    b.desde = q.field(QStringLiteral("CAR_DATAHORAMECHENDO")).asDateTime();
    b.marca = texto("MARCA");
    b.agora = q.field(QStringLiteral("AGORA")).asDateTime();
    return b;
}

Permissao permissao(const Bloqueio &b, const QString &usuario, const QString &computador, int minutos)
{
    if (!b.ativo)
        return Permissao::NaoBloqueada;
    // Both the user and the computer must match. The same user at another computer falls through
    // to the expiry test.
    if (b.usuario == usuario && b.computador == computador)
        return Permissao::Detentor;
    // A lock without a time cannot be younger than anything.
    if (!b.desde.isValid() || !b.agora.isValid() || b.desde.secsTo(b.agora) >= qint64(minutos) * 60)
        return Permissao::Expirada;
    return Permissao::Recusada;
}

bool liberar(db::Database &coletas, int carga, const Bloqueio &mostrado, const std::function<void()> &antesDoCommit)
{
    // The value -1 means the update never reported a row count. That keeps a failure of
    // escreverNaCarga apart from an update that matched no row (0).
    int n = -1;
    auto escrita = [&](db::Transaction &tr) {
        db::Query q(&coletas, &tr);
        q.setSql(QStringList{
            QStringLiteral("UPDATE CARGAS SET CAR_ALGUEMMECHENDO = 'N'"),
            QStringLiteral("WHERE CAR_CODIGO = :CAR_CODIGO AND CAR_ALGUEMMECHENDO = 'S'"),
            QStringLiteral("AND CAR_USUARIOMECHENDO IS NOT DISTINCT FROM :USUARIO"),
            QStringLiteral("AND CAR_COMPUTADORMECHENDO IS NOT DISTINCT FROM :COMPUTADOR"),
            QStringLiteral("AND CAST(CAR_DATAHORAMECHENDO AS VARCHAR(30)) IS NOT DISTINCT FROM :MARCA")});
        q.setParam(QStringLiteral("CAR_CODIGO"), carga);
        // A null QString becomes a null QVariant, so IS NOT DISTINCT FROM matches a NULL column.
        // An empty but non-null string would only match an empty value.
        auto textOrNull = [](const QString &s) { return s.isNull() ? QVariant() : QVariant(s); };
        q.setParam(QStringLiteral("USUARIO"), textOrNull(mostrado.usuario));
        q.setParam(QStringLiteral("COMPUTADOR"), textOrNull(mostrado.computador));
        q.setParam(QStringLiteral("MARCA"), textOrNull(mostrado.marca));
        q.execSql();
        n = q.rowsAffected();
        // Exactly one row means the lock was still the one shown. Zero means the flag is no longer
        // 'S', or the holder, the computer or the timestamp text now differ.
        return n == 1;
    };
    if (confirmacao::escreverNaCarga(coletas, carga, antesDoCommit, escrita))
        return true;
    // The update ran and matched nothing, so the lock changed and there is nothing to retry.
    if (n == 0)
        return false; // the lock is no longer the one shown
    // A change committed while the release waited (the devices' server, a
    // claim): once more, on the row as it now stands.
    n = -1;
    // The retry runs with the same shown lock, so it frees the row only if that lock is still in
    // place after the concurrent commit.
    if (confirmacao::escreverNaCarga(coletas, carga, antesDoCommit, escrita))
        return true;
    if (n == 0)
        return false;
    // Both attempts failed without ever reporting zero rows, so the load is reported as held by
    // another transaction.
    throw confirmacao::CargaOcupada(carga);
}

QString caminhoLog()
{
    // AppDataLocation is a per-user folder, so each user of a workstation has a separate log.
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).filePath(QStringLiteral("liberacoes.log"));
}

QString linhaLog(const QDateTime &quando, const QString &usuario, const QString &computador, int carga, const Bloqueio &anterior)
{
    QString antes;
    // The single phrase is used only when all three are missing. Example: usuario "U1", an empty
    // computador and a valid desde give "U1 (computador não registrado) desde dd/MM/yyyy
    // HH:mm:ss".
    if (anterior.usuario.isEmpty() && anterior.computador.isEmpty() && !anterior.desde.isValid())
        antes = QStringLiteral("sem usuário, computador nem data e hora registrados");
    else
        antes = QStringLiteral("%1 (%2) %3")
                    .arg(anterior.usuario.isEmpty() ? QStringLiteral("usuário não registrado") : anterior.usuario,
                         anterior.computador.isEmpty() ? QStringLiteral("computador não registrado") : anterior.computador,
                         anterior.desde.isValid() ? QStringLiteral("desde ") + dataHora(anterior.desde)
                                                  : QStringLiteral("sem data e hora"));
    // The fields are tab-separated, and the year-first time lets the lines sort as text.
    return QStringLiteral("%1\tcarga %2\tliberada por %3 (%4)\tbloqueio anterior: %5")
        .arg(quando.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
        .arg(carga)
        .arg(usuario, computador, antes);
}

QString registrar(const QString &linha)
{
    const QString path = caminhoLog();
    const QString pasta = QFileInfo(path).absolutePath();
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(pasta))
        return QStringLiteral("a pasta %1 não pôde ser criada").arg(QDir::toNativeSeparators(pasta));
    QFile f(path);
    if (!f.open(QIODevice::Append | QIODevice::Text))
        return f.errorString();
    const QByteArray dados = (linha + QLatin1Char('\n')).toUtf8();
    // A short write or a failed flush counts as a failure and returns the file's error text.
    if (f.write(dados) != dados.size() || !f.flush())
        return f.errorString();
    f.close();
    return QString();
}

QString perguntaLiberar(int carga, const Bloqueio &b)
{
    return QStringLiteral("Liberar a carga %1, bloqueada para confirmação?\r").arg(carga) + detentor(b);
}

QString recusa(int carga, const Bloqueio &b, int minutos, const QString &usuario)
{
    // The holder's own user at another computer is not "another user".
    const QString quem = !usuario.isEmpty() && b.usuario == usuario ? QStringLiteral("em outro computador")
                                                                   : QStringLiteral("por outro usuário");
    return QStringLiteral("A carga %1 está bloqueada %2 há menos de %3 minutos e não pode ser liberada.\r")
               .arg(carga)
               .arg(quem)
               .arg(minutos)
        + detentor(b);
}

QString naoBloqueada(int carga) { return QStringLiteral("A carga %1 não está bloqueada.").arg(carga); }

QString bloqueadaDeNovo(int carga, const Bloqueio &atual)
{
    // The lock as read again after a refused release: an inactive lock was freed by someone else;
    // an active one was claimed again and its new holder is shown.
    if (!atual.ativo)
        return QStringLiteral("A carga %1 já foi liberada por outro usuário.").arg(carga);
    return QStringLiteral("A carga %1 foi bloqueada novamente e não foi liberada.\r").arg(carga) + detentor(atual);
}

QString liberada(int carga) { return QStringLiteral("Carga %1 liberada.").arg(carga); }

QString liberadaSemRegistro(int carga, const QString &motivo)
{
    return liberada(carga)
        + QStringLiteral("\rA liberação não pôde ser registrada no arquivo %1: %2.")
              .arg(QDir::toNativeSeparators(caminhoLog()), motivo);
}

namespace {
// After the refresh the freed load is current again when it is among the
// first rows of the list (it usually is: locks are left on recent loads).
void voltarParaCarga(AppContext &ctx, int carga)
{
    // Only the first 500 rows are searched, fetching 64 more at a time as needed. A load found
    // further down leaves the list where the refresh put it.
    constexpr int Alcance = 500;
    db::Query *q = ctx.QCargas;
    if (!q || !q->isOpen())
        return;
    const int campo = q->fieldIndex(QStringLiteral("CAR_CODIGO"));
    // A negative campo (no CAR_CODIGO column) skips the loop entirely.
    for (int i = 0; campo >= 0 && i < Alcance; ++i) {
        // fetchMore returning 0 means the data has ended before the load was found.
        if (i >= q->fetchedCount() && q->fetchMore(64) == 0)
            return;
        if (q->value(i, campo).toInt() == carga) {
            q->moveTo(i);
            return;
        }
    }
}
} // namespace

namespace {
// What the release's job hands back.
struct Liberacao {
    bool liberada = false;
    // Filled only when liberada is false, by a second read in the same job.
    Bloqueio atual; // the lock as it stands when it was not freed
};
} // namespace

void BtnLiberarCargaClick(AppContext &ctx, QWidget *parent)
{
    const int carga = confirmacao::cargaAtual(ctx);
    // A value of zero or less means there is no current load, so nothing is done.
    if (carga <= 0)
        return;
    const confirmacao::Sessao sessao = confirmacao::sessaoDe(ctx);
    // The connection is copied out because the release job captures it by value and attaches its
    // own database from it.
    const db::Connection conexao = sessao.coletas;
    const Bloqueio b = ui::runInBackground(
        parent, QStringLiteral("Lendo o bloqueio da carga %1…").arg(carga), [sessao, carga](db::JobControl &job) {
            db::Database &coletas = job.attach(sessao.coletas);
            return limbo::lerResolvendoLimbo(job, coletas, sessao.erp, [&] { return lerBloqueio(coletas, carga); }, carga);
        });
    if (!b.existe)
        return;
    const QString usuario = ctx.currentUserName();
    const QString computador = ctx.workstationName();
    const int minutos = minutosExpiracao(ctx.config());
    switch (permissao(b, usuario, computador, minutos)) {
    case Permissao::NaoBloqueada:
        ui::MessageBox::information(parent, naoBloqueada(carga), Titulo);
        return;
    case Permissao::Recusada:
        ui::MessageBox::warning(parent, recusa(carga, b, minutos, usuario), Titulo);
        return;
    case Permissao::Detentor:
    case Permissao::Expirada:
        break;
    }
    // Any answer other than Yes ends the action with nothing written.
    if (ui::MessageBox::question(parent, perguntaLiberar(carga, b), Titulo) != ui::MessageBox::Yes)
        return;
    const std::optional<Liberacao> r = confirmacao::operacaoDeCarga(
        parent, QStringLiteral("Liberando a carga %1…").arg(carga),
        [conexao, carga, b](db::JobControl &job) {
            db::Database &coletas = job.attach(conexao);
            Liberacao l;
            // The hook runs before the commit; from that point the job's Cancelar no longer gives
            // control back.
            l.liberada = liberar(coletas, carga, b, [&job] { job.pointOfNoReturn(); });
            if (!l.liberada)
                l.atual = lerBloqueio(coletas, carga);
            return l;
        },
        Titulo);
    // Only CargaOcupada leads here; operacaoDeCarga has already shown its message.
    if (!r)
        return; // held by another workstation's transaction: told, nothing changed
    if (!r->liberada) {
        ui::MessageBox::warning(parent, bloqueadaDeNovo(carga, r->atual), Titulo);
        // The list is refreshed so it shows the lock as it now stands.
        if (ctx.refreshLoadList)
            ctx.refreshLoadList();
        return;
    }
    // The log line is written only after a successful release, with the workstation's local time.
    // A log failure changes the message shown but not the outcome.
    const QString falha = registrar(linhaLog(QDateTime::currentDateTime(), usuario, computador, carga, b));
    if (falha.isEmpty())
        ui::MessageBox::information(parent, liberada(carga), Titulo);
    else
        ui::MessageBox::warning(parent, liberadaSemRegistro(carga, falha), Titulo);
    if (ctx.refreshLoadList)
        ctx.refreshLoadList();
    // Runs after the refresh, on the list as reloaded.
    voltarParaCarga(ctx, carga);
}

} // namespace liberacao
