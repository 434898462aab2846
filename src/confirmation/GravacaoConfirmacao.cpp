/*
 * Writes a load's confirmation. ExportacaoErp inserts the DESCARGAS row and one COLETA row for
 * each exportable collection into the ERP, through statements prepared once in its Private.
 * atualizarCarga marks the CARGAS row as transmitted. gravarConfirmacao runs both inside one
 * two-phase transaction over the collections and ERP databases, on the job's own attachments; it
 * turns a failure into a write in doubt, a held load or a lost connection, and reads both
 * databases back after the commit. Without integration, only the CARGAS update runs. liquidarAgora
 * settles loads in doubt in a background job and clears their mark in the context.
 */
#include "GravacaoConfirmacao.h"

#include "data/AppContext.h"
#include "data/ListaColetas.h"
#include "data/TransacoesEmLimbo.h"
#include "platform/db/Database.h"
#include "platform/db/DistributedTransaction.h"
#include "platform/db/Query.h"
#include "platform/ui/BackgroundTask.h"

namespace confirmacao {

// Every :name here is set by inserirDescarga before each run.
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

// Every :name here is set by inserirColeta before each run.
const QStringList SqlInsertColeta{
    QStringLiteral("insert into COLETA"),
    QStringLiteral("(COL_FILIAL, COL_SEQU, COL_DATA, COL_CDPRODUTOR, COL_MESANO, COL_QTDE, COL_DESCONTO, "
                   "COL_DESCARGA, COL_DIGFL, DIG_USUARIO, DIG_DATAHORA, DIG_ESTACAO)"),
    QStringLiteral("values"),
    QStringLiteral("(:COL_FILIAL, :COL_SEQU, :COL_DATA, :COL_CDPRODUTOR, :COL_MESANO, :COL_QTDE, :COL_DESCONTO, "
                   ":COL_DESCARGA, :COL_DIGFL, :DIG_USUARIO, :DIG_DATAHORA, :DIG_ESTACAO)")};

// The statement ProximoCodigo sends, kept prepared for the whole export.
const QString SqlGenColetas = QStringLiteral("SELECT GEN_ID( GEN_COLETAS,1) from RDB$DATABASE");

// CAR_DATAHORACONFIRMACAO takes the server's CURRENT_TIMESTAMP, not a parameter. Each piece
// carries its own trailing comma or space, so the pieces form one statement end to end.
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

// All three queries are bound to the single ERP transaction given to the constructor. usuario and
// estacao are cut to their column widths once here, and reused for every row.
struct ExportacaoErp::Private {
    db::Query insDescarga;
    // Prepared once, run once per exported collection.
    db::Query gen;
    db::Query insColeta;
    QString usuario;
    QString estacao;

