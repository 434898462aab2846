/*
 * Lays out one load's summary as fixed-column text pages in a TextDocument. abreCarga reads the
 * load row on a transaction of its own, and monta needs that row. monta counts the collections for
 * the page total, preloads the producers' names, and writes the collected rows and then the
 * uncollected ones. Before each row, quebraDePagina starts a new page with the footer and header
 * once a page holds its limit. The header texts are built once per load row and replayed on every
 * page. release closes the queries before ending the transactions, and the destructor calls it
 * too.
 */
#include "ResumoCarga.h"

#include "data/AppContext.h"
#include "data/URotinas.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/textprint/TextDocument.h"
#include "platform/NumberFormat.h"

#include <QHash>
#include <QLocale>

const QString ResumoCarga::Creditos = QStringLiteral(" - Ordalya, coletas de leite");

namespace {

// tracos(149) spans the page's full width and is used for the rules and frames.
QString tracos(int n) { return QString(n, QLatin1Char('-')); }

const QString SqlCarga = QStringLiteral("SELECT * FROM CARGAS WHERE CAR_CODIGO = :CARGA");
// The page total needs only the number of the load's collections.
const QString SqlTodas = QStringLiteral("SELECT COUNT(*) FROM COLETAS WHERE CAR_CODIGO = :CARGA");
// The producers of the load's rows, read at once (the names printed are the
// same as one lookup per row would give: the first row of each code).
const QString SqlProdutores = QStringLiteral(
    "SELECT P.PRO_CLIFOR, P.CLI_RAZAO, P.ID_OUTROSISTEMA FROM COLETAS C\n"
    "JOIN PRODUTORES P ON P.PRO_CLIFOR = C.COL_PRODUTOR\n"
    "WHERE C.CAR_CODIGO = :CARGA");
// Rows are split by COL_COLETOU: 1 for the collected list, which is written first, and 0 for the
// list of producers without collection.
const QString SqlColetadas = QStringLiteral("SELECT * FROM COLETAS WHERE CAR_CODIGO = :CARGA AND COL_COLETOU = 1");
const QString SqlNaoColetadas = QStringLiteral("SELECT * FROM COLETAS WHERE CAR_CODIGO = :CARGA AND COL_COLETOU = 0");

// Both conditions pick the branch from the PARAMETROS row with PAR_SEQ = 1. The city goes one step
// further, through that branch's FL_CIDADE.
const QString CondicaoFilial = QStringLiteral("FL_CODIGO = (SELECT PAR_FILIAL FROM PARAMETROS WHERE PAR_SEQ = 1)");
const QString CondicaoCidade = QStringLiteral(
    "CID_CODIGO =(SELECT FL_CIDADE FROM FILIAIS WHERE FL_CODIGO = (SELECT PAR_FILIAL FROM PARAMETROS WHERE PAR_SEQ = 1))");

// Column positions of the collection statements, found once per statement.
struct ColunasColeta {
    // Positions in the current statement's result, found by name, so the column order of SELECT *
    // does not matter.
    int produtor, qtde, temperatura, dataHora, testeAcidez, resultadoAlizarol, tanque, cancelada, nroAmostra,
        amostra, motivo;

