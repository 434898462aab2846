/*
 * Holds the rules behind confirming a load, separate from any window. verificarCarga reads the
 * CARGAS row and, in integration mode, the ERP's DESCARGAS to decide whether a load may be
 * confirmed. tomarBloqueio and liberarBloqueio set and clear the row's edit-lock flag. Both go
 * through escreverNaCarga, which wraps each write in its own short-wait transaction and tells a
 * row still held by another workstation apart from a change committed during the wait.
 * reivindicarCarga runs the checks, the claim and the ERP branch lookup in order for a background
 * job. The rest checks what the operator types in the dialog.
 */
#include "ConfirmacaoLogic.h"
#include "data/AppContext.h"
#include "data/ConnectionState.h"
#include "data/TransacoesEmLimbo.h"
#include "data/URotinas.h"
#include "platform/db/Database.h"
#include "platform/db/NoneCharset.h"
#include "platform/db/Query.h"

namespace confirmacao {

// ---- Statements -------------------------------------------------------------

const QString SqlLerCarga = QStringLiteral(
    "SELECT CAR_ALGUEMMECHENDO, CAR_TRANSMITIDO, CAR_FINALIZADO, CAR_TOTALCARGA, CAR_USUARIOMECHENDO, "
    "CAR_COMPUTADORMECHENDO, CAR_DATAHORAMECHENDO, CAR_NUMEROCOLETAS FROM CARGAS WHERE CAR_CODIGO = :CAR_CODIGO");

// A row found means the load already exists in the ERP.
const QString SqlDescargaExiste = QStringLiteral("SELECT DES_CODIGO FROM DESCARGAS WHERE DES_CODIGO = :DES_CODIGO");

// Compared with CAR_NUMEROCOLETAS to tell whether every collection has reached the server.
const QString SqlContarColetas =
    QStringLiteral("SELECT COUNT(*) AS CONTADOR FROM COLETAS WHERE CAR_CODIGO =  :CAR_CODIGO");

// One statement both tests and takes the lock: of two workstations that claim
// it at once, the second waits for the first to commit and then finds the
// row no longer free.
const QStringList SqlTomarBloqueio{
    QStringLiteral("UPDATE CARGAS SET CAR_ALGUEMMECHENDO = :PAR1, CAR_USUARIOMECHENDO = :PAR2, "
                   "CAR_COMPUTADORMECHENDO = :PAR3, CAR_DATAHORAMECHENDO = CURRENT_TIMESTAMP WHERE CAR_CODIGO = :CAR_CODIGO"),
    QStringLiteral("AND (CAR_ALGUEMMECHENDO IS NULL OR CAR_ALGUEMMECHENDO <> 'S')")};

// Whatever the current holder, the flag is set to the value bound to :PAR.
const QString SqlLiberarBloqueio =
    QStringLiteral("UPDATE CARGAS SET CAR_ALGUEMMECHENDO = :PAR  WHERE CAR_CODIGO = :CAR_CODIGO");

// Cuts by characters: "ABCDEFGHIJ" at width 4 gives "ABCD".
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

// A null or invalid date and time is passed to valueAsText as a null QVariant.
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

QString ocupada(int carga)
{
    return QStringLiteral("A carga %1 está sendo alterada em outro computador neste momento.\r"
                          "Nada foi alterado. Tente novamente em alguns instantes.")
        .arg(carga);
}

QString naoConferida(const QString &erro)
{
    return QStringLiteral("Não foi possível conferir esta carga na base de dados.\rErro: ") + erro;
}

QString travaMantida(int carga, bool cancelada)
{
    return (cancelada ? QStringLiteral("A liberação da carga %1 foi cancelada")
                      : QStringLiteral("A carga %1 está sendo alterada em outro computador neste momento"))
               .arg(carga)
        + QStringLiteral(", e ela continua bloqueada para confirmação em seu nome.\r"
                         "Use \"Liberar Carga\" para liberá-la.");
}
} // namespace msg

// ---- Context helpers --------------------------------------------------------

int cargaAtual(const AppContext &ctx)
{
    // An open load list takes priority, even when empty (giving 0); the main window's hook is
    // asked only when the list is missing or closed.
    if (ctx.QCargas && ctx.QCargas->isOpen()) {
        if (ctx.QCargas->isEmpty())
            return 0;
        return ctx.QCargas->field(QStringLiteral("CAR_CODIGO")).asInteger();
    }
    return ctx.currentLoad ? ctx.currentLoad() : 0;
}

