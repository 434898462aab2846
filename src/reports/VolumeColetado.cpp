/*
 * Builds the data of the daily collected-volume chart. sqlVolumeDiario gives a statement that sums
 * the kept collections of each load and then totals them per load date and route. leVolumeDiario
 * runs that statement in a transaction of its own and turns each row into a Linha. agrupa then
 * spreads the rows over every day of the period, as one Serie per route plus a total per day, and
 * nomeRota names each series. rotulosEixo chooses which days the axis labels, while valida and
 * periodo give the period check and the subtitle text.
 */
#include "VolumeColetado.h"

#include "PeriodReports.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"

#include <QMap>

#include <algorithm>

namespace volumecoletado {

QStringList sqlVolumeDiario(bool porRota)
{
    // Each load of the period sums its own collections through the key of
    // COLETAS (CAR_CODIGO first): the statement reads only the period's
    // collections, once, and sorts one row per load, not one per collection.
    // The routes' names join the day totals, not the loads.
    QStringList sql{
        QStringLiteral("SELECT A.CAR_DATA, A.CAR_ROTA, B.ROT_DESCRICAO, A.LITROS"),
        QStringLiteral("FROM (SELECT G.CAR_DATA, G.CAR_ROTA, SUM(G.LITROS) AS LITROS"),
        QStringLiteral("  FROM (SELECT L.CAR_DATA, L.CAR_ROTA,"),
        QStringLiteral("    (SELECT SUM(C.COL_QTDE) FROM COLETAS C"),
        QStringLiteral("     WHERE C.CAR_CODIGO = L.CAR_CODIGO"),
        // What the ERP export takes (confirmacao::coletaExportavel).
        QStringLiteral("     AND C.COL_CANCELADA = 'N' AND C.COL_TESTEACIDEZ = 'N' AND C.COL_COLETOU <> 0) AS LITROS"),
        QStringLiteral("    FROM CARGAS L"),
        QStringLiteral("    WHERE L.CAR_DATA BETWEEN :INICIAL AND :FINAL"),
    };
    // The route condition goes inside the inner CARGAS select, and leVolumeDiario sets :ROTA under
    // the same rota != 0 test, so the text and its parameter stay in step.
    if (porRota)
        sql.append(QStringLiteral("    AND L.CAR_ROTA = :ROTA"));
    sql.append({
        QStringLiteral("  ) G"),
        QStringLiteral("  GROUP BY G.CAR_DATA, G.CAR_ROTA"),
        // A route whose loads kept nothing forms no line.
        QStringLiteral("  HAVING SUM(G.LITROS) IS NOT NULL) A"),
        QStringLiteral("LEFT OUTER JOIN ROTAS B ON A.CAR_ROTA = B.ROT_CODIGO"),
        QStringLiteral("ORDER BY A.CAR_ROTA, A.CAR_DATA"),
    });
    return sql;
}

double VolumeDiario::soma() const
{
    double s = 0;
    // Sums the per-day totals, so an empty period gives 0.
    for (double v : total)
        s += v;
    return s;
}

QString nomeRota(int rota, const QString &descricao)
{
    // Only route 0 with a blank description reads "Sem rota"; route 0 with a description still
    // gives "0 - description".
    if (rota == 0 && descricao.trimmed().isEmpty())
        return QStringLiteral("Sem rota");
    if (descricao.trimmed().isEmpty())
        return QStringLiteral("Rota %1").arg(rota);
    return QStringLiteral("%1 - %2").arg(rota).arg(descricao.trimmed());
}

VolumeDiario agrupa(const QDate &inicial, const QDate &final_, int rota, const QList<Linha> &linhas)
{
    VolumeDiario out;
    out.inicial = inicial;
    out.final_ = final_;
    out.rota = rota;
    // The loop yields no days when inicial is invalid or comes after final_; for 01/05 to 03/05 it
    // yields three days and total starts as [0, 0, 0].
    for (QDate d = inicial; d.isValid() && d <= final_; d = d.addDays(1))
        out.dias.append(d);
    out.total = QList<double>(out.dias.size(), 0.0);

    // Maps a route number to the index of its series in out.rotas, in order of first appearance,
    // so the sort must wait until every row has been added or these indices would point at the
    // wrong series.
    QMap<int, int> serieDaRota;
    for (const Linha &linha : linhas) {
        const qint64 index = inicial.daysTo(linha.dia);
        // Rows dated outside the period are dropped, and a day before inicial gives a negative
        // index here.
        if (index < 0 || index >= out.dias.size())
            continue;
        auto it = serieDaRota.constFind(linha.rota);
        if (it == serieDaRota.cend()) {
            Serie serie;
            serie.rota = linha.rota;
            serie.nome = nomeRota(linha.rota, linha.descricao);
            serie.litros = QList<double>(out.dias.size(), 0.0);
            out.rotas.append(serie);
            it = serieDaRota.insert(linha.rota, int(out.rotas.size()) - 1);
        }
        // Several rows for the same day and route add up.
        out.rotas[it.value()].litros[index] += linha.litros;
        out.total[index] += linha.litros;
    }
    // Sorted by route number, so route 0 ("Sem rota") comes first.
    std::sort(out.rotas.begin(), out.rotas.end(), [](const Serie &a, const Serie &b) { return a.rota < b.rota; });
    return out;
}

VolumeDiario leVolumeDiario(db::Database *coletas, const QDate &inicial, const QDate &final_, int rota)
{
    db::Transaction tr(coletas, db::TransactionOptions{true, true, true, true});
    db::Query query(coletas, &tr);
    query.setSql(sqlVolumeDiario(rota != 0));
    query.setParam(QStringLiteral("INICIAL"), inicial);
    query.setParam(QStringLiteral("FINAL"), final_);
    if (rota != 0)
        query.setParam(QStringLiteral("ROTA"), rota);
    query.open();
    QList<Linha> linhas;
    while (!query.eof()) {
        Linha linha;
        linha.dia = query.field(QStringLiteral("CAR_DATA")).asDate();
        // A NULL route becomes 0, and the LEFT JOIN then leaves ROT_DESCRICAO NULL too, so
        // nomeRota shows "Sem rota".
        linha.rota = query.field(QStringLiteral("CAR_ROTA")).isNull() ? 0 : query.field(QStringLiteral("CAR_ROTA")).asInteger();
        linha.descricao = query.field(QStringLiteral("ROT_DESCRICAO")).isNull()
                              ? QString()
                              : query.field(QStringLiteral("ROT_DESCRICAO")).value().toString();
        // NULL litres count as 0 rather than failing the conversion.
        linha.litros = query.field(QStringLiteral("LITROS")).isNull() ? 0.0 : query.field(QStringLiteral("LITROS")).asDouble();
        linhas.append(linha);
        query.next();
    }
    query.close();
    return agrupa(inicial, final_, rota, linhas);
}

RotulosEixo rotulosEixo(const QList<QDate> &dias, int maxRotulos)
{
    RotulosEixo out;
    if (dias.isEmpty())
        return out;
    // 01/05 to 02/06 lies 32 days apart and gets the year, while 01/05 to 31/05 (30 days) gets
    // only "dd/MM".
    const bool comAno = dias.first().year() != dias.last().year() || dias.first().daysTo(dias.last()) > 31;
    out.formato = comAno ? QStringLiteral("dd/MM/yy") : QStringLiteral("dd/MM");
    // The step is the ceiling of days / maxRotulos, at least 1. With 32 days and 12 labels it is
    // (32 + 11) / 12 = 3, which gives labels at indices 0, 3, …, 30.
    const qsizetype passo = std::max<qsizetype>(1, (dias.size() + maxRotulos - 1) / std::max(1, maxRotulos));
    qsizetype ultimo = 0;
    for (qsizetype i = 0; i < dias.size(); i += passo)
        out.dias.append(dias.at(ultimo = i));
    // The period's last day is always named: after the label before it when
    // there is nearly a step between them, in that label's place otherwise
    // (closer, the two texts run into each other).
    const qsizetype resta = dias.size() - 1 - ultimo;
    if (resta > 0) {
        // In the 32-day case resta is 1, and 10 × 1 < 9 × 3, so the label at index 30 gives way to
        // index 31.
        if (10 * resta < 9 * passo && out.dias.size() > 1)
            out.dias.removeLast();
        out.dias.append(dias.last());
    }
    return out;
}

QString valida(const QString &textoInicial, const QString &textoFinal)
{
    // Applies the same period checks as the other period reports, with an empty text in the first
    // argument.
    return periodreports::validaPeriodo(QString(), textoInicial, textoFinal);
}

QString periodo(const QString &textoInicial, const QString &textoFinal, int rota)
{
    // Uses the typed texts exactly as entered, not the parsed dates.
    QString texto = QStringLiteral("Período: ") + textoInicial + QStringLiteral(" até ") + textoFinal;
    if (rota != 0)
        texto += QStringLiteral(" - Rota: ") + QString::number(rota);
    return texto;
}

} // namespace volumecoletado