    explicit ColunasColeta(const db::Query &q)
    {
        // A missing column throws DbError naming it, before any row of that statement is written.
        auto idx = [&q](const char *name) {
            const int i = q.fieldIndex(QString::fromLatin1(name));
            if (i < 0)
                throw db::DbError(QStringLiteral("Coluna %1 não encontrada em COLETAS.").arg(QLatin1String(name)));
            return i;
        };
        produtor = idx("COL_PRODUTOR");
        qtde = idx("COL_QTDE");
        temperatura = idx("COL_TEMPERATURA");
        dataHora = idx("COL_DATAHORA");
        testeAcidez = idx("COL_TESTEACIDEZ");
        resultadoAlizarol = idx("COL_RESULTADOALIZAROL");
        tanque = idx("COL_TANQUE");
        cancelada = idx("COL_CANCELADA");
        nroAmostra = idx("COL_NROAMOSTRA");
        amostra = idx("COL_AMOSTRA");
        motivo = idx("COL_MOTIVONAOCOLETA");
    }
};

// Columns of one row found by its key, as BuscaCampo would give each of
// them (the first row; the empty text for a missing row or a null value),
// through one statement prepared once per run and bound to the key; each key
// is read once. A null or empty key gives empty texts without a query.
// When the rows of every key were read beforehand (preenche, then
// setCompleta), a key not among them has no row and is not queried.
class LinhaPorChave {
public:
    // m_vazia holds one empty text per field. It is returned for an empty key and for a key with
    // no row.
    LinhaPorChave(db::Database *database, const QString &tabela, const QStringList &campos, const QString &chave)
        : m_query(database), m_vazia(campos.size())
    {
        m_query.setUnidirectional(true);
        // For example, PRODUTORES with CLI_RAZAO and ID_OUTROSISTEMA keyed on PRO_CLIFOR gives
        // "SELECT FIRST 1 CLI_RAZAO, ID_OUTROSISTEMA from PRODUTORES Where PRO_CLIFOR = :CHAVE".
        m_query.setSql(QStringList{QStringLiteral("SELECT FIRST 1 ") + campos.join(QStringLiteral(", "))
                                       + QStringLiteral(" from ") + tabela,
                                   QStringLiteral(" Where ") + chave + QStringLiteral(" = :CHAVE")});
    }

    const QStringList &get(const QVariant &chave)
    {
        // The cache is keyed by the trimmed text, while the query binds the key as given.
        const QString texto = valueAsText(chave).trimmed();
        if (texto.isEmpty())
            return m_vazia;
        auto it = m_valores.constFind(texto);
        if (it != m_valores.constEnd())
            return *it;
        // After setCompleta(true) the cache is the whole answer: an uncached key returns the empty
        // texts without a query.
        if (m_completa)
            return m_vazia;
        m_query.setParam(QStringLiteral("CHAVE"), chave);
        m_query.open();
        QStringList valores = m_vazia;
        if (!m_query.eof())
            for (int i = 0; i < valores.size(); ++i)
                valores[i] = valueAsText(m_query.field(i).value());
        m_query.close();
        // The result is cached even when no row was found, so each key is queried at most once per
        // run.
        return *m_valores.insert(texto, valores);
    }

    // A row read by the caller; the first row of a key wins.
    void preenche(const QVariant &chave, const QStringList &valores)
    {
        const QString texto = valueAsText(chave).trimmed();
        // Later rows for a key already present are ignored; repeated producers from the join keep
        // the first row.
        if (!texto.isEmpty() && !m_valores.contains(texto))
            m_valores.insert(texto, valores);
    }
    void setCompleta(bool on) { m_completa = on; }

    void close() { m_query.close(); }

private:
    db::Query m_query;
    QStringList m_vazia;
    QHash<QString, QStringList> m_valores;
    bool m_completa = false;
};

} // namespace

// Holds the report's database objects, the two lookups, the header texts built from the load row,
// and the counters of the page being written.
struct ResumoCarga::Private {
    AppContext &ctx;
    int carga;
    QDate dataImpressao;

    // The report's own transactions and queries (queries first: they close
    // before their transactions end).
    std::unique_ptr<db::Transaction> trCarga, trColetas;
    std::unique_ptr<db::Query> qCarga, qColetas;

    // Producer (name, other-system identifier) and reason of the rows.
    LinhaPorChave produtores{ctx.DBColetas(), QStringLiteral("PRODUTORES"),
                             {QStringLiteral("CLI_RAZAO"), QStringLiteral("ID_OUTROSISTEMA")}, QStringLiteral("PRO_CLIFOR")};
    LinhaPorChave motivos{ctx.DBColetas(), QStringLiteral("MOTIVO_NAOCOLETA"), {QStringLiteral("MOT_DESCRICAO")},
                          QStringLiteral("MOT_ID")};

