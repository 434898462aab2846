/*
 * Builds two band reports from the loads database: a per-route summary (KmPercorrida) and the
 * loads of one route with their collections (CargasPeriodo). Free functions build the SQL with
 * date and route parameters, check the period the operator typed, and lay out each report's bands.
 * Reading and page layout run in a background job, given copied connections, through le and monta.
 * PeriodReports stores the last statement of each report for sql and parametros. It also keeps the
 * company rows read from the ERP connection, so they are fetched only once per object.
 */
#include "PeriodReports.h"

#include "data/AppContext.h"
#include "data/ConnectionState.h"
#include "platform/bandreport/PreviewDialog.h"
#include "platform/bandreport/Report.h"
#include "platform/bandreport/ReportPainter.h"
#include "platform/db/Database.h"
#include "platform/db/Job.h"
#include "platform/db/Query.h"
#include "platform/ui/BackgroundTask.h"
#include "platform/ui/Modal.h"

#include <QLocale>

namespace periodreports {

using bandreport::Band;
using bandreport::HAlign;
using bandreport::LineStyle;
using bandreport::MemoObject;

// An empty date box reads as this fixed date instead of as an invalid QDate.
QDate dataNula() { return QDate(1899, 12, 30); }

// Returns false and leaves *data untouched when the text is not a real day. A day the month lacks,
// such as 31/02, is not a valid date.
bool leData(const QString &texto, QDate *data)
{
    if (texto == MascaraVazia) {
        *data = dataNula();
        return true;
    }
    const QDate d = QDate::fromString(texto, QStringLiteral("dd/MM/yyyy"));
    if (!d.isValid())
        return false;
    *data = d;
    return true;
}

QString mensagemDataInvalida(const QString &texto)
{
    return QStringLiteral("'%1' não é uma data válida.").arg(texto);
}

namespace {

// Both statements share this clause. Its named parameters are bound from the map that datas
// builds.
const QString EntreDatas = QStringLiteral("where car_data BETWEEN :DATAINICIAL AND :DATAFINAL ");

QVariantMap datas(const QDate &inicial, const QDate &final_)
{
    // The keys have no leading colon but match :DATAINICIAL and :DATAFINAL in the clause.
    return {{QStringLiteral("DATAINICIAL"), inicial}, {QStringLiteral("DATAFINAL"), final_}};
}

} // namespace

Comando sqlKmPercorrida(const QDate &inicial, const QDate &final_)
{
    // The left join keeps loads whose route has no row in ROTAS; they are grouped with a null
    // description. The distance sum is divided by 1000 and kept to two decimals.
    return {{
                QStringLiteral("select car_rota, ROT_DESCRICAO, sum(car_numerocoletas) as COLETAS, sum(car_totalcarga) as TOTAL, "
                               "cast(sum(car_distanciapercorrida)/1000 as numeric(15,2)) as DISTANCIA, count(*) as CARGAS   from cargas A"),
                QStringLiteral("LEFT OUTER JOIN ROTAS B ON A.CAR_ROTA = B.ROT_CODIGO"),
                EntreDatas,
                QStringLiteral("group by car_rota, ROT_DESCRICAO ORDER BY ROT_DESCRICAO "),
            },
            datas(inicial, final_)};
}

Comando sqlCargasPeriodo(const QDate &inicial, const QDate &final_, int rota)
{
    QVariantMap parametros = datas(inicial, final_);
    parametros.insert(QStringLiteral("ROTA"), rota);
    // The left joins give a load with no collections a single row with null collection fields. The
    // ordering keeps each load's rows together, which the group header on CAR_CODIGO in
    // montaCargasPeriodo relies on.
    return {{
                QStringLiteral("SELECT A.CAR_CODIGO,CAR_DATA, CAR_DATAHORAINICIO, CAR_DATAHORAFIM, CAR_TOTALCARGA, CAR_ID_APARELHO, CAR_FINALIZADO,"),
                QStringLiteral("CAR_NUMEROCOLETAS, COL_SEQU, COL_PRODUTOR, COL_DATAHORA, COL_QTDE, COL_USUARIO, "
                               "CASE COL_CANCELADA when 'S' THEN 'Sim' else 'Não' end COL_CANCELADA, CLI_RAZAO"),
                QStringLiteral("FROM CARGAS A"),
                QStringLiteral("LEFT OUTER JOIN COLETAS B ON A.CAR_CODIGO = B.CAR_CODIGO"),
                QStringLiteral("LEFT OUTER JOIN PRODUTORES C ON B.COL_PRODUTOR = C.PRO_CLIFOR"),
                EntreDatas,
                QStringLiteral("AND CAR_ROTA = :ROTA"),
                QStringLiteral("ORDER BY A.CAR_CODIGO, B.COL_SEQU"),
            },
            parametros};
}

// Reads the branch whose code is 1, and takes no parameters.
QStringList sqlFilial()
{
    return {
        QStringLiteral("SELECT FL_DESCRICAO, FL_ENDERECO, FL_BAIRRO,"),
        QStringLiteral("CID_NOME, CID_UF, FL_CEP,"),
        QStringLiteral("FL_FONE,FL_CNPJ, FL_INSC_EST, FL_LOGO "),
        QStringLiteral("FROM FILIAIS A"),
        QStringLiteral("LEFT OUTER JOIN CIDADES B ON A.FL_CIDADE = B.CID_CODIGO"),
        QStringLiteral("WHERE FL_CODIGO = 1"),
    };
}

QString periodoKmPercorrida(const QString &textoInicial, const QString &textoFinal)
{
    return QStringLiteral("Período: ") + textoInicial + QStringLiteral(" até ") + textoFinal;
}

QString periodoCargasPeriodo(const QString &textoInicial, const QString &textoFinal, int rota)
{
    // For route 7 the text ends in " - Rota: 7".
    return QStringLiteral("Período: ") + textoInicial + QStringLiteral(" até ") + textoFinal
        + QStringLiteral(" - Rota: ") + QString::number(rota);
}

// msg can arrive already holding a message, as the route check does. Dates are parsed only when
// nothing is missing so far. Each message ends in "\r", trimmed drops the last one, and an empty
// result means the period is valid. Equal start and end dates pass.
QString validaPeriodo(QString msg, const QString &textoInicial, const QString &textoFinal)
{
    if (textoInicial == MascaraVazia)
        msg += QStringLiteral("Necessário informar Data Inicial.\r");
    if (textoFinal == MascaraVazia)
        msg += QStringLiteral("Necessário informar Data Final.\r");
    if (msg.isEmpty()) {
        // A box half filled or holding an impossible date is refused here,
        // before its text reaches a statement.
        QDate inicial, final_;
        const bool okInicial = leData(textoInicial, &inicial);
        const bool okFinal = leData(textoFinal, &final_);
        if (!okInicial)
            msg += mensagemDataInvalida(textoInicial) + QLatin1Char('\r');
        if (!okFinal)
            msg += mensagemDataInvalida(textoFinal) + QLatin1Char('\r');
        if (okInicial && okFinal && final_ < inicial)
            msg += QStringLiteral("Data Inicial deve ser menor que Data Final.\r");
    }
    return msg.trimmed();
}

QString validaCargasPeriodo(int rota, const QString &textoInicial, const QString &textoFinal)
{
    // Route 0 is what routeOf gives for an empty box.
    return validaPeriodo(rota == 0 ? QStringLiteral("Necessário informar o código da Rota.\r") : QString(), textoInicial,
                         textoFinal);
}

// ------------------------------------------------------------------ templates

namespace {

QString campo(const QString &nome)
{
    // Builds a report expression naming a field of the report's own source, as
    // "[source.\"FIELD\"]". empresa does the same for the company source.
    return QStringLiteral("[%1.\"%2\"]").arg(FonteRelatorio, nome);
}

QString empresa(const QString &nome)
{
    return QStringLiteral("[%1.\"%2\"]").arg(FonteEmpresa, nome);
}

// The page header both templates share, without its period line.
Band *cabecalho(bandreport::Report &report, const QString &titulo, bool comEmpresa)
{
    // The bands use a width of 190, which fills the 210-wide page inside its 10 margins. The
    // 34-tall header holds the logo, title and company lines above the dotted line at 26, and the
    // caller adds the period line at 28.
    report.setTitle(titulo);
    report.setPageSize(QSizeF(210, 297));
    report.setMargins(QMarginsF(10, 10, 10, 10));

    Band *b = report.addPageHeader(34);
    if (comEmpresa)
        b->addPicture(0, 0, 26, 26, QStringLiteral("%1.\"FL_LOGO\"").arg(FonteEmpresa)).setName(QStringLiteral("Logo"));
    b->addMemo(0, 0, 190, 5, titulo)
        .setBold()
        .setUnderline()
        .setAlignment(HAlign::Center)
        .setName(QStringLiteral("Titulo"));
    // The memo runs from 140.7 to 189.8, so the page count sits right-aligned at the band's right
    // edge.
    b->addMemo(140.7, 0, 49.1, 4, QStringLiteral("Página [Page#] de [TotalPages#]"))
        .setAlignment(HAlign::Right)
        .setName(QStringLiteral("Pagina"));
    if (comEmpresa) {
        // A long company name or address wraps and pushes the lines below it down.
        b->addMemo(30, 5, 145, 4, empresa(QStringLiteral("FL_DESCRICAO"))).setCanGrow().setName(QStringLiteral("EmpresaNome"));
        b->addMemo(30, 9, 145, 4, empresa(QStringLiteral("FL_ENDERECO")) + QStringLiteral(" - ") + empresa(QStringLiteral("FL_BAIRRO")))
            .setCanGrow()
            .setName(QStringLiteral("EmpresaEndereco"));
        b->addMemo(30, 13.2, 145, 4, empresa(QStringLiteral("CID_NOME")) + QStringLiteral(" / ") + empresa(QStringLiteral("CID_UF")))
            .setName(QStringLiteral("EmpresaCidade"));
        b->addMemo(30, 17.3, 145, 4,
                   QStringLiteral("CNPJ: ") + empresa(QStringLiteral("FL_CNPJ")) + QStringLiteral(" - Insc. Estadual: ")
                       + empresa(QStringLiteral("FL_INSC_EST")))
            .setName(QStringLiteral("EmpresaCnpj"));
        b->addMemo(30, 21.2, 145, 4, QStringLiteral("Fone: ") + empresa(QStringLiteral("FL_FONE")))
            .setName(QStringLiteral("EmpresaFone"));
    }
    b->addHLine(0, 26, 190, LineStyle::Dotted).setName(QStringLiteral("LinhaCabecalho"));
    return b;
}

MemoObject &linha(Band *b, double left, double width, const QString &nome, HAlign a)
{
    return b->addMemo(left, 0, width, 4, campo(nome)).setAlignment(a).setWordWrap(false).setName(nome);
}

} // namespace

void montaKmPercorrida(bandreport::Report &report, bool comEmpresa)
{
    Band *header = cabecalho(report, TituloKmPercorrida, comEmpresa);
    header->addMemo(1, 28, 174, 5, QStringLiteral("[periodo]"))
        .setFont(QStringLiteral("Arial"), 10)
        .setName(QStringLiteral("Periodo"));
    // The period variable starts as the quoted empty string, so the template is complete before
    // monta sets the real, quoted text.
    report.setVariable(VariavelPeriodo, QStringLiteral("''"));

    Band *captions = report.addColumnHeader(6);
    // Captions are given by their left and right edges: 89 to 107 makes an 18-wide caption over
    // the 18-wide data cell at 89.
    auto caption = [&](double from, double to, const QString &text) {
        captions->addMemo(from, 1, to - from, 4, text).setAlignment(HAlign::Center).setName(text);
    };
    caption(1, 86, QStringLiteral("Rota"));
    caption(89, 107, QStringLiteral("Nro Coletas"));
    caption(109, 127, QStringLiteral("Qtde Coleta"));
    caption(129, 147, QStringLiteral("Distância"));
    caption(150, 168, QStringLiteral("Cargas"));
    captions->repeatOnEveryPage = true;

    // One data row is printed per row of the report source.
    Band *data = report.addMasterData(4, FonteRelatorio);
    linha(data, 1, 10, QStringLiteral("CAR_ROTA"), HAlign::Left);
    // A long route description wraps and makes its row taller instead of being cut.
    linha(data, 14, 72, QStringLiteral("ROT_DESCRICAO"), HAlign::Left).setWordWrap(true).setCanGrow();
    linha(data, 89, 18, QStringLiteral("COLETAS"), HAlign::Right);
    linha(data, 109, 18, QStringLiteral("TOTAL"), HAlign::Right);
    linha(data, 129, 18, QStringLiteral("DISTANCIA"), HAlign::Right);
    linha(data, 150, 18, QStringLiteral("CARGAS"), HAlign::Right);
}

void montaCargasPeriodo(bandreport::Report &report, bool comEmpresa)
{
    Band *header = cabecalho(report, TituloCargasPeriodo, comEmpresa);
    header->addMemo(0, 28, 190, 5, QStringLiteral("[periodo]")).setBold().setUnderline().setName(QStringLiteral("Periodo"));
    report.setVariable(VariavelPeriodo, QStringLiteral("''"));

    // A new block starts whenever CAR_CODIGO changes. Its 22.7 height holds the load lines at 0
    // and 4, the heading at 12.8 and the column captions at 18.
    Band *group = report.addGroupHeader(22.7, QStringLiteral("%1.\"CAR_CODIGO\"").arg(FonteRelatorio));
    auto bold = [&](double left, double top, double width, const QString &text, const QString &name) {
        group->addMemo(left, top, width, 4, text).setBold().setWordWrap(false).setName(name);
    };
    bold(2, 0, 35, QStringLiteral("Carga: ") + campo(QStringLiteral("CAR_CODIGO")), QStringLiteral("Carga"));
    bold(48, 0, 57, QStringLiteral("Litragem Coletada: ") + campo(QStringLiteral("CAR_TOTALCARGA")), QStringLiteral("Litragem"));
    bold(107, 0, 81, QStringLiteral("Número de Série do Aparelho: ") + campo(QStringLiteral("CAR_ID_APARELHO")), QStringLiteral("Aparelho"));
    bold(2, 4, 79, QStringLiteral("Data de Início: ") + campo(QStringLiteral("CAR_DATAHORAINICIO")), QStringLiteral("Inicio"));
    bold(90, 4, 79, QStringLiteral("Data de Fim: ") + campo(QStringLiteral("CAR_DATAHORAFIM")), QStringLiteral("Fim"));
    group->addMemo(0, 12.8, 190, 4, QStringLiteral("Detalhe das Coletas"))
        .setItalic()
        .setUnderline()
        .setAlignment(HAlign::Center)
        .setName(QStringLiteral("Detalhe"));
    auto caption = [&](double left, double width, const QString &text) {
        group->addMemo(left, 18, width, 4, text).setAlignment(HAlign::Center).setName(text);
    };
    caption(10, 76.5, QStringLiteral("Produtor"));
    caption(89, 17.5, QStringLiteral("Quantidade"));
    caption(108, 37.5, QStringLiteral("Data/Hora Coleta"));
    caption(147, 17.5, QStringLiteral("Cancelada"));
    caption(166, 23.5, QStringLiteral("Usuário"));

    Band *data = report.addMasterData(4, FonteRelatorio);
    linha(data, 0, 8, QStringLiteral("COL_SEQU"), HAlign::Right);
    linha(data, 10, 76, QStringLiteral("CLI_RAZAO"), HAlign::Left).setWordWrap(true).setCanGrow();
    linha(data, 89, 18, QStringLiteral("COL_QTDE"), HAlign::Right);
    linha(data, 108, 38, QStringLiteral("COL_DATAHORA"), HAlign::Left);
    // This cell uses Arial 10, whose printing family prepara looks up before the job starts.
    linha(data, 152, 8, QStringLiteral("COL_CANCELADA"), HAlign::Left).setFont(QStringLiteral("Arial"), 10);
    linha(data, 166, 22, QStringLiteral("COL_USUARIO"), HAlign::Left);

    // A load whose collections go on over the next page opens that page with
    // its block again, captions included.
    group->repeatOnEveryPage = true;

    // Each load's block is closed by a solid line.
    Band *footer = report.addGroupFooter(group, 6);
    footer->addHLine(0, 3, 190, LineStyle::Solid).setName(QStringLiteral("LinhaCarga"));
}

// ------------------------------------------------------------------ runs

namespace {

// Every row of an open query, read forward.
bandreport::Rows todasAsLinhas(db::Query &query, db::JobControl &job, const QString &texto)
{
    bandreport::Rows out;
    // Field names are taken first, so a query with no rows still gives the report its columns.
    for (int i = 0; i < query.fieldCount(); ++i)
        out.fields.append(query.fieldName(i));
    const QLocale locale;
    while (!query.eof()) {
        QVariantList row;
        row.reserve(out.fields.size());
        for (int i = 0; i < query.fieldCount(); ++i)
            row.append(query.field(i).value());
        out.rows.append(std::move(row));
        // Every 1000 rows the job is checked for cancellation and the count shown is updated. The
        // check after the loop covers the rows past the last thousand.
        if (out.rows.size() % 1000 == 0) {
            job.checkCancelled();
            job.setText(QStringLiteral("%1 %2 linhas lidas.").arg(texto, locale.toString(out.rows.size())));
        }
        query.next();
    }
    job.checkCancelled();
    return out;
}

bandreport::Rows leNaBase(db::JobControl &job, const db::Connection &connection, const Comando &comando,
                          const QString &texto)
{
    job.setText(texto);
    db::Database &base = job.attach(connection);
    db::Transaction tr(&base, db::TransactionOptions{true, true, true, true});
    db::Query query(&base, &tr);
    // A forward-only query fits the single forward pass in todasAsLinhas.
    query.setUnidirectional(true);
    query.setSql(comando.sql);
    // Every entry of the map is bound by its name.
    for (auto it = comando.parametros.cbegin(); it != comando.parametros.cend(); ++it)
        query.setParam(it.key(), it.value());
    query.open();
    return todasAsLinhas(query, job, texto);
}

// The company source outside integration mode: its fields, no row.
const bandreport::Rows &semEmpresa()
{
    // The source keeps the same field names when there is no company, and no rows.
    static const bandreport::Rows rows{
        {QStringLiteral("FL_DESCRICAO"), QStringLiteral("FL_ENDERECO"), QStringLiteral("FL_BAIRRO"),
         QStringLiteral("CID_NOME"), QStringLiteral("CID_UF"), QStringLiteral("FL_CEP"), QStringLiteral("FL_FONE"),
         QStringLiteral("FL_CNPJ"), QStringLiteral("FL_INSC_EST"), QStringLiteral("FL_LOGO")},
        {}};
    return rows;
}

// The index into m_comando: 0 for KmPercorrida, 1 for any other report.
int indice(Relatorio relatorio) { return relatorio == Relatorio::KmPercorrida ? 0 : 1; }

} // namespace

QString textoLeitura(Relatorio relatorio)
{
    return relatorio == Relatorio::KmPercorrida ? QStringLiteral("Somando a Km percorrida por rota…")
                                                : QStringLiteral("Lendo as cargas do período…");
}

Leitura le(db::JobControl &job, const db::Connection &coletas, const std::optional<db::Connection> &erp,
           const Comando &comando, const QString &texto)
{
    Leitura out;
    // The company rows are read first, and only when an ERP connection is given. Both reads run in
    // the same job, so cancelling stops either one.
    if (erp)
        out.empresa = leNaBase(job, *erp, Comando{sqlFilial(), {}}, QStringLiteral("Lendo os dados da empresa…"));
    out.linhas = leNaBase(job, coletas, comando, texto);
    return out;
}

bandreport::PreparedReport monta(Relatorio relatorio, const bandreport::Rows &linhas, const bandreport::Rows *empresa,
                                 const QString &periodo)
{
    bandreport::Report report;
    if (relatorio == Relatorio::KmPercorrida)
        montaKmPercorrida(report, empresa != nullptr);
    else
        montaCargasPeriodo(report, empresa != nullptr);
    // Both data sources are locals that point at rows owned by the caller, so prepare must lay the
    // pages out before this function returns.
    bandreport::RowsDataSource fonteEmpresa(empresa ? empresa : &semEmpresa());
    bandreport::RowsDataSource fonte(&linhas);
    report.addDataSource(FonteEmpresa, &fonteEmpresa, false);
    report.addDataSource(FonteRelatorio, &fonte, true);
    // The period is quoted so the variable holds it as a string literal.
    report.setVariable(VariavelPeriodo, bandreport::quoteString(periodo));
    return report.prepare();
}

PeriodReports::PeriodReports(AppContext &ctx) : m_ctx(ctx) {}

PeriodReports::~PeriodReports() = default;

// Returns the last statement run for this report, one line per part. Before any run it is empty.
QString PeriodReports::sql(Relatorio relatorio) const { return m_comando[indice(relatorio)].sql.join(QLatin1Char('\n')); }
QVariantMap PeriodReports::parametros(Relatorio relatorio) const { return m_comando[indice(relatorio)].parametros; }

bandreport::PreparedReport PeriodReports::prepara(Relatorio relatorio, const Comando &comando, const QString &periodo,
                                                  QWidget *parent)
{
    // The statement is stored before the job runs, so sql and parametros reflect the latest
    // attempt even if it fails.
    m_comando[indice(relatorio)] = comando;
    const bool comEmpresa = m_ctx.integrationMode();
    // Connections are read here, on the window's thread; the job gets copies.
    const db::Connection coletas = m_ctx.connections().forJob(ConnectionState::Coletas);
    std::optional<db::Connection> erp;
    // The ERP connection is taken only in integration mode and only while no company rows are
    // cached. Later runs use the cached copy instead.
    if (comEmpresa && !m_empresa)
        erp = m_ctx.connections().forJob(ConnectionState::Quorvel);
    const std::optional<bandreport::Rows> empresa = m_empresa;
    // The job lays the pages out too: a year of one route (40,000 lines, 1,000
    // pages) takes more than a second. The fonts' twins are looked up here
    // first, so that the job only reads what they were found to be.
    bandreport::printFamily(QStringLiteral("Arial"));
    const QString texto = textoLeitura(relatorio);
    struct Preparado {
        bandreport::PreparedReport report;
        std::optional<bandreport::Rows> empresa;
    };
    // The lambda captures copies only, because it runs in the background job while this object
    // stays on the window's thread.
    Preparado preparado = ui::runInBackground(
        parent, texto, [relatorio, coletas, erp, empresa, comando, periodo, texto, comEmpresa](db::JobControl &job) {
            Leitura leitura = le(job, coletas, erp, comando, texto);
            job.setText(QStringLiteral("Montando as páginas do relatório (%1 linhas)…")
                            .arg(QLocale().toString(leitura.linhas.rows.size())));
            const bandreport::Rows *daEmpresa = nullptr;
            if (comEmpresa)
                daEmpresa = leitura.empresa ? &*leitura.empresa : &*empresa;
            bandreport::PreparedReport report = monta(relatorio, leitura.linhas, daEmpresa, periodo);
            return Preparado{std::move(report), std::move(leitura.empresa)};
        });
    // Company rows read in this run are cached for later runs. A run that used the cache returns
    // none and leaves it as it was.
    if (preparado.empresa)
        m_empresa = std::move(preparado.empresa);
    return std::move(preparado.report);
}

int PeriodReports::mostra(Relatorio relatorio, const Comando &comando, const QString &periodo, QWidget *parent)
{
    // The preview is modal, and its exec result is returned.
    bandreport::PreviewDialog preview(prepara(relatorio, comando, periodo, parent), parent);
    preview.setObjectName(relatorio == Relatorio::KmPercorrida ? QStringLiteral("rel_kmpercorrida")
                                                               : QStringLiteral("rel_cargasperiodo"));
    return ui::Modal::exec(&preview);
}

} // namespace periodreports
