#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace numbers {

// A decimal number held as its digits: value = ±digits × 10^exponent. The one
// decimal type of the program: parameters bound to NUMERIC columns, display
// formats and number boxes all round here, in decimal, half away from zero,
// never through binary.
class Decimal {
public:
    Decimal() = default; // zero

    // "12", "-1.5", "1,5", "1.234,56", "1,234.56", "1e3" (the last separator
    // of two kinds is the decimal one); nullopt when the text is no number.
    static std::optional<Decimal> parse(const QString &text);
    // A double as decimal digits: the shortest text that reads back as the
    // same double (significantDigits 0), or rounded to that many significant
    // digits (15: the classic conversion, where 0.1 + 0.2 is 0.3). Not for
    // infinities or NaN.
    static Decimal fromDouble(double value, int significantDigits = 0);
    static Decimal fromInteger(qint64 value);

    bool isZero() const { return m_digits.isEmpty(); }
    bool isNegative() const { return m_negative && !isZero(); }
    Decimal abs() const;

    // Rounded half away from zero to that many decimals.
    Decimal rounded(int decimals) const;
    // value × 10^decimals rounded half away from zero; false when it does
    // not fit in 64 bits.
    bool toScaled(int decimals, qint64 &out) const;
    double toDouble() const;

    // The digits left of the point, without sign or leading zeros ("" for a
    // value below one), and those right of it without trailing zeros.
    QString wholeDigits() const;
    QString fractionDigits() const;
    // "-1234.5", "0.25", "12": no grouping, no exponent.
    QString toString(QChar decimalPoint = QLatin1Char('.')) const;

private:
    void normalise();
    bool m_negative = false;
    QByteArray m_digits; // no leading or trailing zeros; empty for zero
    int m_exponent = 0;
};

} // namespace numbers