    // Header texts: the load row does not change during a run.
    bool cabecalhoPronto = false;
    struct Texto {
        int linha, coluna;
        QString texto;
    };
    QList<Texto> topo;        // lines 1 to 7
    QList<Texto> estado;      // banners, analysis, table head: lines counted from line 7
    int fimCabecalho = 7;     // the header's last line
    QString rodape;           // line 65, column 1

    // Run state.
    textprint::TextDocument *doc = nullptr;
    // linha is the line last written on the current page; the row writers advance it before
    // writing.
    int linha = 1;
    int pagina = 1;
    int totalPaginas = 1;
    // The number of rows on the current page, counted by quebraDePagina against LinhasPorPagina.
    int linhasNaPagina = 0;

    Private(AppContext &c, int n) : ctx(c), carga(n) {}

    // This is valid only while monta runs; doc is null before and after.
    void put(int l, int c, const QString &t) { doc->put(l, c, t); }

    QVariant campoCarga(const char *name) const { return qCarga->field(QString::fromLatin1(name)).value(); }
    QString textoCarga(const char *name) const { return valueAsText(campoCarga(name)); }

    // One query is reused for every statement: it is closed, given new SQL, rebound to the load,
    // and fetched in full so that fetchedCount and moveTo cover every row.
    void abreColetas(const QString &sql)
    {
        qColetas->close();
        qColetas->setSql(sql);
        qColetas->setParam(QStringLiteral("CARGA"), carga);
        qColetas->open();
        qColetas->fetchAll();
    }

    void preparaCabecalho();
    void topoFilial();
    void topoCarga();
    int estadoDaCarga();
    int analiseDaCarga(int l);
    int cabecalhoDaTabela(int l);
    void cabecalho();
    void quebraDePagina();
    QString textoProdutor(const db::Query &q, const ColunasColeta &c);
    void linhaColetada(const db::Query &q, const ColunasColeta &c);
    void linhaNaoColetada(const db::Query &q, const ColunasColeta &c);
    void release();
};

// A second call, such as the destructor after an explicit release, finds the pointers reset and
// only closes the lookups again.
void ResumoCarga::Private::release()
{
    produtores.close();
    motivos.close();
    if (qColetas)
        qColetas->close();
    if (qCarga)
        qCarga->close();
    qColetas.reset();
    qCarga.reset();
    if (trColetas)
        trColetas->endQuietly();
    if (trCarga)
        trCarga->endQuietly();
    trColetas.reset();
    trCarga.reset();
}

void ResumoCarga::Private::preparaCabecalho()
{
    topo.clear();
    estado.clear();
    topo.append({1, 50, QStringLiteral("Resumo do Carregamento de Leite nº ") + QString::number(carga)});
    if (ctx.integrationMode())
        topoFilial();
    topo.append({4, 1, tracos(149)});
    topoCarga();
    // Take a finalized, confirmed load: the analysis ends at 5 and the table head at 9, so
    // fimCabecalho is 16. For an unfinalized, unconfirmed load the banners end at 4 and the head
    // at 8, so it is 15.
    const int l = cabecalhoDaTabela(estadoDaCarga());
    fimCabecalho = 7 + l;

    // Uses dataImpressao, which monta has already settled before cabecalho first calls this.
    rodape = QStringLiteral("Impresso em ") + dataImpressao.toString(QStringLiteral("dd/MM/yyyy")) + QStringLiteral(" por ")
             + ctx.currentUserName() + Creditos;
    cabecalhoPronto = true;
}

