#include "ConfirmacaoLogic.h"
#include "platform/NumberText.h"


#include "data/AppContext.h"
#include "data/URotinas.h"
#include "platform/db/Database.h"
#include "platform/db/DistributedTransaction.h"
#include "platform/db/NoneCharset.h"
#include "platform/db/Query.h"

#include <cmath>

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

const QStringList SqlInsertDescarga{
    QStringLiteral("insert into DESCARGAS"),
    QStringLiteral("(DES_CODIGO, DES_DATA, DES_HORAINICIO, DES_HORAFIM, DES_GORDURA, DES_ACIDEZ, DES_ALCOOL, "
                   "DES_DENSIDADE, DES_SECO, DES_TEMPERATURA, DES_CRIOSCOPIA, DES_TOTALCARGA, DES_FILIAL, DES_PLACA, "
                   "DES_OBSERVACAO, DES_ANTIBIOTICO, DES_ALIZAROL, DES_ROTA, DES_DIGFL, DIG_USUARIO, DIG_DATAHORA, "
                   "DIG_ESTACAO)"),
    QStringLiteral("values"),
    QStringLiteral("(:DES_CODIGO, :DES_DATA, :DES_HORAINICIO, :DES_HORAFIM, :DES_GORDURA, :DES_ACIDEZ, :DES_ALCOOL, "
                   ":DES_DENSIDADE, :DES_SECO, :DES_TEMPERATURA, :DES_CRIOSCOPIA, :DES_TOTALCARGA, :DES_FILIAL, "
                   ":DES_PLACA, :DES_OBSERVACAO, :DES_ANTIBIOTICO, :DES_ALIZAROL, :DES_ROTA, :DES_DIGFL, "
                   ":DIG_USUARIO, :DIG_DATAHORA, :DIG_ESTACAO)")};

const QStringList SqlInsertColeta{
    QStringLiteral("insert into COLETA"),
    QStringLiteral("(COL_FILIAL, COL_SEQU, COL_DATA, COL_CDPRODUTOR, COL_MESANO, COL_QTDE, COL_DESCONTO, "
                   "COL_DESCARGA, COL_DIGFL, DIG_USUARIO, DIG_DATAHORA, DIG_ESTACAO)"),
    QStringLiteral("values"),
    QStringLiteral("(:COL_FILIAL, :COL_SEQU, :COL_DATA, :COL_CDPRODUTOR, :COL_MESANO, :COL_QTDE, :COL_DESCONTO, "
                   ":COL_DESCARGA, :COL_DIGFL, :DIG_USUARIO, :DIG_DATAHORA, :DIG_ESTACAO)")};

// The statement ProximoCodigo sends, kept prepared for the whole export.
const QString SqlGenColetas = QStringLiteral("SELECT GEN_ID( GEN_COLETAS,1) from RDB$DATABASE");

const QStringList SqlAtualizarCarga{
    QStringLiteral("UPDATE CARGAS SET CAR_TRANSMITIDO = :CAR_TRANSMITIDO, "),
    QStringLiteral("CAR_FILIAL = :CAR_FILIAL, "),
    QStringLiteral("CAR_DESCARGAHORAINICIO = :CAR_DESCARGAHORAINICIO, "),
    QStringLiteral("CAR_DESCARGAHORAFIM = :CAR_DESCARGAHORAFIM, "),
    QStringLiteral("CAR_GORDURA = :CAR_GORDURA, "),
    QStringLiteral("CAR_ACIDEZ = :CAR_ACIDEZ, "),
    QStringLiteral("CAR_DENSIDADE = :CAR_DENSIDADE, "),
    QStringLiteral("CAR_SECO = :CAR_SECO, "),
    QStringLiteral("CAR_TEMPERATURA = :CAR_TEMPERATURA, "),
    QStringLiteral("CAR_ALCOOL = :CAR_ALCOOL, "),
    QStringLiteral("CAR_CRIOSCOPIA = :CAR_CRIOSCOPIA, "),
    QStringLiteral("CAR_TOTALDESCARREGADO = :CAR_TOTALDESCARREGADO, "),
    QStringLiteral("CAR_PLACA = :CAR_PLACA, "),
    QStringLiteral("CAR_ANTIBIOTICO = :CAR_ANTIBIOTICO, "),
    QStringLiteral("CAR_ALIZAROL = :CAR_ALIZAROL, "),
    QStringLiteral("CAR_OBSERVACAO = :CAR_OBSERVACAO, "),
    QStringLiteral("CAR_FRETEIRO = :CAR_FRETEIRO, "),
    QStringLiteral("CAR_DATA = :CAR_DATA, "),
    QStringLiteral("CAR_USUARIOCONFIRMACAO = :CAR_USUARIOCONFIRMACAO, "),
    QStringLiteral("CAR_DATAHORACONFIRMACAO = CURRENT_TIMESTAMP "),
    QStringLiteral("WHERE CAR_CODIGO = :CAR_CODIGO")};

