#include "ReviewLogic.h"

#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/map/MapView.h"

namespace review {

QStringList filtroCaptions()
{
    return {QStringLiteral("Não Confirmados"), QStringLiteral("Não Finalizados"), QStringLiteral("Só Finalizados"),
            QStringLiteral("Só Confirmados"), QStringLiteral("Todos")};
}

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

QStringList coletasSql()
{
    return {QStringLiteral("SELECT * FROM COLETAS"), QStringLiteral("WHERE CAR_CODIGO = :CAR_CODIGO"), QStringLiteral("ORDER BY COL_SEQU")};
}

QString testeAcidezTexto(const QVariant &v)
{
    const bool positivo = !v.isNull() && v.toString() == QLatin1String("S");
    return positivo ? QStringLiteral("Positivo") : QStringLiteral("Negativo");
}

bool coletou(const QVariant &v)
{
    if (v.isNull())
        return false;
    bool ok = false;
    const int n = v.toString().trimmed().toInt(&ok);
    return ok && n == 1;
}

QList<Marcador> marcadoresDaColeta(double proLat, double proLng, double colLat, double colLng)
{
    QList<Marcador> out;
    if (hasPosition(proLat, proLng))
        out.append({proLat, proLng, QStringLiteral("Estabelecimendo do Produtor"), AmareloProdutor, true});
    if (hasPosition(colLat, colLng))
        out.append({colLat, colLng, QStringLiteral("Local da Coleta"), AzulColeta});
    return out;
}

void desenhaMarcadores(maps::MapView &map, const QList<Marcador> &marcadores)
{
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
    if (n > 0)
        (tr ? tr : erp.defaultTransaction())->commitRetaining();
    return n;
}

} // namespace review
