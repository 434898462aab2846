#pragma once

#include "platform/bandreport/PreparedReport.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <memory>

class AppContext;
class QWidget;

namespace bandreport {
class DataSource;
class Report;
}
namespace db { class Query; }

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

// A date as the statements write it: month/day/year ("06/15/2020").
QString dataSql(const QDate &data);

// The route box's text as the route code: a number rounded to a whole one, as
// the box shows it; 0 when empty, not a number or out of range. Only this
// integer ever reaches a statement.
int rotaDoTexto(const QString &texto);

QStringList sqlKmPercorrida(const QDate &inicial, const QDate &final_);
QStringList sqlCargasPeriodo(const QDate &inicial, const QDate &final_, int rota);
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

// The report queries and the company query QFilial, kept for the whole run:
// QFilial is opened by the first report that needs it and left open, so later
// runs show the same company row.
class PeriodReports {
public:
    explicit PeriodReports(AppContext &ctx);
    ~PeriodReports();
    PeriodReports(const PeriodReports &) = delete;
    PeriodReports &operator=(const PeriodReports &) = delete;

    db::Query *QFilial() const { return m_filial.get(); }
    // The template's query IBXQuery1.
    db::Query *IBXQuery1(Relatorio relatorio) const;

    // Replaces the statement of the report's query, sets "periodo" and lays
    // the report out. Database errors propagate; no window opens.
    bandreport::PreparedReport prepara(Relatorio relatorio, const QStringList &sql, const QString &periodo);
    // The same, then the preview window, modal (through ui::Modal).
    int mostra(Relatorio relatorio, const QStringList &sql, const QString &periodo, QWidget *parent);

private:
    AppContext &m_ctx;
    std::unique_ptr<db::Query> m_filial;
    std::unique_ptr<db::Query> m_km;
    std::unique_ptr<db::Query> m_cargas;
    std::unique_ptr<bandreport::DataSource> m_filialSource;
};

} // namespace periodreports