Sessao sessaoDe(AppContext &ctx)
{
    Sessao s;
    s.coletas = ctx.connections().forJob(ConnectionState::Coletas);
    s.integracao = ctx.integrationMode();
    // The ERP connection is filled only in integration mode and stays default otherwise.
    if (s.integracao)
        s.erp = ctx.connections().forJob(ConnectionState::Quorvel);
    s.usuario = ctx.currentUserName();
    s.computador = ctx.workstationName();
    return s;
}

// ---- Waiting for a load row another workstation holds ---------------------

db::TransactionOptions escritaComEsperaLimitada()
{
    db::TransactionOptions o;
    o.lockTimeoutSeconds = EsperaPorLinhaSegundos;
    return o;
}

// The row is locked in a transaction of its own that is then rolled back, so the probe leaves
// nothing behind. Only a lock conflict counts as "held"; any other error is rethrown.
bool cargaPresa(db::Database &coletas, int carga)
{
    db::Transaction tr(&coletas, db::TransactionOptions{true, true, false, false});
    db::Query q(&coletas, &tr);
    q.setSql(QStringLiteral("SELECT CAR_CODIGO FROM CARGAS WHERE CAR_CODIGO = :CAR_CODIGO WITH LOCK"));
    q.setParam(QStringLiteral("CAR_CODIGO"), carga);
    bool presa = false;
    try {
        q.open();
    } catch (const db::DbError &e) {
        if (!e.isLockConflict())
            throw;
        presa = true;
    }
    q.close();
    tr.rollback();
    return presa;
}

CargaOcupada::CargaOcupada(int carga) : db::DbError(msg::ocupada(carga)), m_carga(carga) {}

bool escreverNaCarga(db::Database &coletas, int carga, const AntesDoCommit &antesDoCommit,
                     const std::function<bool(db::Transaction &)> &escrita)
{
    // The bounded lock wait makes a row held by an open transaction fail with a lock conflict
    // instead of blocking.
    db::Transaction tr(&coletas, escritaComEsperaLimitada());
    bool feita = false;
    try {
        feita = escrita(tr);
    } catch (const db::DbError &e) {
        // A lost connection is rethrown even when it also reports a lock conflict, because then
        // there is nothing left to probe.
        if (!e.isLockConflict() || e.isConnectionLost())
            throw;
        // The failed transaction is rolled back first so that none of its writes are pending when
        // the probe tries the row.
        tr.rollback();
        if (cargaPresa(coletas, carga))
            throw CargaOcupada(carga);
        // The conflict came from a change committed during the wait. The caller gets false and can
        // reread the row.
        return false;
    }
    if (!feita) {
        tr.rollback();
        return false;
    }
    // An exception thrown here, such as a job cancellation, escapes before the commit, so nothing
    // is committed.
    if (antesDoCommit)
        antesDoCommit();
    tr.commit();
    return true;
}

// ---- Checks and edit lock ---------------------------------------------------

namespace {
QString texto(const db::Query &q, const char *campo)
{
    const db::Field f = q.field(QString::fromLatin1(campo));
    return f.isNull() ? QString() : f.asString();
}

// A missing row gives an EstadoCarga with existe false and every other field at its default.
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

} // namespace

// Runs outside the write transactions, so each call sees the row as last committed.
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

QString verificarCarga(AppContext &ctx, int carga, EstadoCarga *estado)
{
    return verificarCarga(*ctx.DBColetas(), ctx.integrationMode() ? ctx.DBQuorvel() : nullptr, carga, estado);
}

// Only exact values count: a NULL CAR_FINALIZADO is not "N". A load that no longer exists passes
// the first three tests with empty flags and stops at the volume test, because totalCarga is 0.
// The ERP and the collection count are read only when every test on the row has passed.
QString verificarCarga(db::Database &coletas, db::Database *erp, int carga, EstadoCarga *estadoOut)
{
    const EstadoCarga e = lerCarga(coletas, carga);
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
    if (erp && descargaExiste(*erp, carga))
        return msg::JaNoQuorvel;
    if (contarColetas(coletas, carga) != e.numeroColetas)
        return msg::ColetasFaltando;
    return QString();
}

