#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

namespace db { class Database; }

// "Volume coletado por dia": the litres collected per day over a period, one
// line per route (or the chosen route's only) and their total.
namespace volumecoletado {

inline const QString Titulo = QStringLiteral("Volume coletado por dia");

// The statement: litres per load date and route over :INICIAL .. :FINAL (load
// dates, as the other period reports), and only route :ROTA when porRota.
// Only what was collected and kept counts: the collections the ERP export
// takes (not cancelled, alizarol test negative, collected).
QStringList sqlVolumeDiario(bool porRota);

// One row of the statement.
struct Linha {
    QDate dia;
    int rota = 0;          // 0: a load without a route
    QString descricao;     // ROT_DESCRICAO, empty when the route has no row
    double litros = 0;
};

struct Serie {
    int rota = 0;
    QString nome;          // as the legend shows it
    QList<double> litros;  // one per day of the period
};

struct VolumeDiario {
    QDate inicial;
    QDate final_;
    int rota = 0;          // the chosen route; 0 = all
    QList<QDate> dias;     // every day of the period, in order
    QList<Serie> rotas;    // in route order
    QList<double> total;   // per day, over the routes
    double soma() const;   // the whole period
};

// Legend text of a route: "7 - Linha Lagoa Formosa", "Rota 9" without a
// description, "Sem rota" for loads without one.
QString nomeRota(int rota, const QString &descricao);

// Spreads the rows over every day of the period (days without collections
// count 0).
VolumeDiario agrupa(const QDate &inicial, const QDate &final_, int rota, const QList<Linha> &linhas);

// Runs the statement on the collections database, in a read-only
// transaction of its own, and groups its rows. Database errors propagate.
VolumeDiario leVolumeDiario(db::Database *coletas, const QDate &inicial, const QDate &final_, int rota);

// The days the chart's axis names under their points: every step-th day from
// the first, at most maxRotulos of them, and the last day (in place of the
// label before it when that one is less than a step away); a one-day chart
// names its day. The
// year comes with the day ("dd/MM/yy") when the period lasts more than a
// month or passes into another year, otherwise "dd/MM".
struct RotulosEixo {
    QString formato;
    QList<QDate> dias;
};
RotulosEixo rotulosEixo(const QList<QDate> &dias, int maxRotulos = 12);

// Checks the period boxes as the loads report does (the route may be 0: all
// routes). Returns the messages one per line ("\r" between them), or the
// empty text when the report may run.
QString valida(const QString &textoInicial, const QString &textoFinal);

// The subtitle: "Período: 01/05/2024 até 31/05/2024" and " - Rota: 7" when a
// route was chosen.
QString periodo(const QString &textoInicial, const QString &textoFinal, int rota);

} // namespace volumecoletado