// The branch's name, documents and city, from the ERP.
void ResumoCarga::Private::topoFilial()
{
    db::Database &erp = *ctx.DBQuorvel();
    // These five lookups are separate BuscaCampo calls on the ERP database, each with the shared
    // condition.
    topo.append({2, 1, BuscaCampo(QStringLiteral("FILIAIS"), QStringLiteral("FL_DESCRICAO"), CondicaoFilial, erp)});
    topo.append({2, 60, QStringLiteral("CNPJ: ")
                            + BuscaCampo(QStringLiteral("FILIAIS"), QStringLiteral("FL_CNPJ"), CondicaoFilial, erp)});
    topo.append({2, 88, QStringLiteral("I.E.: ")
                            + BuscaCampo(QStringLiteral("FILIAIS"), QStringLiteral("FL_INSC_EST"), CondicaoFilial, erp)});
    topo.append({3, 1, QStringLiteral("CIDADE: ")
                           + BuscaCampo(QStringLiteral("CIDADES"), QStringLiteral("CID_NOME"), CondicaoCidade, erp)});
    topo.append({3, 60, QStringLiteral("UF: ")
                            + BuscaCampo(QStringLiteral("CIDADES"), QStringLiteral("CID_UF"), CondicaoCidade, erp)});
}

// Lines 5 to 7: the route, times, volumes, driver and distances.
void ResumoCarga::Private::topoCarga()
{
    db::Database &coletas = *ctx.DBColetas();
    // A load without a route code prints an empty description instead of
    // failing on a condition without a value.
    const QString rota = BuscaCampoChave(QStringLiteral("ROTAS"), QStringLiteral("ROT_DESCRICAO"),
                                         QStringLiteral("ROT_CODIGO"), campoCarga("CAR_ROTA"), coletas);
    // left(59) keeps the route text clear of column 60, where "Início" starts.
    topo.append({5, 1, (QStringLiteral("Rota: ") + textoCarga("CAR_ROTA") + QStringLiteral(" - ") + rota).left(59)});
    topo.append({5, 60, QStringLiteral("Início: ") + textoCarga("CAR_DATAHORAINICIO")});
    topo.append({5, 90, QStringLiteral("Fim: ") + textoCarga("CAR_DATAHORAFIM")});
    const double distancia = qCarga->field(QStringLiteral("CAR_DISTANCIAPERCORRIDA")).asDouble();
    // The stored value is divided by 1000 before two-decimal formatting; 12345 becomes 12.345
    // before rounding.
    topo.append({5, 117, QStringLiteral("Distância: ") + numbers::formatFloat(distancia / 1000, QStringLiteral("#,##0.00"))
                             + QStringLiteral(" KM")});

    topo.append({6, 1, QStringLiteral("Volume Coletado: ") + textoCarga("CAR_TOTALCARGA") + QStringLiteral(" Litros.")});
    topo.append({6, 34, QStringLiteral("Volume Descarregado: ") + textoCarga("CAR_TOTALDESCARREGADO")
                            + QStringLiteral(" Litros.")});
    // Unloaded minus collected: 9950 unloaded of 10000 collected prints -50.
    const double diferenca = qCarga->field(QStringLiteral("CAR_TOTALDESCARREGADO")).asDouble()
                             - qCarga->field(QStringLiteral("CAR_TOTALCARGA")).asDouble();
    topo.append({6, 70, QStringLiteral("Diferença: ") + numbers::formatFloat(diferenca, QStringLiteral("#"))
                            + QStringLiteral(" Litros.")});
    topo.append({6, 95, QStringLiteral("Número de Coletas: ") + textoCarga("CAR_NUMEROCOLETAS")});
    topo.append({6, 122, QStringLiteral("Usuário Coletando: ") + textoCarga("CAR_USUARIO")});

    topo.append({7, 1, QStringLiteral("Motorista: ") + textoCarga("CAR_FRETEIRO")});
    const int kmInicial = qCarga->field(QStringLiteral("CAR_KMINICIAL")).asInteger();
    // The KM readings and their distance print only when the initial reading is above zero.
    if (kmInicial > 0) {
        const int kmFinal = qCarga->field(QStringLiteral("CAR_KMFINAL")).asInteger();
        topo.append({7, 50, QStringLiteral("KM Inicial: ") + textoCarga("CAR_KMINICIAL")});
        topo.append({7, 80, QStringLiteral("KM Final: ") + textoCarga("CAR_KMFINAL")});
        // Widened to qint64 so the subtraction cannot overflow an int; 1500 to 1620 prints 120.
        topo.append({7, 110, QStringLiteral("Distância: ") + QString::number(qint64(kmFinal) - kmInicial)});
    }
}