ResultadoBloqueio tomarBloqueio(db::Database &coletas, int carga, const QString &usuario, const QString &computador,
                                const AntesDoCommit &antesDoCommit)
{
    // The update only matches a free row. Zero rows affected means someone else holds the lock or
    // the load is gone; in both cases the row is read again to report it.
    ResultadoBloqueio r;
    // Of two workstations that claim at once, the second waits for the
    // first's commit and then finds the row no longer free.
    r.obtido = escreverNaCarga(coletas, carga, antesDoCommit, [&](db::Transaction &tr) {
        db::Query q(&coletas, &tr);
        q.setSql(SqlTomarBloqueio);
        q.setParam(QStringLiteral("PAR1"), QStringLiteral("S"));
        // The names are cut to the column widths before being stored.
        q.setParam(QStringLiteral("PAR2"), cortar(usuario, largura::UsuarioCarga));
        q.setParam(QStringLiteral("PAR3"), cortar(computador, largura::ComputadorCarga));
        q.setParam(QStringLiteral("CAR_CODIGO"), carga);
        q.execSql();
        return q.rowsAffected() == 1;
    });
    if (!r.obtido)
        r.detentor = lerCarga(coletas, carga);
    return r;
}

QString mensagemTravaPerdida(const EstadoCarga &h)
{
    // Another workstation's claim names its holder; anything else (the
    // devices' server, a cancellation) has no holder to name.
    if (!h.existe)
        return msg::CargaInexistente;
    // A holder is named only when the flag is still "S" on the row as read after losing the claim.
    if (h.alguemMechendo == QLatin1String("S"))
        return msg::bloqueio(h.usuarioMechendo, h.computadorMechendo, h.dataHoraMechendo);
    return msg::AlteradaAoMesmoTempo;
}

void liberarBloqueio(db::Database &coletas, int carga, const AntesDoCommit &antesDoCommit)
{
    // This write always returns true, so escreverNaCarga gives false only when a change was
    // committed during its wait.
    auto liberar = [&](db::Transaction &tr) {
        db::Query q(&coletas, &tr);
        q.setSql(SqlLiberarBloqueio);
        q.setParam(QStringLiteral("PAR"), QStringLiteral("N"));
        q.setParam(QStringLiteral("CAR_CODIGO"), carga);
        q.execSql();
        return true;
    };
    // A change committed during the wait: the release is unconditional, so
    // it is made once more on the row as it now stands.
    if (!escreverNaCarga(coletas, carga, antesDoCommit, liberar)
        && !escreverNaCarga(coletas, carga, antesDoCommit, liberar))
        throw CargaOcupada(carga);
}

// The stored holder is compared with usuario and computador exactly as given; a lock held under
// any other pair counts as someone else's.
void garantirBloqueio(db::Database &coletas, int carga, const QString &usuario, const QString &computador)
{
    const EstadoCarga e = lerCarga(coletas, carga);
    if (!e.existe)
        return; // the write itself reports a load that no longer exists
    if (e.alguemMechendo == QLatin1String("S")) {
        if (e.usuarioMechendo == usuario && e.computadorMechendo == computador)
            return;
        throw db::DbError(msg::bloqueio(e.usuarioMechendo, e.computadorMechendo, e.dataHoraMechendo));
    }
    // Freed while the dialog was open (a reconnect, "Liberar Carga"): claim it again.
    const ResultadoBloqueio r = tomarBloqueio(coletas, carga, usuario, computador);
    // A lost claim names the holder when the row shows one. Otherwise the message is
    // AlteradaAoMesmoTempo, including when the load was deleted in the meantime.
    if (!r.obtido)
        throw db::DbError(r.detentor.alguemMechendo == QLatin1String("S") ? mensagemTravaPerdida(r.detentor)
                                                                          : msg::AlteradaAoMesmoTempo);
}

// The limbo error is rethrown as is, ahead of the DbError handler. Only other database errors,
// apart from a lost connection, become a Falha with the server's text.
bool lerRegras(Resposta &r, const std::function<void()> &leitura)
{
    try {
        leitura();
        return true;
    } catch (const limbo::ErroLimbo &) {
        throw;
    } catch (const db::DbError &e) {
        if (e.isConnectionLost())
            throw;
        r.tipo = Resposta::Falha;
        r.mensagem = e.message();
        return false;
    }
}