    Private(db::Transaction *tr, const QString &u, const QString &e)
        : insDescarga(tr->database(), tr), gen(tr->database(), tr), insColeta(tr->database(), tr)
    {
        insDescarga.setSql(SqlInsertDescarga);
        // The generator query only ever reads its single row.
        gen.setUnidirectional(true);
        gen.setSql(SqlGenColetas);
        insColeta.setSql(SqlInsertColeta);
        usuario = cortarNone(u, largura::DigUsuario);
        estacao = cortarNone(e, largura::DigEstacao);
    }
};

ExportacaoErp::ExportacaoErp(db::Transaction *erp, const QString &usuario, const QString &estacao)
    : p(new Private(erp, usuario, estacao))
{
}
ExportacaoErp::~ExportacaoErp() = default;

namespace {
// The laboratory analysis, as the ERP's unloading and the load row both hold it.
void analise(db::Query &q, const QString &prefixo, const DadosConfirmacao &d)
{
    q.setParam(prefixo + QStringLiteral("GORDURA"), d.gordura);
    q.setParam(prefixo + QStringLiteral("ACIDEZ"), d.acidez);
    q.setParam(prefixo + QStringLiteral("ALCOOL"), d.alcool);
    q.setParam(prefixo + QStringLiteral("DENSIDADE"), d.densidade);
    q.setParam(prefixo + QStringLiteral("SECO"), d.extratoSeco);
    q.setParam(prefixo + QStringLiteral("TEMPERATURA"), d.temperatura);
}

QVariant nuloSeVazio(const QVariant &v)
{
    // A string of blanks only becomes NULL, like a null variant. Other values pass unchanged.
    // Example: " " becomes NULL, while "0" or the number 0 is kept.
    if (v.isNull() || (v.typeId() == QMetaType::QString && v.toString().trimmed().isEmpty()))
        return QVariant();
    return v;
}
} // namespace

void ExportacaoErp::inserirDescarga(const DadosConfirmacao &d, const QDateTime &agora)
{
    db::Query &q = p->insDescarga;
    // The branch number is written twice, as DES_FILIAL and as DES_DIGFL.
    const int filial = d.filialNumero();
    q.setParam(QStringLiteral("DES_CODIGO"), d.carga);
    q.setParam(QStringLiteral("DES_DATA"), d.dataDescarga());
    q.setParam(QStringLiteral("DES_HORAINICIO"), cortarNone(d.horaInicio, largura::Hora));
    q.setParam(QStringLiteral("DES_HORAFIM"), cortarNone(d.horaFim, largura::Hora));
    analise(q, QStringLiteral("DES_"), d);
    q.setParam(QStringLiteral("DES_CRIOSCOPIA"), cortarNone(d.crioscopia, largura::Crioscopia));
    q.setParam(QStringLiteral("DES_TOTALCARGA"), d.qtdeDescarregada);
    q.setParam(QStringLiteral("DES_FILIAL"), filial);
    q.setParam(QStringLiteral("DES_PLACA"), cortarNone(d.placa, largura::Placa));
    q.setParam(QStringLiteral("DES_OBSERVACAO"), d.observacao);
    // The test flags are stored inverted, as text: a positive test is "0" and a negative one is
    // "1".
    q.setParam(QStringLiteral("DES_ANTIBIOTICO"), d.antibioticoPositivo ? QStringLiteral("0") : QStringLiteral("1"));
    q.setParam(QStringLiteral("DES_ALIZAROL"), d.alizarolPositivo ? QStringLiteral("0") : QStringLiteral("1"));
    // An empty route goes in as NULL rather than as an empty string.
    q.setParam(QStringLiteral("DES_ROTA"), nuloSeVazio(d.rota));
    q.setParam(QStringLiteral("DES_DIGFL"), filial);
    q.setParam(QStringLiteral("DIG_USUARIO"), p->usuario);
    q.setParam(QStringLiteral("DIG_DATAHORA"), agora);
    q.setParam(QStringLiteral("DIG_ESTACAO"), p->estacao);
    q.execSql();
}

// Each open runs GEN_ID(GEN_COLETAS,1), so every call advances the generator and returns a new
// value. close lets the same prepared statement be opened again for the next collection.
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
    // An invalid date is written as NULL.
    q.setParam(QStringLiteral("COL_DATA"), dataColeta.isValid() ? QVariant(dataColeta) : QVariant());
    q.setParam(QStringLiteral("COL_CDPRODUTOR"), nuloSeVazio(produtor));
    // COL_MESANO comes from the confirmation's date d.data, not from dataColeta, so all rows of
    // one load share it.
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
    // DESCARGAS is inserted before the list is checked. A closed list therefore throws after that
    // insert, inside the ERP transaction the caller rolls back on failure.
    inserirDescarga(d, QDateTime::currentDateTime());
    if (!coletas.isOpen())
        throw db::DbError(QStringLiteral("Lista de coletas da carga não está aberta."));
    // Everything is fetched first, so fetchedCount gives the total for the bar. Example: 12
    // collections report barra(1,12) up to barra(12,12).
    coletas.fetchAll();
    const int total = coletas.fetchedCount();
    int contador = 1;
    // An empty list writes no COLETA but keeps the DESCARGAS row already inserted.
    if (!coletas.first())
        return 0;
    // The indices are looked up once, before the loop. iCarga may be -1 when the list has no
    // CAR_CODIGO, and that turns the load check below off.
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
        // contador counts every row, exported or not, so the bar reaches the total even when
        // collections are skipped. escritas counts only the inserted rows.
        if (progresso.status)
            progresso.status(QStringLiteral("Gravando Coleta ") + QString::number(contador));
        if (progresso.barra)
            progresso.barra(contador, total);
        const db::Field canc = coletas.field(iCanc);
        const db::Field acidez = coletas.field(iAcidez);
        // Null flags are passed as empty strings.
        if (coletaExportavel(canc.isNull() ? QString() : canc.asString(), acidez.isNull() ? QString() : acidez.asString(),
                             coletas.field(iColetou).value())) {
            QDate dataColeta;
            // The rule picks the date. Coleta takes the date part of the collection's own
            // COL_DATAHORA. Carga takes the dataCarga passed in. Descarga takes the confirmation's
            // unloading date.
            switch (regra) {
            case RegraData::Coleta: dataColeta = coletas.field(iDataHora).asDateTime().date(); break;
            case RegraData::Carga: dataColeta = dataCarga; break;
            case RegraData::Descarga: dataColeta = d.dataDescarga(); break;
            }
            // A sequence number is drawn only for exported rows, so skipped collections consume
            // none.
            const int seq = proximoSeq();
            inserirColeta(d, seq, dataColeta, coletas.field(iProdutor).value(), coletas.field(iQtde).asDouble(),
                          QDateTime::currentDateTime());
            ++escritas;
        }
        ++contador;
    } while (coletas.next());
    return escritas;
}