// The load's state, below line 7; returns its last line.
int ResumoCarga::Private::estadoDaCarga()
{
    int l = 0;
    if (textoCarga("CAR_FINALIZADO") == QLatin1String("N")) {
        l += 2;
        estado.append({l, 1, tracos(53) + QStringLiteral(" C A R G A   N Ã O   F I N A L I Z A D A ") + tracos(55)});
        l += 1;
    }
    // An unconfirmed load gets only its banner; a load whose flag is anything but "N" gets the
    // framed analysis.
    if (textoCarga("CAR_TRANSMITIDO") == QLatin1String("N")) {
        ++l;
        estado.append({l, 1, tracos(53) + QStringLiteral(" C A R G A   N Ã O   C O N F I R M A D A ") + tracos(55)});
    } else {
        l = analiseDaCarga(l);
    }
    return l;
}

// A confirmed load's unloading and analysis, framed; returns its last line.
int ResumoCarga::Private::analiseDaCarga(int l)
{
    ++l;
    estado.append({l, 1, tracos(57) + QStringLiteral("    RESUMO DA ANALISE DA CARGA    ") + tracos(58)});
    ++l;
    estado.append({l, 1, QStringLiteral("|")});
    estado.append({l, 3, QStringLiteral("Hora Início da Descarga: ") + textoCarga("CAR_DESCARGAHORAINICIO")});
    estado.append({l, 50, QStringLiteral("Hora Fim da Descarga: ") + textoCarga("CAR_DESCARGAHORAFIM")});
    estado.append({l, 149, QStringLiteral("|")});
    ++l;
    estado.append({l, 1, QStringLiteral("|")});
    estado.append({l, 3, QStringLiteral("Gordura: ") + textoCarga("CAR_GORDURA")});
    estado.append({l, 30, QStringLiteral("Acidez: ") + textoCarga("CAR_ACIDEZ")});
    estado.append({l, 60, QStringLiteral("Densidade: ") + textoCarga("CAR_DENSIDADE")});
    estado.append({l, 90, QStringLiteral("Extrato Seco: ") + textoCarga("CAR_SECO")});
    estado.append({l, 149, QStringLiteral("|")});
    ++l;
    estado.append({l, 1, QStringLiteral("|")});
    estado.append({l, 3, QStringLiteral("Crioscopia: ") + textoCarga("CAR_CRIOSCOPIA")});
    // A value of "1" prints Negativo; any other value, including an empty one, prints Positivo.
    // The same holds for Alizarol below.
    estado.append({l, 30, textoCarga("CAR_ANTIBIOTICO") == QLatin1String("1") ? QStringLiteral("Antibiótico: Negativo")
                                                                             : QStringLiteral("Antibiótico: Positivo")});
    estado.append({l, 60, textoCarga("CAR_ALIZAROL") == QLatin1String("1") ? QStringLiteral("Alizarol: Negativo")
                                                                          : QStringLiteral("Alizarol: Positivo")});
    estado.append({l, 90, QStringLiteral("Alcool: ") + textoCarga("CAR_ALCOOL")});
    estado.append({l, 120, QStringLiteral("Temperatura: ") + textoCarga("CAR_TEMPERATURA")});
    estado.append({l, 149, QStringLiteral("|")});
    ++l;
    estado.append({l, 1, QStringLiteral("|")});
    estado.append({l, 3, QStringLiteral("Observação: ") + textoCarga("CAR_OBSERVACAO")});
    estado.append({l, 149, QStringLiteral("|")});
    return l;
}

