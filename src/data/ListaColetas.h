#pragma once

#include <QStringList>

// The collection list's statement: the collections of one load (parameter
// CAR_CODIGO) by sequence. The load list page opens it for the current load;
// the confirmation reads it again and walks it.
inline QStringList coletasDaCargaSql()
{
    return {QStringLiteral("SELECT * FROM COLETAS"), QStringLiteral("WHERE CAR_CODIGO = :CAR_CODIGO"),
            QStringLiteral("ORDER BY COL_SEQU")};
}
