#include "ConfirmacaoLogic.h"
#include "data/AppContext.h"
#include "data/URotinas.h"
#include "platform/db/Database.h"
#include "platform/db/NoneCharset.h"
#include "platform/db/Query.h"

namespace confirmacao {

// ---- Statements -------------------------------------------------------------

const QString SqlLerCarga = QStringLiteral(
    "SELECT CAR_ALGUEMMECHENDO, CAR_TRANSMITIDO, CAR_FINALIZADO, CAR_TOTALCARGA, CAR_USUARIOMECHENDO, "
    "CAR_COMPUTADORMECHENDO, CAR_DATAHORAMECHENDO, CAR_NUMEROCOLETAS FROM CARGAS WHERE CAR_CODIGO = :CAR_CODIGO");

const QString SqlDescargaExiste = QStringLiteral("SELECT DES_CODIGO FROM DESCARGAS WHERE DES_CODIGO = :DES_CODIGO");

const QString SqlContarColetas =
    QStringLiteral("SELECT COUNT(*) AS CONTADOR FROM COLETAS WHERE CAR_CODIGO =  :CAR_CODIGO");

// One statement both tests and takes the lock: of two workstations that claim
// it at once, the second waits for the first to commit and then finds the
// row no longer free.
const QStringList SqlTomarBloqueio{
    QStringLiteral("UPDATE CARGAS SET CAR_ALGUEMMECHENDO = :PAR1, CAR_USUARIOMECHENDO = :PAR2, "
                   "CAR_COMPUTADORMECHENDO = :PAR3, CAR_DATAHORAMECHENDO = CURRENT_TIMESTAMP WHERE CAR_CODIGO = :CAR_CODIGO"),
    QStringLiteral("AND (CAR_ALGUEMMECHENDO IS NULL OR CAR_ALGUEMMECHENDO <> 'S')")};

const QString SqlLiberarBloqueio =
    QStringLiteral("UPDATE CARGAS SET CAR_ALGUEMMECHENDO = :PAR  WHERE CAR_CODIGO = :CAR_CODIGO");

QString cortar(const QString &texto, int largura) { return texto.size() > largura ? texto.left(largura) : texto; }

QString cortarNone(const QString &texto, int largura) { return db::noneCharsetText(texto, largura); }

// ---- Messages ---------------------------------------------------------------

namespace msg {
const QString NaoFinalizada = QStringLiteral("Carga ainda não finalizada.");
const QString JaConfirmada = QStringLiteral("Carga já confirmada.");
const QString VolumeZerado = QStringLiteral("Volume da carga está zerado.");
const QString JaNoQuorvel = QStringLiteral(
    "Número da carga já existente na base de dados do QUORVEL.\rNecessário excluir a carga no Quorvel para confirmar");
const QString ColetasFaltando = QStringLiteral("Existem coletas que não foram transmitidas. Por favor, aguarde.");
const QString ConfirmadaComSucesso = QStringLiteral("Carga confirmada com sucesso!");
const QString ObrigatoriasFaltando = QStringLiteral("Existem informações obrigatórias que não foram informadas.\r");
const QString CargaInexistente =
    QStringLiteral("A carga não existe mais na base de dados das coletas: foi excluída por outro usuário.\rNada foi gravado.");
const QString AlteradaAoMesmoTempo =
    QStringLiteral("A carga foi alterada por outro usuário neste mesmo momento.\rTente novamente.");
const QString NaoConfirmada = QStringLiteral("Carga não foi confirmada");
const QString LancadaNoQuorvel =
    QStringLiteral("Carga está lançada no Quorvel.\rNão é possível retornar a carga para nova confirmação");
const QString NaoPodeExcluir = QStringLiteral("Não é possível excluir esta carga.\rErro: ");
const QString CancelNaoFinalizada = QStringLiteral("Carga não finalizada no aplicativo de coleta.");
const QString CancelJaConfirmada = QStringLiteral("Carga já foi confirmada.");

QString bloqueio(const QString &usuario, const QString &computador, const QDateTime &dataHora)
{
    return QStringLiteral("Existe outro usuário acessando esta carga.\rUsuário: ") + usuario + QStringLiteral("\r")
        + QStringLiteral("Computador: ") + computador + QStringLiteral("\r") + QStringLiteral("Data e hora: ")
        + valueAsText(dataHora.isValid() ? QVariant(dataHora) : QVariant());
}

QString excluida(int carga)
{
    return QStringLiteral("Carga ") + QString::number(carga) + QStringLiteral(" excluída com sucesso!");
}
} // namespace msg

// ---- Context helpers --------------------------------------------------------

int cargaAtual(const AppContext &ctx)
{
    if (ctx.QCargas && ctx.QCargas->isOpen()) {
        if (ctx.QCargas->isEmpty())
            return 0;
        return ctx.QCargas->field(QStringLiteral("CAR_CODIGO")).asInteger();
    }
    return ctx.currentLoad ? ctx.currentLoad() : 0;
}

// ---- Checks and edit lock ---------------------------------------------------

namespace {
QString texto(const db::Query &q, const char *campo)
{
    const db::Field f = q.field(QString::fromLatin1(campo));
    return f.isNull() ? QString() : f.asString();
}

EstadoCarga estadoDe(const db::Query &q)
{
    EstadoCarga e;
    if (q.isEmpty())
        return e;
    e.existe = true;
    e.alguemMechendo = texto(q, "CAR_ALGUEMMECHENDO");
    e.transmitido = texto(q, "CAR_TRANSMITIDO");
    e.finalizado = texto(q, "CAR_FINALIZADO");
    e.totalCarga = q.field(QStringLiteral("CAR_TOTALCARGA")).asDouble();
    e.usuarioMechendo = valueAsText(q.field(QStringLiteral("CAR_USUARIOMECHENDO")).value());
    e.computadorMechendo = valueAsText(q.field(QStringLiteral("CAR_COMPUTADORMECHENDO")).value());
    e.dataHoraMechendo = q.field(QStringLiteral("CAR_DATAHORAMECHENDO")).asDateTime();
    e.numeroColetas = q.field(QStringLiteral("CAR_NUMEROCOLETAS")).asInteger();
    return e;
}

bool ehConflitoDeAtualizacao(const db::DbError &e)
{
    return e.isLockConflict();
}
} // namespace

EstadoCarga lerCarga(db::Database &coletas, int carga)
{
    db::Query q(&coletas);
    q.setSql(SqlLerCarga);
    q.setParam(QStringLiteral("CAR_CODIGO"), carga);
    q.open();
    return estadoDe(q);
}

bool descargaExiste(db::Database &erp, int carga)
{
    db::Query q(&erp);
    q.setUnidirectional(true);
    q.setSql(SqlDescargaExiste);
    q.setParam(QStringLiteral("DES_CODIGO"), carga);
    q.open();
    return !q.eof();
}

int contarColetas(db::Database &coletas, int carga)
{
    db::Query q(&coletas);
    q.setUnidirectional(true);
    q.setSql(SqlContarColetas);
    q.setParam(QStringLiteral("CAR_CODIGO"), carga);
    q.open();
    return q.field(QStringLiteral("CONTADOR")).asInteger();
}

QString verificarCarga(AppContext &ctx, int carga, EstadoCarga *estadoOut)
{
    const EstadoCarga e = lerCarga(*ctx.DBColetas(), carga);
    if (estadoOut)
        *estadoOut = e;
    if (e.finalizado == QLatin1String("N"))
        return msg::NaoFinalizada;
    if (e.alguemMechendo == QLatin1String("S"))
        return msg::bloqueio(e.usuarioMechendo, e.computadorMechendo, e.dataHoraMechendo);
    if (e.transmitido == QLatin1String("S"))
        return msg::JaConfirmada;
    if (e.totalCarga == 0)
        return msg::VolumeZerado;
    if (ctx.integrationMode() && descargaExiste(*ctx.DBQuorvel(), carga))
        return msg::JaNoQuorvel;
    if (contarColetas(*ctx.DBColetas(), carga) != e.numeroColetas)
        return msg::ColetasFaltando;
    return QString();
}

ResultadoBloqueio tomarBloqueio(db::Database &coletas, int carga, const QString &usuario, const QString &computador)
{
    ResultadoBloqueio r;
    db::Query q(&coletas);
    q.setSql(SqlTomarBloqueio);
    q.setParam(QStringLiteral("PAR1"), QStringLiteral("S"));
    q.setParam(QStringLiteral("PAR2"), cortar(usuario, largura::UsuarioCarga));
    q.setParam(QStringLiteral("PAR3"), cortar(computador, largura::ComputadorCarga));
    q.setParam(QStringLiteral("CAR_CODIGO"), carga);
    try {
        q.execSql();
        r.obtido = q.rowsAffected() == 1;
    } catch (const db::DbError &e) {
        // Another workstation's claim on the same row committed while this
        // one waited for it.
        if (!ehConflitoDeAtualizacao(e))
            throw;
        r.obtido = false;
    }
    if (r.obtido) {
        coletas.defaultTransaction()->commitRetaining();
        return r;
    }
    r.detentor = lerCarga(coletas, carga);
    return r;
}

void liberarBloqueio(db::Database &coletas, int carga)
{
    db::Query q(&coletas);
    q.setSql(SqlLiberarBloqueio);
    q.setParam(QStringLiteral("PAR"), QStringLiteral("N"));
    q.setParam(QStringLiteral("CAR_CODIGO"), carga);
    q.execSql();
    coletas.defaultTransaction()->commitRetaining();
}

void garantirBloqueio(AppContext &ctx, int carga)
{
    const QString usuario = ctx.currentUserName();
    const QString computador = ctx.workstationName();
    const EstadoCarga e = lerCarga(*ctx.DBColetas(), carga);
    if (!e.existe)
        return; // the write itself reports a load that no longer exists
    if (e.alguemMechendo == QLatin1String("S")) {
        if (e.usuarioMechendo == usuario && e.computadorMechendo == computador)
            return;
        throw db::DbError(msg::bloqueio(e.usuarioMechendo, e.computadorMechendo, e.dataHoraMechendo));
    }
    // Freed while the dialog was open (a reconnect, "Liberar Carga"): claim it again.
    const ResultadoBloqueio r = tomarBloqueio(*ctx.DBColetas(), carga, usuario, computador);
    if (!r.obtido) {
        throw db::DbError(r.detentor.alguemMechendo == QLatin1String("S")
                              ? msg::bloqueio(r.detentor.usuarioMechendo, r.detentor.computadorMechendo,
                                              r.detentor.dataHoraMechendo)
                              : msg::AlteradaAoMesmoTempo);
    }
}

// ---- Dialog rules -----------------------------------------------------------

const QString DataVazia = QStringLiteral("  /  /    ");
const QString HoraVazia = QStringLiteral("  :  ");

QString regraSaidaData(const QString &texto)
{
    if (texto == DataVazia)
        return QStringLiteral("Necessário confirmar data da coleta");
    const QString t = texto.trimmed();
    if (t.size() < 10)
        return QStringLiteral("Data inválida");
    // An impossible date (31/02, blanks inside) is no date either.
    if (!QDate::fromString(t, QStringLiteral("dd/MM/yyyy")).isValid())
        return QStringLiteral("Data inválida");
    if (texto.mid(6, 4).trimmed().toInt() <= 2014)
        return QStringLiteral("Data inválida. Ano deve ser maior que 2014.");
    return QString();
}

QDate DadosConfirmacao::dataDescarga() const
{
    return QDate::fromString(data.trimmed(), QStringLiteral("dd/MM/yyyy"));
}

int DadosConfirmacao::filialNumero() const { return filial.trimmed().toInt(); }

Validacao validar(const DadosConfirmacao &d)
{
    Validacao v;
    auto falha = [&v](Validacao::Campo campo, const char *texto) {
        if (!v.motivo.isEmpty())
            return;
        v.motivo = QString::fromUtf8(texto);
        v.foco = campo;
    };
    if (d.data == DataVazia)
        falha(Validacao::Data, "Data não informada.");
    else if (!d.dataDescarga().isValid())
        falha(Validacao::Data, "Data inválida.");
    if (d.horaInicio == HoraVazia)
        falha(Validacao::HoraInicio, "Hora Início não informada.");
    if (d.horaFim == HoraVazia)
        falha(Validacao::HoraFim, "Hora Fim não informada.");
    if (d.freteiro.trimmed().isEmpty())
        falha(Validacao::Freteiro, "Freteiro não informado.");
    if (d.qtdeDescarregada <= 0)
        falha(Validacao::QtdeDescarregada, "Quantidade descarregada não informada.");
    if (d.qtdeDescarregada != d.confirmaQtde) {
        v.motivo = QStringLiteral("Confirmação da quantidade descarregada diferente da quantidade descarregada.");
        v.foco = Validacao::QtdeDescarregada;
    }
    return v;
}

RegraData lerRegraData(db::Database &coletas)
{
    RegraData r = RegraData::Coleta;
    if (BuscaCampo(QStringLiteral("PARAMETROSESPECIAIS"), QStringLiteral("PAR_VALOR"),
                   QStringLiteral("PAR_CAMPO = 'DATAINICIOCARGA_COLETA'"), coletas)
        == QLatin1String("S"))
        r = RegraData::Carga;
    if (BuscaCampo(QStringLiteral("PARAMETROSESPECIAIS"), QStringLiteral("PAR_VALOR"),
                   QStringLiteral("PAR_CAMPO = 'DATADESCARGACOLETA'"), coletas)
        == QLatin1String("S"))
        r = RegraData::Descarga;
    return r;
}

QString nomeRegra(RegraData regra)
{
    switch (regra) {
    case RegraData::Carga: return QStringLiteral("CARGA");
    case RegraData::Descarga: return QStringLiteral("DESCARGA");
    default: return QStringLiteral("COLETA");
    }
}

QString mesAno(const QString &dataTexto) { return cortar(dataTexto.mid(3, 2) + dataTexto.mid(8, 2), largura::MesAno); }

bool coletaExportavel(const QString &cancelada, const QString &testeAcidez, const QVariant &coletou)
{
    if (cancelada != QLatin1String("N") || testeAcidez != QLatin1String("N"))
        return false;
    bool ok = false;
    const int n = coletou.isNull() ? 0 : coletou.toString().trimmed().toInt(&ok);
    return ok && n != 0;
}

} // namespace confirmacao