// Builds its own query on tr. Callers tell a vanished load (0 rows) from success (1 row) by the
// count it returns.
int atualizarCarga(db::Transaction &tr, const QString &usuario, const DadosConfirmacao &d)
{
    db::Query q(tr.database(), &tr);
    q.setSql(SqlAtualizarCarga);
    q.setParam(QStringLiteral("CAR_TRANSMITIDO"), QStringLiteral("S"));
    q.setParam(QStringLiteral("CAR_FILIAL"), double(d.filialNumero()));
    q.setParam(QStringLiteral("CAR_DESCARGAHORAINICIO"), cortar(d.horaInicio, largura::Hora));
    q.setParam(QStringLiteral("CAR_DESCARGAHORAFIM"), cortar(d.horaFim, largura::Hora));
    analise(q, QStringLiteral("CAR_"), d);
    q.setParam(QStringLiteral("CAR_CRIOSCOPIA"), cortar(d.crioscopia, largura::Crioscopia));
    q.setParam(QStringLiteral("CAR_TOTALDESCARREGADO"), d.qtdeDescarregada);
    q.setParam(QStringLiteral("CAR_PLACA"), cortar(d.placa, largura::Placa));
    // The same inverted mapping as the DES_ flags, but as the integers 0 and 1.
    q.setParam(QStringLiteral("CAR_ANTIBIOTICO"), d.antibioticoPositivo ? 0 : 1);
    q.setParam(QStringLiteral("CAR_ALIZAROL"), d.alizarolPositivo ? 0 : 1);
    q.setParam(QStringLiteral("CAR_OBSERVACAO"), d.observacao);
    q.setParam(QStringLiteral("CAR_FRETEIRO"), cortar(d.freteiro, largura::Freteiro));
    q.setParam(QStringLiteral("CAR_DATA"), d.dataDescarga());
    q.setParam(QStringLiteral("CAR_USUARIOCONFIRMACAO"), cortar(usuario, largura::UsuarioCarga));
    q.setParam(QStringLiteral("CAR_CODIGO"), d.carga);
    q.execSql();
    return q.rowsAffected();
}

// The message comes from limbo::mensagemEmDuvida. The flags record which of the write's
// connections were lost.
GravacaoEmDuvida::GravacaoEmDuvida(int carga, bool coletasPerdida, bool erpPerdida)
    : db::DbError(limbo::mensagemEmDuvida(carga)), m_carga(carga), m_coletasPerdida(coletasPerdida),
      m_erpPerdida(erpPerdida)
{
}