// The head of the collections' table, after line l; returns its last line.
int ResumoCarga::Private::cabecalhoDaTabela(int l)
{
    // Four lines: a rule, the titled bar, the column heads and a closing rule.
    estado.append({++l, 1, tracos(149)});
    estado.append({++l, 1, QStringLiteral("|") + tracos(57) + QStringLiteral("    Detalhamento das Coletas    ")
                               + tracos(58) + QStringLiteral("|")});
    ++l;
    estado.append({l, 1, QStringLiteral("|        Produtor")});
    estado.append({l, 65, QStringLiteral("| Volume")});
    estado.append({l, 74, QStringLiteral("|Temperatura")});
    estado.append({l, 86, QStringLiteral("| Data/hora")});
    estado.append({l, 106, QStringLiteral("|Alizarol")});
    estado.append({l, 116, QStringLiteral("|Tanque")});
    estado.append({l, 123, QStringLiteral("|Cancelada")});
    estado.append({l, 133, QStringLiteral("| Amostra")});
    estado.append({l, 149, QStringLiteral("|")});
    estado.append({++l, 1, QStringLiteral("|") + tracos(147) + QStringLiteral("|")});
    return l;
}

// Footer and header of the current page; leaves the line counter on the
// header's last line.
void ResumoCarga::Private::cabecalho()
{
    if (!cabecalhoPronto)
        preparaCabecalho();
    // Signature lines print only on the last page, judged against the total worked out before any
    // row is laid.
    if (pagina == totalPaginas) {
        put(62, 70, tracos(34));
        put(62, 110, tracos(34));
        put(63, 70, QStringLiteral("Assinatura Responsável Labotarório"));
        put(63, 110, QStringLiteral("      Assinatura Motorista"));
    }
    put(64, 1, tracos(149));
    put(65, 1, rodape);
    put(65, 132, QStringLiteral("Página %1 de %2").arg(pagina).arg(totalPaginas));

    linha = 1;
    for (const Texto &t : std::as_const(topo))
        put(t.linha, t.coluna, t.texto);
    for (const Texto &t : std::as_const(estado))
        put(7 + t.linha, t.coluna, t.texto);
    // Callers raise linha before writing, so the first row lands just below the header.
    linha = fimCabecalho;
}

void ResumoCarga::Private::quebraDePagina()
{
    // The count rises before the row is written. With 43 to a page, the 44th row exceeds it:
    // "Continua" goes below the 43rd, a new page gets its header, and the count restarts at 1 for
    // that row.
    ++linhasNaPagina;
    if (linhasNaPagina <= LinhasPorPagina)
        return;
    ++linha;
    put(linha, 1, tracos(108) + QStringLiteral("   C o n t i n u a . . .   ") + tracos(14));
    ++pagina;
    linhasNaPagina = 1;
    doc->newPage();
    cabecalho();
}

QString ResumoCarga::Private::textoProdutor(const db::Query &q, const ColunasColeta &c)
{
    const QVariant chave = q.field(c.produtor).value();
    // A row without a producer code prints the empty name (no lookup runs).
    const QStringList &produtor = produtores.get(chave);
    // Code 15 prints as "|15 - " plus the name, with " - " and the other-system identifier added
    // only when it is not empty.
    QString t = QStringLiteral("|") + valueAsText(chave) + QStringLiteral(" - ") + produtor.at(0);
    if (!produtor.at(1).isEmpty())
        t += QStringLiteral(" - ") + produtor.at(1);
    return t;
}

static QString cancelada(const db::Query &q, int coluna)
{
    // "S" prints SIM; anything else, including null, prints NAO.
    return q.field(coluna).asString() == QLatin1String("S") ? QStringLiteral("|   SIM") : QStringLiteral("|   NAO");
}