// A read failure wraps the error text in msg::naoConferida. An empty verdict means the load may be
// written, and any other text is a Recusa.
bool conferir(Resposta &r, db::Database &coletas, db::Database *erp, int carga, const std::function<QString()> &verificar)
{
    if (!lerRegras(r, [&] { r.mensagem = limbo::lerResolvendoLimbo(coletas, erp, verificar, carga); })) {
        r.mensagem = msg::naoConferida(r.mensagem);
        return false;
    }
    if (r.mensagem.isEmpty())
        return true;
    r.tipo = Resposta::Recusa;
    return false;
}

// The order matters: checks, then a cancellation point, then the claim, whose commit is the job's
// point of no return. After that the job can only finish, and the lock is already taken when the
// ERP branch is read.
Resposta reivindicarCarga(db::JobControl &job, const Sessao &sessao, int carga)
{
    db::Database &coletas = job.attach(sessao.coletas);
    db::Database *erp = sessao.integracao ? &job.attach(sessao.erp) : nullptr;
    Resposta r;
    if (!conferir(r, coletas, erp, carga, [&] { return verificarCarga(coletas, erp, carga); }))
        return r;
    job.checkCancelled();
    const ResultadoBloqueio bloqueio =
        tomarBloqueio(coletas, carga, sessao.usuario, sessao.computador, [&job] { job.pointOfNoReturn(); });
    if (!bloqueio.obtido) {
        r.tipo = Resposta::Recusa;
        r.mensagem = mensagemTravaPerdida(bloqueio.detentor);
        return r;
    }
    if (erp) {
        try {
            // Reads PAR_FILIAL from the PARAMETROS row with PAR_SEQ = 1.
            r.filial = BuscaCampo(QStringLiteral("PARAMETROS"), QStringLiteral("PAR_FILIAL"), QStringLiteral("PAR_SEQ = 1"),
                                  *erp);
        } catch (...) {
            // The dialog will not open, so its close would never free the lock.
            try {
                // A failure to free the lock is ignored so that the original exception is the one
                // rethrown.
                liberarBloqueio(coletas, carga);
            } catch (const db::DbError &) {
            }
            throw;
        }
    }
    return r;
}

void liberarCarga(db::JobControl &job, const Sessao &sessao, int carga)
{
    db::Database &coletas = job.attach(sessao.coletas);
    liberarBloqueio(coletas, carga, [&job] { job.pointOfNoReturn(); });
}

// ---- Dialog rules -----------------------------------------------------------

const QString DataVazia = QStringLiteral("  /  /    ");
const QString HoraVazia = QStringLiteral("  :  ");

// Accepts only a real "dd/MM/yyyy" date after 2014: the empty mask asks for a date, "31/02/2020"
// is invalid, and "15/06/2014" is refused for its year.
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

// Only the first failing check sets motivo and foco. The final quantity test overrides them: an
// empty date with quantities 10 and 12 reports the quantity mismatch. Quantities 0 and 0 keep "não
// informada", because they match.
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

// Later parameters override earlier ones: when both are "S" the rule is Descarga, and when neither
// is, it is Coleta.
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

// Every value other than Carga and Descarga is named COLETA.
QString nomeRegra(RegraData regra)
{
    switch (regra) {
    case RegraData::Carga: return QStringLiteral("CARGA");
    case RegraData::Descarga: return QStringLiteral("DESCARGA");
    default: return QStringLiteral("COLETA");
    }
}

// "05/03/2021" gives "03" + "21" = "0321".
QString mesAno(const QString &dataTexto) { return cortar(dataTexto.mid(3, 2) + dataTexto.mid(8, 2), largura::MesAno); }

// coletou must parse as a nonzero integer once trimmed: "1" passes, while " 0 ", "abc" and null do
// not, the last two because ok stays false.
bool coletaExportavel(const QString &cancelada, const QString &testeAcidez, const QVariant &coletou)
{
    if (cancelada != QLatin1String("N") || testeAcidez != QLatin1String("N"))
        return false;
    bool ok = false;
    const int n = coletou.isNull() ? 0 : coletou.toString().trimmed().toInt(&ok);
    return ok && n != 0;
}

} // namespace confirmacao
