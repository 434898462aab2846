/*
 * Builds the SQL of the load list and answers questions about it: which loads a filter option plus
 * the period and route conditions select, whether a load is among them, how many rows lie before
 * it and which load opens the oldest window. Statements are built as lists of lines, so the
 * option's WHERE lines can be reused and extended with AND lines. Every statement that holds the
 * period or route conditions needs bindFiltro with the same FiltroExtra. It also checks the
 * period's text, turns collection fields into display text, places the collection's markers on the
 * map and writes a producer's location.
 */
#include "ReviewLogic.h"

#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/map/MapView.h"

#include <QRegularExpression>

#include <climits>

namespace review {

QStringList filtroCaptions()
{
    return {QStringLiteral("Não Confirmados"), QStringLiteral("Não Finalizados"), QStringLiteral("Só Finalizados"),
            QStringLiteral("Só Confirmados"), QStringLiteral("Todos")};
}

// The filtro value picks the option's WHERE lines; any value not matched adds none. The last line
// is always the order line, which other builders split off.
QStringList cargasSql(int filtro)
{
    QStringList sql{QStringLiteral("SELECT * FROM CARGAS")};
    switch (filtro) {
    case NaoConfirmados:
        sql << QStringLiteral("WHERE CAR_TRANSMITIDO = 'N' ");
        break;
    case NaoFinalizados:
        sql << QStringLiteral("WHERE CAR_FINALIZADO = 'N' ");
        break;
    case SoFinalizados:
        sql << QStringLiteral("WHERE CAR_FINALIZADO = 'S' ") << QStringLiteral("AND CAR_TRANSMITIDO = 'N' ");
        break;
    case SoConfirmados:
        sql << QStringLiteral("WHERE CAR_TRANSMITIDO = 'S' ");
        break;
    default:
        break;
    }
    sql << QStringLiteral("ORDER BY CAR_CODIGO DESC");
    return sql;
}

namespace {
// The option's own lines (no order line).
QStringList filtroLinhas(int filtro)
{
    // Dropping the select and the order leaves only the option's WHERE lines, possibly none.
    QStringList l = cargasSql(filtro);
    l.removeFirst();
    l.removeLast();
    return l;
}

QStringList extraLinhas(int filtro, const FiltroExtra &extra, const QStringList &mais = {})
{
    QStringList conds;
    if (extra.dataInicial.isValid())
        conds << QStringLiteral("CAR_DATA >= :DATA_INICIAL");
    if (extra.dataFinal.isValid())
        conds << QStringLiteral("CAR_DATA <= :DATA_FINAL");
    if (extra.rota)
        conds << QStringLiteral("CAR_ROTA = :ROTA");
    conds << mais;
    QStringList out;
    // The first extra condition opens with WHERE only when the option brought none; with
    // SoFinalizados, which already has WHERE, a route adds "AND CAR_ROTA = :ROTA".
    bool hasWhere = !filtroLinhas(filtro).isEmpty();
    for (const QString &c : conds) {
        out << (hasWhere ? QStringLiteral("AND ") : QStringLiteral("WHERE ")) + c;
        hasWhere = true;
    }
    return out;
}

// The option's lines and the extra conditions, without select and order.
QStringList condicoes(int filtro, const FiltroExtra &extra, const QStringList &mais = {})
{
    return filtroLinhas(filtro) + extraLinhas(filtro, extra, mais);
}

int primeiroInteiro(db::Query &q)
{
    q.open();
    // Opens the query and reads the first column of its first row, 0 when there is no row or the
    // value is null.
    return q.isEmpty() || q.field(0).isNull() ? 0 : q.field(0).asInteger();
}
} // namespace

QStringList cargasSql(int filtro, const FiltroExtra &extra, bool ateCarga)
{
    QStringList sql = cargasSql(filtro);
    // The order line is taken off so the extra conditions go before it; with ateCarga the list
    // starts at :CARGA_ATE and runs down, and the caller binds that parameter too.
    const QString order = sql.takeLast();
    QStringList mais;
    if (ateCarga)
        mais << QStringLiteral("CAR_CODIGO <= :CARGA_ATE");
    sql << extraLinhas(filtro, extra, mais) << order;
    return sql;
}

QStringList cargasAcimaSql(int filtro, const FiltroExtra &extra)
{
    // Reads, ascending, the loads just above :CARGA_ACIMA, at most :LIMITE_ACIMA of them; the
    // caller binds both.
    return QStringList{QStringLiteral("SELECT FIRST (:LIMITE_ACIMA) * FROM CARGAS")}
           + condicoes(filtro, extra, {QStringLiteral("CAR_CODIGO > :CARGA_ACIMA")})
           + QStringList{QStringLiteral("ORDER BY CAR_CODIGO ASC")};
}

void bindFiltro(db::Query &q, const FiltroExtra &extra)
{
    // Binds exactly the parameters extraLinhas wrote for the same FiltroExtra, so the two must
    // stay in step.
    if (extra.dataInicial.isValid())
        q.setParam(QStringLiteral("DATA_INICIAL"), extra.dataInicial);
    if (extra.dataFinal.isValid())
        q.setParam(QStringLiteral("DATA_FINAL"), extra.dataFinal);
    if (extra.rota)
        q.setParam(QStringLiteral("ROTA"), *extra.rota);
}

QString periodoInvalido(const QString &textoInicial, const QString &textoFinal, int *caixa)
{
    const QString formato = QStringLiteral("dd/MM/yyyy");
    const QString textos[] = {textoInicial, textoFinal};
    const QString nomes[] = {QStringLiteral("inicial"), QStringLiteral("final")};
    QDate datas[2];
    for (int i = 0; i < 2; ++i) {
        // A text with no digit, such as an empty box, leaves that date invalid, meaning no limit
        // on that side.
        if (!textos[i].contains(QRegularExpression(QStringLiteral("[0-9]"))))
            continue; // an empty box: that end stays open
        datas[i] = QDate::fromString(textos[i].trimmed(), formato);
        // The first bad box is reported, and *caixa, when given, gets 0 for the initial or 1 for
        // the final box.
        if (!datas[i].isValid()) {
            if (caixa)
                *caixa = i;
            return QStringLiteral("A data %1 do período (%2) não é uma data válida.").arg(nomes[i], textos[i].trimmed());
        }
    }
    // The order check needs both ends; an open end never fails it.
    if (datas[0].isValid() && datas[1].isValid() && datas[1] < datas[0]) {
        if (caixa)
            *caixa = 1;
        return QStringLiteral("A data final do período (%1) é anterior à data inicial (%2).")
            .arg(textoFinal, textoInicial);
    }
    return QString();
}

std::optional<int> diasDoPeriodo(const FiltroExtra &extra, const QDate &hoje)
{
    // No count without a start date, or when the period ended before hoje; a start of 1/3 with no
    // end and hoje 10/3 gives 9.
    if (!extra.dataInicial.isValid() || (extra.dataFinal.isValid() && extra.dataFinal < hoje))
        return std::nullopt;
    return int(extra.dataInicial.daysTo(hoje));
}

bool naLista(db::Database &coletas, int filtro, const FiltroExtra &extra, int carga)
{
    // The list's own conditions plus the load number, so a load counts only if the open filter
    // would show it.
    db::Query q(&coletas);
    q.setSql(QStringList{QStringLiteral("SELECT CAR_CODIGO FROM CARGAS")}
             + condicoes(filtro, extra, {QStringLiteral("CAR_CODIGO = :CARGA_BUSCA")}));
    bindFiltro(q, extra);
    q.setParam(QStringLiteral("CARGA_BUSCA"), carga);
    q.open();
    return !q.isEmpty();
}

int linhasAte(db::Database &coletas, int filtro, const FiltroExtra &extra, int acimaDe, int carga, int limite)
{
    // Counted along the list's order, and no further than needed.
    db::Query q(&coletas);
    // Counts, in the list's descending order, the loads below :CARGA_ACIMA down to the sought one
    // included; with acimaDe 1000, carga 990 and every number present that is 990..999, 10 rows.
    q.setSql(QStringList{QStringLiteral("SELECT COUNT(*) FROM (SELECT FIRST (:LIMITE) CAR_CODIGO FROM CARGAS")}
             + condicoes(filtro, extra, {QStringLiteral("CAR_CODIGO < :CARGA_ACIMA"), QStringLiteral("CAR_CODIGO >= :CARGA_BUSCA")})
             + QStringList{QStringLiteral("ORDER BY CAR_CODIGO DESC)")});
    bindFiltro(q, extra);
    q.setParam(QStringLiteral("CARGA_ACIMA"), acimaDe);
    q.setParam(QStringLiteral("CARGA_BUSCA"), carga);
    // FIRST limite+1 stops the count one row past the cap without overflowing at INT_MAX; after
    // qMin, a result equal to limite means limite or more.
    q.setParam(QStringLiteral("LIMITE"), limite < INT_MAX ? limite + 1 : INT_MAX);
    return qMin(primeiroInteiro(q), limite);
}

int cargaDasMaisAntigas(db::Database &coletas, int filtro, const FiltroExtra &extra, int n)
{
    db::Query q(&coletas);
    // Skips n-1 of the oldest loads and returns the nth, 0 when fewer exist; n of 0 or less is
    // taken as 1.
    q.setSql(QStringList{QStringLiteral("SELECT FIRST 1 SKIP (:PULAR) CAR_CODIGO FROM CARGAS")} + condicoes(filtro, extra)
             + QStringList{QStringLiteral("ORDER BY CAR_CODIGO ASC")});
    bindFiltro(q, extra);
    q.setParam(QStringLiteral("PULAR"), qMax(0, n - 1));
    return primeiroInteiro(q);
}

bool cargaExiste(db::Database &coletas, int carga)
{
    db::Query q(&coletas);
    // Looks in the whole table, with no filter, unlike naLista.
    q.setSql(QStringLiteral("SELECT CAR_CODIGO FROM CARGAS WHERE CAR_CODIGO = :CAR_CODIGO"));
    q.setParam(QStringLiteral("CAR_CODIGO"), carga);
    q.open();
    return !q.isEmpty();
}

QList<QPair<int, QString>> rotas(db::Database &coletas)
{
    db::Query q(&coletas);
    // Read once front to back, so a forward-only query is enough; descriptions are trimmed for the
    // route box's "code - description" text.
    q.setUnidirectional(true);
    q.setSql(QStringLiteral("SELECT ROT_CODIGO, ROT_DESCRICAO FROM ROTAS ORDER BY ROT_CODIGO"));
    q.open();
    QList<QPair<int, QString>> out;
    for (; !q.eof(); q.next())
        out.append({q.field(0).asInteger(), q.field(1).asString().trimmed()});
    return out;
}

QString testeAcidezTexto(const QVariant &v)
{
    // Only "S" is positive; null, empty or any other text reads Negativo.
    const bool positivo = !v.isNull() && v.toString() == QLatin1String("S");
    return positivo ? QStringLiteral("Positivo") : QStringLiteral("Negativo");
}

bool coletou(const QVariant &v)
{
    if (v.isNull())
        return false;
    bool ok = false;
    // Only text that trims to the number 1 counts: " 1 " is true, while null, "0", "2" or
    // non-numbers are false.
    const int n = v.toString().trimmed().toInt(&ok);
    return ok && n == 1;
}

QList<Marcador> marcadoresDaColeta(double proLat, double proLng, double colLat, double colLng)
{
    QList<Marcador> out;
    // A point is added only when hasPosition accepts it; the producer's comes first and is flagged
    // to be centred before it is coloured.
    if (hasPosition(proLat, proLng))
        out.append({proLat, proLng, QStringLiteral("Estabelecimendo do Produtor"), AmareloProdutor, true});
    if (hasPosition(colLat, colLng))
        out.append({colLat, colLng, QStringLiteral("Local da Coleta"), AzulColeta});
    return out;
}

void desenhaMarcadores(maps::MapView &map, const QList<Marcador> &marcadores)
{
    // Old markers are cleared first; each new one is centred as it is added, and the final
    // fitToMarkers decides the view shown.
    map.clearMarkers();
    for (const Marcador &m : marcadores) {
        const int n = map.addMarker(m.lat, m.lng, m.title);
        if (m.centerFirst)
            map.centerOnMarker(n);
        map.setMarkerType(n, maps::MarkerType::Colored);
        map.setMarkerColor(n, m.color);
        if (!m.centerFirst)
            map.centerOnMarker(n);
    }
    map.fitToMarkers();
}

int atualizaLocalizacaoProdutor(db::Database &erp, db::Transaction *tr, double lat, double lng, int produtor)
{
    db::Query q(&erp, tr);
    q.setSql(QStringLiteral("UPDATE PRODUTORES SET PRO_LATITUDE = :PRO_LATITUDE, PRO_LONGITUDE = :PRO_LONGITUDE WHERE PRO_CLIFOR = :PRO_CLIFOR;"));
    q.setParam(QStringLiteral("PRO_LATITUDE"), lat);
    q.setParam(QStringLiteral("PRO_LONGITUDE"), lng);
    q.setParam(QStringLiteral("PRO_CLIFOR"), produtor);
    q.execSql();
    const int n = q.rowsAffected();
    // Commits while keeping the transaction open, on tr or on the default transaction when tr is
    // null, only when some row changed; a return of 0 means no producer has that code.
    if (n > 0)
        (tr ? tr : erp.defaultTransaction())->commitRetaining();
    return n;
}

} // namespace review
