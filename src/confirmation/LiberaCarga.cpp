#include "LiberaCarga.h"

#include "ConfirmacaoLogic.h"

#include "data/AppContext.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/ini/IniFile.h"
#include "platform/ui/MessageBox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace liberacao {

namespace {
const QString Titulo = QStringLiteral("Liberar Carga");

QString dataHora(const QDateTime &d) { return d.isValid() ? d.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")) : QString(); }

QString detentor(const Bloqueio &b)
{
    return QStringLiteral("Usuário: %1\rComputador: %2\rDesde: %3").arg(b.usuario, b.computador, dataHora(b.desde));
}
} // namespace

int minutosExpiracao(const ini::IniFile &config)
{
    bool ok = false;
    const int m = config.readString(QStringLiteral("Bloqueio"), QStringLiteral("MinutosExpiracao")).trimmed().toInt(&ok);
    return ok && m > 0 ? m : MinutosExpiracaoPadrao;
}

Bloqueio lerBloqueio(db::Database &coletas, int carga)
{
    db::Query q(&coletas);
    q.setSql(QStringList{
        QStringLiteral("SELECT CAR_ALGUEMMECHENDO, CAR_USUARIOMECHENDO, CAR_COMPUTADORMECHENDO, CAR_DATAHORAMECHENDO,"),
        QStringLiteral("CAST(CAR_DATAHORAMECHENDO AS VARCHAR(30)) AS MARCA, CURRENT_TIMESTAMP AS AGORA"),
        QStringLiteral("FROM CARGAS WHERE CAR_CODIGO = :CAR_CODIGO")});
    q.setParam(QStringLiteral("CAR_CODIGO"), carga);
    q.open();
    Bloqueio b;
    if (q.isEmpty())
        return b;
    b.existe = true;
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
    if (b.usuario == usuario && b.computador == computador)
        return Permissao::Detentor;
    // A lock without a time cannot be younger than anything.
    if (!b.desde.isValid() || !b.agora.isValid() || b.desde.secsTo(b.agora) >= qint64(minutos) * 60)
        return Permissao::Expirada;
    return Permissao::Recusada;
}

bool liberar(db::Database &coletas, int carga, const Bloqueio &mostrado)
{
    db::Query q(&coletas);
    q.setSql(QStringList{
        QStringLiteral("UPDATE CARGAS SET CAR_ALGUEMMECHENDO = 'N'"),
        QStringLiteral("WHERE CAR_CODIGO = :CAR_CODIGO AND CAR_ALGUEMMECHENDO = 'S'"),
        QStringLiteral("AND CAR_USUARIOMECHENDO IS NOT DISTINCT FROM :USUARIO"),
        QStringLiteral("AND CAR_COMPUTADORMECHENDO IS NOT DISTINCT FROM :COMPUTADOR"),
        QStringLiteral("AND CAST(CAR_DATAHORAMECHENDO AS VARCHAR(30)) IS NOT DISTINCT FROM :MARCA")});
    q.setParam(QStringLiteral("CAR_CODIGO"), carga);
    auto textOrNull = [](const QString &s) { return s.isNull() ? QVariant() : QVariant(s); };
    q.setParam(QStringLiteral("USUARIO"), textOrNull(mostrado.usuario));
    q.setParam(QStringLiteral("COMPUTADOR"), textOrNull(mostrado.computador));
    q.setParam(QStringLiteral("MARCA"), textOrNull(mostrado.marca));
    int n = 0;
    try {
        q.execSql();
        n = q.rowsAffected();
    } catch (const db::DbError &e) {
        // A claim on the same row committed while this update waited for it.
        if (!e.isLockConflict())
            throw;
        n = 0;
    }
    if (n == 1)
        coletas.defaultTransaction()->commitRetaining();
    return n == 1;
}

QString caminhoLog()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).filePath(QStringLiteral("liberacoes.log"));
}

QString linhaLog(const QDateTime &quando, const QString &usuario, const QString &computador, int carga, const Bloqueio &anterior)
{
    return QStringLiteral("%1\tcarga %2\tliberada por %3 (%4)\tbloqueio anterior: %5 (%6) desde %7")
        .arg(quando.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
        .arg(carga)
        .arg(usuario, computador, anterior.usuario, anterior.computador, dataHora(anterior.desde));
}

void registrar(const QString &linha)
{
    const QString path = caminhoLog();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (f.open(QIODevice::Append | QIODevice::Text))
        f.write((linha + QLatin1Char('\n')).toUtf8());
}

QString perguntaLiberar(int carga, const Bloqueio &b)
{
    return QStringLiteral("Liberar a carga %1, bloqueada para confirmação?\r").arg(carga) + detentor(b);
}

QString recusa(int carga, const Bloqueio &b, int minutos)
{
    return QStringLiteral("A carga %1 está bloqueada por outro usuário há menos de %2 minutos e não pode ser liberada.\r")
               .arg(carga)
               .arg(minutos)
        + detentor(b);
}

QString naoBloqueada(int carga) { return QStringLiteral("A carga %1 não está bloqueada.").arg(carga); }

QString bloqueadaDeNovo(int carga, const Bloqueio &atual)
{
    if (!atual.ativo)
        return QStringLiteral("A carga %1 já foi liberada por outro usuário.").arg(carga);
    return QStringLiteral("A carga %1 foi bloqueada novamente e não foi liberada.\r").arg(carga) + detentor(atual);
}

QString liberada(int carga) { return QStringLiteral("Carga %1 liberada.").arg(carga); }

namespace {
// After the refresh the freed load is current again when it is among the
// first rows of the list (it usually is: locks are left on recent loads).
void voltarParaCarga(AppContext &ctx, int carga)
{
    constexpr int Alcance = 500;
    db::Query *q = ctx.QCargas;
    if (!q || !q->isOpen())
        return;
    const int campo = q->fieldIndex(QStringLiteral("CAR_CODIGO"));
    for (int i = 0; campo >= 0 && i < Alcance; ++i) {
        if (i >= q->fetchedCount() && q->fetchMore(64) == 0)
            return;
        if (q->value(i, campo).toInt() == carga) {
            q->moveTo(i);
            return;
        }
    }
}
} // namespace

void BtnLiberarCargaClick(AppContext &ctx, QWidget *parent)
{
    const int carga = confirmacao::cargaAtual(ctx);
    if (carga <= 0)
        return;
    db::Database &coletas = *ctx.DBColetas();
    const Bloqueio b = lerBloqueio(coletas, carga);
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
        ui::MessageBox::warning(parent, recusa(carga, b, minutos), Titulo);
        return;
    case Permissao::Detentor:
    case Permissao::Expirada:
        break;
    }
    if (ui::MessageBox::question(parent, perguntaLiberar(carga, b), Titulo) != ui::MessageBox::Yes)
        return;
    if (!liberar(coletas, carga, b)) {
        ui::MessageBox::warning(parent, bloqueadaDeNovo(carga, lerBloqueio(coletas, carga)), Titulo);
        if (ctx.refreshLoadList)
            ctx.refreshLoadList();
        return;
    }
    registrar(linhaLog(QDateTime::currentDateTime(), usuario, computador, carga, b));
    ui::MessageBox::information(parent, liberada(carga), Titulo);
    if (ctx.refreshLoadList)
        ctx.refreshLoadList();
    voltarParaCarga(ctx, carga);
}

} // namespace liberacao
