#pragma once

#include <QString>
#include <QVariant>

namespace db {

// Whether a date and time at exactly midnight shows its time.
enum class Midnight { Shown, Omitted };

// A value read from the database as the operator reads it (pt-BR): the one
// routine of the grids, the spreadsheet export, the band reports, the load
// summary and Field::asString. Numbers go through numbers::formatFloat, as in
// the number boxes.
//   null               ""
//   whole numbers      their digits ("1234567")
//   other numbers      the shortest form with 15 significant digits and the
//                      decimal comma, no grouping ("3834,5", "0,3", "20000")
//   a display format   numbers::formatFloat / formatDecimal for numbers
//                      ("#,##0.00"), a QDateTime pattern for dates and times
//   dates              dd/MM/yyyy; times HH:mm:ss; dates and times
//                      dd/MM/yyyy HH:mm:ss (the time left out at midnight
//                      with Midnight::Omitted: the printed load summary)
//   booleans           "True" / "False"
//   raw bytes          text without a character set (decodeNoneCharset)
//   text               as stored
QString valueText(const QVariant &value, const QString &displayFormat = QString(),
                  Midnight midnight = Midnight::Shown);

} // namespace db