namespace {

// Rethrows the error to inspect it. Only a DbError that is a lock conflict on a live connection
// counts. A lost connection, or any other exception type, gives false.
bool conflitoDeLinha(const std::exception_ptr &erro)
{
    try {
        std::rethrow_exception(erro);
    } catch (const db::DbError &e) {
        return e.isLockConflict() && !e.isConnectionLost();
    } catch (...) {
        return false;
    }
}

// Only what both databases say after the commit counts: anything but the
// confirmation found in both is a write in doubt.
void lerDeVolta(db::Database &col, db::Database &erp, int carga)
{
    limbo::Situacao lida;
    try {
        lida = limbo::lerSituacao(col, erp, carga);
    } catch (const db::DbError &) {
        // A read-back that itself fails leaves the outcome unknown, so it becomes a doubt carrying
        // which connections are lost.
        throw GravacaoEmDuvida(carga, col.isConnectionLost(), erp.isConnectionLost());
    }
    // Any other outcome, even from a clean read, is a doubt with no connection marked lost.
    if (limbo::desfechoDe(lida) != limbo::Desfecho::ConfirmadaNasDuas)
        throw GravacaoEmDuvida(carga, false, false);
}

// Without integration: the CARGAS update alone, in a transaction of its own.
Gravacao gravarSoNasColetas(db::Database &col, const Sessao &s, const DadosConfirmacao &d,
                            const std::function<void(Etapa)> &etapa)
{
    // Starts at -1, so only an update that ran and changed zero rows counts as a deleted load. Any
    // other failure to write, including the update never running, ends in the throw below.
    int linhas = -1;
    const bool gravou = escreverNaCarga(
        col, d.carga, [&] { etapa(Etapa::AntesDoCommit); },
        [&](db::Transaction &tr) {
            linhas = atualizarCarga(tr, s.usuario, d);
            // The lambda reports success only when exactly one row changed.
            return linhas == 1;
        });
    if (gravou)
        return Gravacao::Confirmada;
    if (linhas == 0)
        return Gravacao::CargaInexistente;
    throw db::DbError(msg::AlteradaAoMesmoTempo); // changed while the update waited; nothing kept
}

} // namespace

