#pragma once

#include "platform/bandreport/DataSource.h"
#include "platform/bandreport/PreparedReport.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <optional>

class AppContext;
class QWidget;

namespace bandreport { class Report; }
namespace db {
struct Connection;
class JobControl;
}

// The two period reports of the page "Relatórios": "Km percorrida"
// (rel_kmpercorrida) and "Cargas do Período por Rota" (rel_cargasperiodo).
namespace periodreports {

// Text of an empty date box.
inline const QString MascaraVazia = QStringLiteral("  /  /    ");

// The date an empty date box stands for.
QDate dataNula();

// Reads a date box's text: the empty mask gives dataNula(); a text that is
// not a date (dd/MM/yyyy) gives false.
bool leData(const QString &texto, QDate *data);
QString mensagemDataInvalida(const QString &texto);

// A statement and the values of its named parameters: plain values, which a
// job runs on an attachment of its own. The dates and the route are bound,
// never written into the text.
struct Comando {
    QStringList sql;
    QVariantMap parametros; // by name, without the ":"
};

Comando sqlKmPercorrida(const QDate &inicial, const QDate &final_);
Comando sqlCargasPeriodo(const QDate &inicial, const QDate &final_, int rota);
QStringList sqlFilial();

QString periodoKmPercorrida(const QString &textoInicial, const QString &textoFinal);
QString periodoCargasPeriodo(const QString &textoInicial, const QString &textoFinal, int rota);

// The period's messages after those already gathered in msg: each empty
// date box, and, when nothing was missing, a text that is no date or dates in
// the wrong order. One per line ("\r" between them); empty when it may run.
QString validaPeriodo(QString msg, const QString &textoInicial, const QString &textoFinal);

// Checks the inputs of the loads report. Returns the messages one per line
// ("\r" between them), or the empty text when the report may run.
QString validaCargasPeriodo(int rota, const QString &textoInicial, const QString &textoFinal);

// Names of the template objects.
inline const QString FonteEmpresa = QStringLiteral("frxDBDataset1");
inline const QString FonteRelatorio = QStringLiteral("IBXQuery1");
inline const QString VariavelPeriodo = QStringLiteral("periodo");
inline const QString TituloKmPercorrida = QStringLiteral("Relação de Visitas");
inline const QString TituloCargasPeriodo = QStringLiteral("Cargas por Rota no Período");

// The templates. With empresa false the page header leaves the company block
// out (no ERP database without integration mode).
void montaKmPercorrida(bandreport::Report &report, bool empresa);
void montaCargasPeriodo(bandreport::Report &report, bool empresa);

enum class Relatorio { KmPercorrida, CargasPeriodo };

// What a report's background read brings back, as plain values.
struct Leitura {
    bandreport::Rows linhas;
    // The company row (none or one), when this read was asked for it.
    std::optional<bandreport::Rows> empresa;
};

// The read itself, on the job's thread: the company row first when erp is
// given (QFilial, ERP database), then the report's statement (collections
// database), each on an attachment of the job and a read-only transaction.
// Tells the rows read so far after texto and stops between rows when
// cancelled.
Leitura le(db::JobControl &job, const db::Connection &coletas, const std::optional<db::Connection> &erp,
           const Comando &comando, const QString &texto);
// What the wait dialog says while a report is read.
QString textoLeitura(Relatorio relatorio);

// Lays a report out from values (on any thread); without empresa the page
// header leaves the company block out (no ERP database without integration
// mode).
bandreport::PreparedReport monta(Relatorio relatorio, const bandreport::Rows &linhas, const bandreport::Rows *empresa,
                                 const QString &periodo);

// Runs the period reports. The company row is read by the first report that
// needs it and kept, so later runs show the same company row.
class PeriodReports {
public:
    explicit PeriodReports(AppContext &ctx);
    ~PeriodReports();
    PeriodReports(const PeriodReports &) = delete;
    PeriodReports &operator=(const PeriodReports &) = delete;

    // The statement the report's query (IBXQuery1) ran last, with its
    // parameters; empty before.
    QString sql(Relatorio relatorio) const;
    QVariantMap parametros(Relatorio relatorio) const;
    // Whether the company row has been read (QFilial open).
    bool empresaLida() const { return m_empresa.has_value(); }

    // Reads the report and lays its pages out in the background (the wait
    // dialog over parent, with "Cancelar"). Database errors and db::Cancelled
    // propagate; no window opens.
    bandreport::PreparedReport prepara(Relatorio relatorio, const Comando &comando, const QString &periodo,
                                       QWidget *parent = nullptr);
    // The same, then the preview window, modal (through ui::Modal).
    int mostra(Relatorio relatorio, const Comando &comando, const QString &periodo, QWidget *parent);

private:
    AppContext &m_ctx;
    std::optional<bandreport::Rows> m_empresa;
    Comando m_comando[2];
};

} // namespace periodreports
