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

// The statement: litres of the collected rows (COL_COLETOU = 1) per load date
// and route, over :INICIAL .. :FINAL (load dates, as the other period
// reports), and only route :ROTA when porRota.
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

// Runs the statement on the collections database and groups its rows.
// Database errors propagate.
VolumeDiario leVolumeDiario(db::Database *coletas, const QDate &inicial, const QDate &final_, int rota);

// Checks the period boxes as the loads report does (the route may be 0: all
// routes). Returns the messages one per line ("\r" between them), or the
// empty text when the report may run.
QString valida(const QString &textoInicial, const QString &textoFinal);

// The subtitle: "Período: 01/05/2024 até 31/05/2024" and " - Rota: 7" when a
// route was chosen.
QString periodo(const QString &textoInicial, const QString &textoFinal, int rota);

} // namespace volumecoletado