const QStringList SqlColetasDaCarga{QStringLiteral("SELECT * FROM COLETAS"), QStringLiteral("WHERE CAR_CODIGO = :CAR_CODIGO"),
                                    QStringLiteral("ORDER BY COL_SEQU")};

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

QString nomeEstacao(const AppContext &ctx)
{
    const QVariant v = ctx.property("nomeComputador");
    if (v.isValid() && !v.toString().isEmpty())
        return v.toString();
    return NomeComputador();
}

int cargaAtual(const AppContext &ctx)
{
    if (ctx.QCargas && ctx.QCargas->isOpen()) {
        if (ctx.QCargas->isEmpty())
            return 0;
        return ctx.QCargas->field(QStringLiteral("CAR_CODIGO")).asInteger();
    }
    return ctx.currentLoad ? ctx.currentLoad() : 0;
}

QString formatFloat(double value, const QString &format)
{
    const QStringList sections = format.split(QLatin1Char(';'));
    QString f = sections.value(0);
    bool negative = value < 0;
    if (value == 0 && sections.size() >= 3 && !sections[2].isEmpty()) {
        f = sections[2];
    } else if (negative && sections.size() >= 2 && !sections[1].isEmpty()) {
        f = sections[1]; // carries its own sign
        value = -value;
        negative = false;
    }
    const QLocale loc(QLocale::Portuguese, QLocale::Brazil);
    int first = -1, last = -1;
    for (int i = 0; i < f.size(); ++i)
        if (f[i] == QLatin1Char('0') || f[i] == QLatin1Char('#')) {
            if (first < 0)
                first = i;
            last = i;
        }
    if (first < 0) {
        return shortestNumber(value, loc);
    }
    const QString prefix = f.left(first);
    const QString suffix = f.mid(last + 1);
    const QString pat = f.mid(first, last - first + 1);
    const int dot = pat.indexOf(QLatin1Char('.'));
    QString intPat = dot < 0 ? pat : pat.left(dot);
    const QString decPat = dot < 0 ? QString() : pat.mid(dot + 1);
    int decimals = 0, minDecimals = 0;
    for (QChar c : decPat) {
        if (c == QLatin1Char('0') || c == QLatin1Char('#'))
            ++decimals;
        if (c == QLatin1Char('0'))
            minDecimals = decimals;
    }
    const bool thousands = intPat.contains(QLatin1Char(','));
    intPat.remove(QLatin1Char(','));
    int minInt = 0;
    for (QChar c : intPat)
        if (c == QLatin1Char('0'))
            ++minInt;

    const double scale = std::pow(10.0, decimals);
    const double rounded = std::round(std::fabs(value) * scale) / scale;
    const QString plain = QString::number(rounded, 'f', decimals);
    QString intDigits = dot < 0 || decimals == 0 ? plain.section(QLatin1Char('.'), 0, 0) : plain.section(QLatin1Char('.'), 0, 0);
    QString frac = decimals > 0 ? plain.section(QLatin1Char('.'), 1, 1) : QString();
    while (frac.size() > minDecimals && frac.endsWith(QLatin1Char('0')))
        frac.chop(1);
    while (intDigits.startsWith(QLatin1Char('0')))
        intDigits.remove(0, 1);
    while (intDigits.size() < minInt)
        intDigits.prepend(QLatin1Char('0'));

    QString out;
    int di = int(intDigits.size()) - 1;
    int placed = 0;
    for (int i = int(intPat.size()) - 1; i >= 0; --i) {
        const QChar c = intPat[i];
        if (c == QLatin1Char('0') || c == QLatin1Char('#')) {
            if (di >= 0) {
                if (thousands && placed > 0 && placed % 3 == 0)
                    out.prepend(loc.groupSeparator());
                out.prepend(intDigits[di--]);
                ++placed;
            }
        } else if (di >= 0) {
            out.prepend(c); // a literal shows only with digits on its left
        }
    }
    while (di >= 0) {
        if (thousands && placed > 0 && placed % 3 == 0)
            out.prepend(loc.groupSeparator());
        out.prepend(intDigits[di--]);
        ++placed;
    }
    QString result = prefix + out;
    if (!frac.isEmpty())
        result += loc.decimalPoint() + frac;
    result += suffix;
    if (negative && rounded != 0)
        result.prepend(QLatin1Char('-'));
    return result;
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

int recarregarColetas(db::Query &coletas, int carga)
{
    coletas.close();
    if (coletas.sql().isEmpty())
        coletas.setSql(SqlColetasDaCarga);
    coletas.setParam(QStringLiteral("CAR_CODIGO"), carga);
    coletas.open();
    coletas.fetchAll();
    const int n = coletas.fetchedCount();
    coletas.first();
    return n;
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
    const QString computador = nomeEstacao(ctx);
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

// ---- Writing ----------------------------------------------------------------

struct ExportacaoErp::Private {
    AppContext &ctx;
    db::Query insDescarga;
    // Prepared once, run once per exported collection.
    db::Query gen;
    db::Query insColeta;
    QString usuario;
    QString estacao;

    Private(AppContext &c, db::Transaction *tr)
        : ctx(c), insDescarga(c.DBQuorvel(), tr), gen(c.DBQuorvel(), tr), insColeta(c.DBQuorvel(), tr)
    {
        insDescarga.setSql(SqlInsertDescarga);
        gen.setUnidirectional(true);
        gen.setSql(SqlGenColetas);
        insColeta.setSql(SqlInsertColeta);
        usuario = cortarNone(c.currentUserName(), largura::DigUsuario);
        estacao = cortarNone(nomeEstacao(c), largura::DigEstacao);
    }
};

ExportacaoErp::ExportacaoErp(AppContext &ctx, db::Transaction *erp)
    : p(new Private(ctx, erp ? erp : ctx.TRQuorvel()))
{
}
ExportacaoErp::~ExportacaoErp() = default;

namespace {
QVariant nuloSeVazio(const QVariant &v)
{
    if (v.isNull() || (v.typeId() == QMetaType::QString && v.toString().trimmed().isEmpty()))
        return QVariant();
    return v;
}
} // namespace

void ExportacaoErp::inserirDescarga(const DadosConfirmacao &d, const QDateTime &agora)
{
    db::Query &q = p->insDescarga;
    const int filial = d.filialNumero();
    q.setParam(QStringLiteral("DES_CODIGO"), d.carga);
    q.setParam(QStringLiteral("DES_DATA"), d.dataDescarga());
    q.setParam(QStringLiteral("DES_HORAINICIO"), cortarNone(d.horaInicio, largura::Hora));
    q.setParam(QStringLiteral("DES_HORAFIM"), cortarNone(d.horaFim, largura::Hora));
    q.setParam(QStringLiteral("DES_GORDURA"), d.gordura);
    q.setParam(QStringLiteral("DES_ACIDEZ"), d.acidez);
    q.setParam(QStringLiteral("DES_ALCOOL"), d.alcool);
    q.setParam(QStringLiteral("DES_DENSIDADE"), d.densidade);
    q.setParam(QStringLiteral("DES_SECO"), d.extratoSeco);
    q.setParam(QStringLiteral("DES_TEMPERATURA"), d.temperatura);
    q.setParam(QStringLiteral("DES_CRIOSCOPIA"), cortarNone(d.crioscopia, largura::Crioscopia));
    q.setParam(QStringLiteral("DES_TOTALCARGA"), d.qtdeDescarregada);
    q.setParam(QStringLiteral("DES_FILIAL"), filial);
    q.setParam(QStringLiteral("DES_PLACA"), cortarNone(d.placa, largura::Placa));
    q.setParam(QStringLiteral("DES_OBSERVACAO"), d.observacao);
    q.setParam(QStringLiteral("DES_ANTIBIOTICO"), d.antibioticoPositivo ? QStringLiteral("0") : QStringLiteral("1"));
    q.setParam(QStringLiteral("DES_ALIZAROL"), d.alizarolPositivo ? QStringLiteral("0") : QStringLiteral("1"));
    q.setParam(QStringLiteral("DES_ROTA"), nuloSeVazio(d.rota));
    q.setParam(QStringLiteral("DES_DIGFL"), filial);
    q.setParam(QStringLiteral("DIG_USUARIO"), p->usuario);
    q.setParam(QStringLiteral("DIG_DATAHORA"), agora);
    q.setParam(QStringLiteral("DIG_ESTACAO"), p->estacao);
    q.execSql();
}

int ExportacaoErp::proximoSeq()
{
    db::Query &q = p->gen;
    q.open();
    const int seq = q.field(0).asInteger();
    q.close();
    return seq;
}

void ExportacaoErp::inserirColeta(const DadosConfirmacao &d, int seq, const QDate &dataColeta, const QVariant &produtor,
                                  double qtde, const QDateTime &agora)
{
    db::Query &q = p->insColeta;
    const int filial = d.filialNumero();
    q.setParam(QStringLiteral("COL_FILIAL"), filial);
    q.setParam(QStringLiteral("COL_SEQU"), seq);
    q.setParam(QStringLiteral("COL_DATA"), dataColeta.isValid() ? QVariant(dataColeta) : QVariant());
    q.setParam(QStringLiteral("COL_CDPRODUTOR"), nuloSeVazio(produtor));
    q.setParam(QStringLiteral("COL_MESANO"), cortarNone(mesAno(d.data), largura::MesAno));
    q.setParam(QStringLiteral("COL_QTDE"), qtde);
    q.setParam(QStringLiteral("COL_DESCONTO"), 0);
    q.setParam(QStringLiteral("COL_DESCARGA"), d.carga);
    q.setParam(QStringLiteral("COL_DIGFL"), filial);
    q.setParam(QStringLiteral("DIG_USUARIO"), p->usuario);
    q.setParam(QStringLiteral("DIG_DATAHORA"), agora);
    q.setParam(QStringLiteral("DIG_ESTACAO"), p->estacao);
    q.execSql();
}

int ExportacaoErp::escrever(const DadosConfirmacao &d, db::Query &coletas, RegraData regra, const QDate &dataCarga,
                            const Progresso &progresso)
{
    int escritas = 0;
    inserirDescarga(d, QDateTime::currentDateTime());
    if (!coletas.isOpen())
        throw db::DbError(QStringLiteral("Lista de coletas da carga não está aberta."));
    coletas.fetchAll();
    const int total = coletas.fetchedCount();
    int contador = 1;
    if (!coletas.first())
        return 0;
    const int iCanc = coletas.fieldIndex(QStringLiteral("COL_CANCELADA"));
    const int iAcidez = coletas.fieldIndex(QStringLiteral("COL_TESTEACIDEZ"));
    const int iColetou = coletas.fieldIndex(QStringLiteral("COL_COLETOU"));
    const int iProdutor = coletas.fieldIndex(QStringLiteral("COL_PRODUTOR"));
    const int iQtde = coletas.fieldIndex(QStringLiteral("COL_QTDE"));
    const int iDataHora = coletas.fieldIndex(QStringLiteral("COL_DATAHORA"));
    const int iCarga = coletas.fieldIndex(QStringLiteral("CAR_CODIGO"));
    do {
        // The list on screen may have moved to another load (a refresh after a reconnect).
        if (iCarga >= 0 && coletas.field(iCarga).asInteger() != d.carga)
            throw db::DbError(QStringLiteral("A lista de coletas na tela não é a da carga %1.\r"
                                             "Feche esta janela e confirme a carga novamente.")
                                  .arg(d.carga));
        if (progresso.status)
            progresso.status(QStringLiteral("Gravando Coleta ") + QString::number(contador));
        if (progresso.barra)
            progresso.barra(contador, total);
        const db::Field canc = coletas.field(iCanc);
        const db::Field acidez = coletas.field(iAcidez);
        if (coletaExportavel(canc.isNull() ? QString() : canc.asString(), acidez.isNull() ? QString() : acidez.asString(),
                             coletas.field(iColetou).value())) {
            QDate dataColeta;
            switch (regra) {
            case RegraData::Coleta: dataColeta = coletas.field(iDataHora).asDateTime().date(); break;
            case RegraData::Carga: dataColeta = dataCarga; break;
            case RegraData::Descarga: dataColeta = d.dataDescarga(); break;
            }
            const int seq = proximoSeq();
            inserirColeta(d, seq, dataColeta, coletas.field(iProdutor).value(), coletas.field(iQtde).asDouble(),
                          QDateTime::currentDateTime());
            ++escritas;
        }
        ++contador;
    } while (coletas.next());
    return escritas;
}

int atualizarCarga(AppContext &ctx, const DadosConfirmacao &d, db::Transaction *tr)
{
    db::Query q(ctx.DBColetas(), tr);
    q.setSql(SqlAtualizarCarga);
    q.setParam(QStringLiteral("CAR_TRANSMITIDO"), QStringLiteral("S"));
    q.setParam(QStringLiteral("CAR_FILIAL"), double(d.filialNumero()));
    q.setParam(QStringLiteral("CAR_DESCARGAHORAINICIO"), cortar(d.horaInicio, largura::Hora));
    q.setParam(QStringLiteral("CAR_DESCARGAHORAFIM"), cortar(d.horaFim, largura::Hora));
    q.setParam(QStringLiteral("CAR_GORDURA"), d.gordura);
    q.setParam(QStringLiteral("CAR_ACIDEZ"), d.acidez);
    q.setParam(QStringLiteral("CAR_DENSIDADE"), d.densidade);
    q.setParam(QStringLiteral("CAR_SECO"), d.extratoSeco);
    q.setParam(QStringLiteral("CAR_TEMPERATURA"), d.temperatura);
    q.setParam(QStringLiteral("CAR_ALCOOL"), d.alcool);
    q.setParam(QStringLiteral("CAR_CRIOSCOPIA"), cortar(d.crioscopia, largura::Crioscopia));
    q.setParam(QStringLiteral("CAR_TOTALDESCARREGADO"), d.qtdeDescarregada);
    q.setParam(QStringLiteral("CAR_PLACA"), cortar(d.placa, largura::Placa));
    q.setParam(QStringLiteral("CAR_ANTIBIOTICO"), d.antibioticoPositivo ? 0 : 1);
    q.setParam(QStringLiteral("CAR_ALIZAROL"), d.alizarolPositivo ? 0 : 1);
    q.setParam(QStringLiteral("CAR_OBSERVACAO"), d.observacao);
    q.setParam(QStringLiteral("CAR_FRETEIRO"), cortar(d.freteiro, largura::Freteiro));
    q.setParam(QStringLiteral("CAR_DATA"), d.dataDescarga());
    q.setParam(QStringLiteral("CAR_USUARIOCONFIRMACAO"), cortar(ctx.currentUserName(), largura::UsuarioCarga));
    q.setParam(QStringLiteral("CAR_CODIGO"), d.carga);
    q.execSql();
    return q.rowsAffected();
}

Gravacao gravarConfirmacao(AppContext &ctx, const DadosConfirmacao &d, db::Query *coletas, RegraData regra,
                           const QDate &dataCarga, const OpcoesGravacao &opcoes)
{
    garantirBloqueio(ctx, d.carga);
    if (!ctx.integrationMode()) {
        db::Transaction *tr = ctx.TR();
        try {
            if (atualizarCarga(ctx, d, tr) != 1) {
                tr->rollbackRetaining();
                return Gravacao::CargaInexistente;
            }
            if (opcoes.antesDoCommit)
                opcoes.antesDoCommit();
            tr->commitRetaining();
        } catch (...) {
            try {
                tr->rollbackRetaining();
            } catch (...) {
            }
            throw;
        }
        return Gravacao::Confirmada;
    }

    if (!coletas)
        throw db::DbError(QStringLiteral("Lista de coletas da carga não está aberta."));
    // The ERP rows and the load's update: one transaction, two databases.
    db::DistributedTransaction tr({ctx.DBQuorvel(), ctx.DBColetas()});
    tr.start();
    {
        ExportacaoErp exportacao(ctx, tr.transaction(ctx.DBQuorvel()));
        exportacao.escrever(d, *coletas, regra, dataCarga, opcoes.progresso);
    }
    if (atualizarCarga(ctx, d, tr.transaction(ctx.DBColetas())) != 1) {
        tr.rollback();
        return Gravacao::CargaInexistente;
    }
    if (opcoes.antesDoCommit)
        opcoes.antesDoCommit();
    tr.commit(); // on failure nothing stays (the destructor rolls back)
    return Gravacao::Confirmada;
}

// ---- Return and cancellation -------------------------------------------------

QString verificarRetorno(AppContext &ctx, int carga)
{
    db::Query q(ctx.DBColetas());
    q.setUnidirectional(true);
    q.setSql(QStringLiteral("SELECT CAR_TRANSMITIDO FROM CARGAS WHERE CAR_CODIGO = :CAR_CODIGO"));
    q.setParam(QStringLiteral("CAR_CODIGO"), carga);
    q.open();
    const QString transmitido = q.eof() || q.field(0).isNull() ? QString() : q.field(0).asString();
    q.close();
    if (transmitido != QLatin1String("S"))
        return msg::NaoConfirmada;
    if (ctx.integrationMode() && descargaExiste(*ctx.DBQuorvel(), carga))
        return msg::LancadaNoQuorvel;
    return QString();
}

void retornarCarga(db::Database &coletas, int carga)
{
    db::Query q(&coletas);
    q.setSql(QStringLiteral("UPDATE CARGAS SET CAR_TRANSMITIDO = :CAR_TRANSMITIDO WHERE CAR_CODIGO  = :CAR_CODIGO"));
    q.setParam(QStringLiteral("CAR_TRANSMITIDO"), QStringLiteral("N"));
    q.setParam(QStringLiteral("CAR_CODIGO"), carga);
    q.execSql();
    coletas.defaultTransaction()->commitRetaining();
}

QString decisaoCancelamento(bool integracao, const QString &finalizado, const QString &transmitido, double totalCarga)
{
    if (integracao)
        return totalCarga == 0 && finalizado == QLatin1String("S") ? QString() : msg::CancelNaoFinalizada;
    if (finalizado != QLatin1String("S"))
        return msg::CancelNaoFinalizada;
    if (transmitido == QLatin1String("S"))
        return msg::CancelJaConfirmada;
    return QString();
}

bool excluirCarga(db::Database &coletas, int carga)
{
    db::Transaction *tr = coletas.defaultTransaction();
    db::Query q(&coletas);
    try {
        // Hold the row first: a claim of the edit lock made since the check
        // wins, and one made from now on waits and finds the load gone.
        q.setSql(QStringLiteral("UPDATE CARGAS SET CAR_ALGUEMMECHENDO = CAR_ALGUEMMECHENDO WHERE CAR_CODIGO = :CAR_CODIGO "
                                "AND (CAR_ALGUEMMECHENDO IS NULL OR CAR_ALGUEMMECHENDO <> 'S')"));
        q.setParam(QStringLiteral("CAR_CODIGO"), carga);
        bool livre = false;
        try {
            q.execSql();
            livre = q.rowsAffected() == 1;
        } catch (const db::DbError &e) {
            if (!e.isLockConflict())
                throw;
        }
        if (!livre) {
            tr->rollbackRetaining();
            return false;
        }
        q.setSql(QStringLiteral("DELETE FROM COLETAS WHERE CAR_CODIGO = :CAR_CODIGO"));
        q.setParam(QStringLiteral("CAR_CODIGO"), carga);
        q.execSql();
        q.setSql(QStringLiteral("DELETE FROM CARGAS WHERE CAR_CODIGO = :CAR_CODIGO"));
        q.setParam(QStringLiteral("CAR_CODIGO"), carga);
        q.execSql();
        // One commit: the collections never go without their load.
        tr->commitRetaining();
    } catch (...) {
        try {
            tr->rollbackRetaining();
        } catch (...) {
        }
        throw;
    }
    return true;
}

} // namespace confirmacao