void ResumoCarga::Private::linhaColetada(const db::Query &q, const ColunasColeta &c)
{
    put(linha, 1, textoProdutor(q, c));
    // Volume and temperature are left-padded with spaces to 7 characters.
    put(linha, 65, QStringLiteral("|") + PreencheEsquerda(valueAsText(q.field(c.qtde).value()), 7, QStringLiteral(" ")));
    put(linha, 74,
        QStringLiteral("|") + PreencheEsquerda(valueAsText(q.field(c.temperatura).value()), 7, QStringLiteral(" ")));
    put(linha, 86, QStringLiteral("|") + valueAsText(q.field(c.dataHora).value()));

    const bool positivo = q.field(c.testeAcidez).asString() == QLatin1String("S");
    const QString resultado = valueAsText(q.field(c.resultadoAlizarol).value());
    QString alizarol;
    // For a result of "0" or blank, only Positivo or Negativo prints, taken from COL_TESTEACIDEZ.
    // Otherwise the result follows in brackets: "S" with 3 prints "|Pos.(3)".
    if (resultado == QLatin1String("0") || resultado.trimmed().isEmpty())
        alizarol = positivo ? QStringLiteral("|Positivo") : QStringLiteral("|Negativo");
    else
        alizarol = (positivo ? QStringLiteral("|Pos.(") : QStringLiteral("|Neg.(")) + resultado + QStringLiteral(")");
    put(linha, 106, alizarol);

    put(linha, 116, QStringLiteral("| ") + PreencheEsquerda(valueAsText(q.field(c.tanque).value()), 3, QStringLiteral(" ")));
    put(linha, 123, cancelada(q, c.cancelada));
    const QString nro = valueAsText(q.field(c.nroAmostra).value());
    // A sample number of "0" shows COL_AMOSTRA instead.
    put(linha, 133, nro == QLatin1String("0") ? QStringLiteral("| ") + valueAsText(q.field(c.amostra).value())
                                              : QStringLiteral("|   ") + nro);
    put(linha, 149, QStringLiteral("|"));
}

void ResumoCarga::Private::linhaNaoColetada(const db::Query &q, const ColunasColeta &c)
{
    put(linha, 1, textoProdutor(q, c));
    // Uncollected rows have a layout of their own: date at 65, reason at 85, cancelled at 128.
    put(linha, 65, QStringLiteral("|") + valueAsText(q.field(c.dataHora).value()));
    // A row without a reason code prints "| Motivo:" alone.
    put(linha, 85, QStringLiteral("| Motivo:") + motivos.get(q.field(c.motivo).value()).at(0));
    put(linha, 128, cancelada(q, c.cancelada));
    put(linha, 149, QStringLiteral("|"));
}

ResumoCarga::ResumoCarga(AppContext &ctx, int carga) : d(std::make_unique<Private>(ctx, carga)) {}

// Releasing here also ends the transactions when monta is left by an exception.
ResumoCarga::~ResumoCarga() { d->release(); }

void ResumoCarga::release() { d->release(); }

void ResumoCarga::setDataImpressao(const QDate &date) { d->dataImpressao = date; }

bool ResumoCarga::abreCarga()
{
    db::Database *coletas = d->ctx.DBColetas();
    // The transaction and query are made on the first call only; later calls rerun the same
    // statement.
    if (!d->trCarga) {
        // Exactly read committed with record versions (the options' defaults
        // are those of the program's own transactions).
        d->trCarga = std::make_unique<db::Transaction>(coletas, db::TransactionOptions{});
        d->qCarga = std::make_unique<db::Query>(coletas, d->trCarga.get());
        d->qCarga->setSql(SqlCarga);
    }
    d->qCarga->close();
    d->qCarga->setParam(QStringLiteral("CARGA"), d->carga);
    d->qCarga->open();
    d->qCarga->fetchAll();
    // The header is rebuilt from the row just read on the next monta.
    d->cabecalhoPronto = false;
    return !d->qCarga->isEmpty();
}