Gravacao gravarConfirmacao(db::JobControl &job, const Sessao &s, const DadosConfirmacao &d, const QDate &dataCarga,
                           const OpcoesGravacao &opcoes)
{
    // Wraps the optional hook, so the call sites need not test it.
    auto etapa = [&opcoes](Etapa e) {
        if (opcoes.etapa)
            opcoes.etapa(e);
    };
    // Once started, the write runs to its end: nothing waits for it to stop
    // half-way, and the program's end waits for it.
    job.pointOfNoReturn();
    // Attachments of the write's own: a part whose fate is in doubt is let go
    // by closing its attachment (see db::DistributedTransaction), and nothing
    // the window shows is read or moved meanwhile.
    db::Database &col = job.attach(s.coletas);
    // Without integration, the ERP is never attached and no limbo is checked.
    if (!s.integracao) {
        garantirBloqueio(col, d.carga, s.usuario, s.computador);
        return gravarSoNasColetas(col, s, d, etapa);
    }
    db::Database &erp = job.attach(s.erp);
    // Any limbo left for this load is settled first. If the ERP then holds the load, nothing is
    // written, not even the lock check.
    if (limbo::lerResolvendoLimbo(col, &erp, [&] { return descargaExiste(erp, d.carga); }, d.carga))
        return Gravacao::JaNoQuorvel;
    const RegraData regra = lerRegraData(col);
    // The lock is checked after the limbo and the date rule have been read through the default
    // transactions, which are committed just below.
    garantirBloqueio(col, d.carga, s.usuario, s.computador);
    // Only the two-phase transaction lives on these attachments from here.
    for (db::Database *b : {&col, &erp})
        b->defaultTransaction()->commit();

    // The list order makes the ERP part 0. The hook below reports part 0 as the one that is
    // prepared and committed first.
    db::DistributedTransaction tr({&erp, &col}, escritaComEsperaLimitada());
    // Prepared on part 0 reports ErpPreparado, and on part 1 reports AmbosPreparados. Any other
    // step reports ErpConfirmado for part 0 only. Confirmado is reported by the caller's code
    // after commit returns.
    tr.setStepHook([&](db::DistributedTransaction::Step step, int parte) {
        if (step == db::DistributedTransaction::Step::Prepared)
            etapa(parte == 0 ? Etapa::ErpPreparado : Etapa::AmbosPreparados);
        else if (parte == 0)
            etapa(Etapa::ErpConfirmado);
    });
    try {
        tr.start();
        {
            // The list is read in the write's own collections transaction, not taken from the
            // screen.
            db::Query coletas(&col, tr.transaction(&col));
            coletas.setSql(coletasDaCargaSql());
            coletas.setParam(QStringLiteral("CAR_CODIGO"), d.carga);
            coletas.open();
            ExportacaoErp exportacao(tr.transaction(&erp), s.usuario, s.computador);
            exportacao.escrever(d, coletas, regra, dataCarga, opcoes.progresso);
        }
        // Zero rows means the load was deleted. The rollback also drops the ERP rows written
        // above, since both belong to one transaction.
        if (atualizarCarga(*tr.transaction(&col), s.usuario, d) != 1) {
            tr.rollback();
            return Gravacao::CargaInexistente;
        }
        etapa(Etapa::AntesDoCommit);
        tr.commit();
    } catch (...) {
        // The state of both connections is read before any rollback.
        const bool colPerdida = col.isConnectionLost(), erpPerdida = erp.isConnectionLost();
        // In doubt: one database may already have kept the write, so there is no rollback and the
        // load is reported as in doubt.
        if (tr.outcome() == db::DistributedTransaction::Outcome::InDoubt)
            throw GravacaoEmDuvida(d.carga, colPerdida, erpPerdida);
        // Not committed: both parts are rolled back. A lost connection is reported first, then a
        // held load (only when cargaPresa confirms it), and otherwise the original error is
        // rethrown.
        if (tr.outcome() != db::DistributedTransaction::Outcome::Committed) {
            // Nothing was kept.
            tr.rollback();
            if (colPerdida || erpPerdida)
                throw (colPerdida ? col : erp).connectionLostError();
            // A row another workstation holds, met before any prepare.
            if (conflitoDeLinha(std::current_exception()) && cargaPresa(col, d.carga))
                throw CargaOcupada(d.carga);
            throw;
        }
        // Committed in both despite the failing step: read back below.
    }
    etapa(Etapa::Confirmado);
    // Even a clean commit counts only once the read-back finds the confirmation in both databases.
    lerDeVolta(col, erp, d.carga);
    return Gravacao::Confirmada;
}

limbo::Relatorio liquidarAgora(QWidget *parent, AppContext &ctx, const QList<int> &cargas)
{
    const Sessao s = sessaoDe(ctx);
    const db::Connection coletas = s.coletas;
    // Without integration, an empty Connection stands for the ERP.
    const db::Connection erp = s.integracao ? s.erp : db::Connection{};
    const QString texto = cargas.size() == 1
        ? QStringLiteral("Verificando a gravação da carga %1 nas duas bases de dados…").arg(cargas.first())
        : QStringLiteral("Verificando a gravação das cargas nas duas bases de dados…");
    // The connections and the list are captured by value, so the job does not touch the context.
    const limbo::Relatorio r = ui::runInBackground(parent, texto, [coletas, erp, cargas](db::JobControl &job) {
        return limbo::resolver(job, coletas, erp, cargas);
    });
    // Loads still Pendente keep their mark. Loads settled either way are cleared.
    for (const limbo::Liquidacao &l : std::as_const(r.liquidacoes))
        if (l.desfecho != limbo::Desfecho::Pendente)
            ctx.setSettling(l.carga, false);
    return r;
}

} // namespace confirmacao
