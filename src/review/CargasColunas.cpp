/*
 * Describes the columns of the two grids on the "Cargas" page: colunasCargas for the load list and
 * colunasColetas for one load's collections. CargasPage hands each list to a grid's ListModel
 * through setColumns, so the order of the entries is the order of the columns. Each entry names a
 * query field, its header title, whether it is shown and its width. Several names are calculated
 * columns that the page's calc handlers fill in, not fields read from the database.
 */
#include "CargasColunas.h"

namespace review {

// CAR_CODIGO must stay the first entry, because CargasPage gives column 0 of the load grid the
// lock marker delegate. ROT_DESCRICAO is the calculated column that calculaCarga fills from the
// route code, cut to TamRotDescricao characters.
QVector<db::ColumnSpec> colunasCargas()
{
    // Hidden entries pass the field, an empty title and false, which leaves the width at 0. A few
    // visible entries, such as CAR_FILIAL or CAR_OBSERVACAO, also pass an empty title, and it is
    // kept as given.
    auto c = [](const char *field, const QString &title, bool visible = true, int width = 0) {
        // Aggregate initialization in ColumnSpec's member order: field name, title, visible, a
        // fourth string left empty in every entry, then width.
        return db::ColumnSpec{QString::fromLatin1(field), title, visible, QString(), width};
    };
    return {
        c("CAR_CODIGO", QStringLiteral("Carga Nro"), true, 70),
        c("CAR_DATA", QStringLiteral("Data"), true, 80),
        c("CAR_ROTA", QStringLiteral("Cod. Rota"), true, 65),
        c("ROT_DESCRICAO", QStringLiteral("Rota"), true, 220),
        c("CAR_TOTALCARGA", QStringLiteral("Total da Carga"), true, 95),
        c("CAR_NUMEROCOLETAS", QStringLiteral("Número de Coletas"), true, 115),
        c("CAR_DATAHORAINICIO", QStringLiteral("Data/Hora Início"), true, 140),
        c("CAR_DATAHORAFIM", QStringLiteral("Data/Hora Fim"), true, 140),
        c("CAR_ID_APARELHO", QStringLiteral("Aparelho"), true, 130),
        c("CAR_IDORIGINAL", QString(), false),
        c("CAR_FINALIZADO", QStringLiteral("Finalizado?"), true, 75),
        c("CAR_TRANSMITIDO", QStringLiteral("Transmitido?"), true, 85),
        c("CAR_USUARIO", QStringLiteral("Usuário"), true, 100),
        c("CAR_DATAHORATRANSMISSAO", QStringLiteral("Data/Hora Transmissão"), true, 140),
        c("CAR_FILIAL", QString(), true, 80),
        c("CAR_DESCARGAHORAINICIO", QString(), false),
        c("CAR_DESCARGAHORAFIM", QString(), false),
        c("CAR_GORDURA", QString(), false),
        c("CAR_ACIDEZ", QString(), false),
        c("CAR_DENSIDADE", QString(), false),
        c("CAR_SECO", QString(), false),
        c("CAR_TEMPERATURA", QString(), false),
        c("CAR_CRIOSCOPIA", QString(), false),
        c("CAR_TOTALDESCARREGADO", QString(), false),
        c("CAR_PLACA", QString(), false),
        c("CAR_ANTIBIOTICO", QString(), false),
        c("CAR_ALIZAROL", QString(), false),
        c("CAR_ALGUEMMECHENDO", QString(), false),
        c("CAR_OBSERVACAO", QString(), true, 120),
        c("CAR_FRETEIRO", QString(), true, 120),
        c("CAR_USUARIOCONFIRMACAO", QString(), true, 160),
        c("CAR_DATAHORACONFIRMACAO", QString(), true, 170),
        c("CAR_USUARIOMECHENDO", QString(), true, 150),
        c("CAR_COMPUTADORMECHENDO", QString(), true, 170),
        c("CAR_DATAHORAMECHENDO", QString(), true, 160),
        c("CAR_KMINICIAL", QString(), true, 95),
        c("CAR_KMFINAL", QString(), true, 90),
        c("CAR_ALCOOL", QString(), true, 80),
        c("CAR_DISTANCIAPERCORRIDA", QStringLiteral("Distância Percorrida"), true, 125),
    };
}

// PRO_NOME, TESTEACIDEZ, Coletou and Motivo are the names calculaColeta writes: the producer's
// name, the acidity test as text, and Sim or Não with the reason for no collection. Their raw
// sources COL_PRODUTOR stays visible, while COL_TESTEACIDEZ, COL_COLETOU and COL_MOTIVONAOCOLETA
// are hidden; the hidden latitude and longitude fields are what the map markers and the producer
// location update read.
QVector<db::ColumnSpec> colunasColetas()
{
    auto c = [](const char *field, const QString &title, bool visible = true, int width = 0) {
        return db::ColumnSpec{QString::fromLatin1(field), title, visible, QString(), width};
    };
    return {
        c("CAR_CODIGO", QString(), false),
        c("COL_SEQU", QStringLiteral("Coleta Nro"), true, 70),
        c("COL_PRODUTOR", QStringLiteral("Cod Produtor"), true, 80),
        c("PRO_NOME", QStringLiteral("Nome do Produtor"), true, 220),
        c("COL_QTDE", QStringLiteral("Quantidade"), true, 75),
        c("COL_LATITUDE", QString(), false),
        c("COL_LONGITUDE", QString(), false),
        c("COL_DATAHORA", QStringLiteral("Data e Hora"), true, 140),
        c("CAR_IDORIGINAL", QString(), false),
        c("COL_IDORIGINAL", QString(), false),
        c("COL_CANCELADA", QStringLiteral("Cancelada"), true, 70),
        c("COL_DATAHORATRANSMISSAO", QStringLiteral("Data/Hora Transmissão"), true, 140),
        c("COL_EXPORTADO", QString(), false),
        c("PRO_LATITUDE", QString(), false),
        c("PRO_LONGITUDE", QString(), false),
        c("COL_TANQUE", QStringLiteral("Tanque"), true, 55),
        c("COL_TESTEACIDEZ", QString(), false),
        c("COL_TEMPERATURA", QStringLiteral("Temperatura"), true, 80),
        c("TESTEACIDEZ", QStringLiteral("Alizarol"), true, 70),
        c("COL_NROAMOSTRA", QStringLiteral("Nro Amostra"), true, 80),
        c("COL_COLETOU", QString(), false),
        c("COL_MOTIVONAOCOLETA", QString(), false),
        c("Coletou", QString(), true, 55),
        c("Motivo", QString(), true, 180),
        c("COL_USUARIO", QStringLiteral("Usuário"), true, 100),
        c("COL_AMOSTRA", QStringLiteral("ID da Amostra"), true, 110),
        c("COL_RESULTADOALIZAROL", QStringLiteral("Resultado Alizarol"), true, 115),
    };
}

} // namespace review