void ResumoCarga::monta(textprint::TextDocument &doc)
{
    // monta needs a prior abreCarga that found the row; without one it throws.
    if (!d->qCarga || !d->qCarga->isOpen() || d->qCarga->isEmpty())
        throw db::DbError(QStringLiteral("Carga não encontrada."));
    // The print date is today unless setDataImpressao gave a valid date first.
    if (!d->dataImpressao.isValid())
        d->dataImpressao = QDate::currentDate();
    db::Database *coletas = d->ctx.DBColetas();
    if (!d->trColetas) {
        d->trColetas = std::make_unique<db::Transaction>(coletas, db::TransactionOptions{});
        d->qColetas = std::make_unique<db::Query>(coletas, d->trColetas.get());
    }

    // The document is cleared, and doc points at it only until the end of this call.
    doc.clear();
    d->doc = &doc;
    d->pagina = 1;
    d->linhasNaPagina = 0;

    // Page total: every collection of the load, 43 to a page, at least one page.
    d->abreColetas(SqlTodas);
    const int todas = d->qColetas->field(0).asInteger();
    // For example, 90 collections at 43 to a page gives (90 + 42) / 43 = 3 pages, and 0
    // collections gives 1.
    d->totalPaginas = qMax(1, (todas + LinhasPorPagina - 1) / LinhasPorPagina);

    db::Query &q = *d->qColetas;
    d->abreColetas(SqlProdutores);
    // Every producer of the load is preloaded, so setCompleta stops textoProdutor from querying
    // per row. A code with no PRODUTORES row prints an empty name.
    for (int row = 0; row < q.fetchedCount(); ++row)
        d->produtores.preenche(q.value(row, 0), {valueAsText(q.value(row, 1)), valueAsText(q.value(row, 2))});
    d->produtores.setCompleta(true);

    d->abreColetas(SqlColetadas);
    // The first page's header goes down before any row. An empty collected list writes "CARGA SEM
    // COLETAS" below it.
    d->cabecalho();
    if (q.isEmpty()) {
        ++d->linha;
        d->put(d->linha, 1, QStringLiteral("|"));
        d->put(d->linha, 65, QStringLiteral("CARGA SEM COLETAS"));
        d->put(d->linha, 149, QStringLiteral("|"));
    } else {
        // Column positions are found once for this statement and reused for every row.
        const ColunasColeta c(q);
        for (int row = 0; row < q.fetchedCount(); ++row) {
            q.moveTo(row);
            d->quebraDePagina();
            ++d->linha;
            d->linhaColetada(q, c);
        }
    }

    d->abreColetas(SqlNaoColetadas);
    // The section and its banner appear only when there are uncollected rows. Each of its rows
    // passes through quebraDePagina like the collected ones.
    if (!q.isEmpty()) {
        ++d->linha;
        d->put(d->linha, 1, tracos(149));
        d->linha += 2;
        d->put(d->linha, 1, tracos(64) + QStringLiteral("   PRODUTORES SEM COLETA   ") + tracos(58));
        const ColunasColeta c(q);
        for (int row = 0; row < q.fetchedCount(); ++row) {
            q.moveTo(row);
            d->quebraDePagina();
            ++d->linha;
            d->linhaNaoColetada(q, c);
        }
    }

    // A closing frame line goes below the last row written.
    ++d->linha;
    d->put(d->linha, 1, QStringLiteral("|") + tracos(147) + QStringLiteral("|"));
    d->doc = nullptr;
}

// Runs the whole sequence for one load and returns its page lines, or an empty list when the load
// does not exist.
QList<QStringList> ResumoCarga::build(AppContext &ctx, int carga, const QDate &dataImpressao)
{
    ResumoCarga resumo(ctx, carga);
    if (dataImpressao.isValid())
        resumo.setDataImpressao(dataImpressao);
    if (!resumo.abreCarga())
        return {};
    textprint::TextDocument doc;
    resumo.monta(doc);
    resumo.release();
    return doc.pages();
}
