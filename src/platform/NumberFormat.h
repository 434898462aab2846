#pragma once

#include <QString>

// Display formats of the classic kind, the one routine every grid, number box
// and printed text uses:
//   '0' a digit always shown, '#' a digit shown when significant,
//   ',' in the whole part: thousands grouped with the locale's separator,
//   '.' the decimal point (shown as the decimal comma),
//   a single literal after every third digit place ("### ### ##0") groups
//   with that literal, on and on for longer numbers,
//   text in quotes is printed as it stands,
//   "positive;negative;zero" sections (the negative one carries its own sign).
// Rounding is decimal, half away from zero, on the value's 15 significant
// digits, so 2.675 shows as 2,68 and 1.005 as 1,01. An empty format (or one
// without digit places) gives the shortest form (see NumberText.h).
namespace numbers {

QString formatFloat(double value, const QString &format);

// The same for a value held as exact decimal text ("-1234.567", as NUMERIC
// columns arrive): every digit counts, nothing goes through binary
// (numbers::Decimal, Decimal.h, does the rounding of both).
QString formatDecimal(const QString &decimalText, const QString &format);

} // namespace numbers
