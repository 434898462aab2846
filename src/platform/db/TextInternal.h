#pragma once

#include <QByteArray>
#include <QString>

namespace db {

QString decodeNoneCharset(const char *p, qsizetype n);
QString decodeCp1252(const char *p, qsizetype n);

namespace internal {

// A decimal number as text digits: value = (negative ? -1 : 1) * digits * 10^exponent.
struct Decimal {
    bool negative = false;
    QByteArray digits;
    int exponent = 0;
};

// Accepts "12", "-1.5", "1,5", "1.234,56", "1e3"; false when not a number.
bool parseDecimal(QString text, Decimal &out);
// The shortest decimal text that reads back as v.
Decimal decimalFromDouble(double v);
// |value| * 10^decimals rounded half away from zero, as digits without sign.
QByteArray roundedDigits(const Decimal &d, int decimals);
// value * 10^decimals rounded half away from zero; false on overflow.
bool scaledInteger(const Decimal &d, int decimals, qint64 &out);

} // namespace internal
} // namespace db
