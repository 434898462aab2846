#pragma once

#include <QLocale>
#include <QString>

// A floating-point value as the classic conversion shows it: up to 15
// significant digits (0.1 + 0.2 gives 0,3), plain digits (20000, 3834,5) and
// an exponent only from 1e15 up or below 1e-4; no group separators; the
// locale's decimal point; a negative zero shows as 0.
inline QString shortestNumber(double value, const QLocale &locale)
{
    if (value == 0)
        value = 0; // drops the sign of -0
    QLocale loc = locale;
    loc.setNumberOptions(loc.numberOptions() | QLocale::OmitGroupSeparator);
    return loc.toString(value, 'g', 15);
}
