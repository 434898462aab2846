#pragma once

#include <QLineEdit>

namespace ui {

// Reads a number typed in a box, by Brazilian rules: digits, a decimal comma,
// and points only as thousands separators in their places ("1.230,5").
// Never reads exponents, "inf" or "nan", never drops a misplaced point.
struct NumberReading {
    enum Problem {
        None,        // a number (or the empty text)
        NotANumber,  // letters, signs or separators out of place
        Point,       // a point that does not separate thousands ("1230.5")
        Fraction,    // decimals in a whole-number box
        OutOfRange,
        NotDigits,   // a box of digits only (a code) holds something else
    };
    Problem problem = None;
    bool empty = true;
    double value = 0;  // rounded to the box's decimals
};
NumberReading readNumber(const QString &text, int decimals, double minimum, double maximum);

// The largest range of an INTEGER column.
constexpr double IntegerColumnMin = -2147483648.0;
constexpr double IntegerColumnMax = 2147483647.0;

// A number box: plain digits while editing, its display format when not
// focused. It reads what is typed with readNumber(): a refused text stays as
// typed, value() is then 0 and check() tells why, naming the box by its
// caption (entryCaption()). The numeric keypad's decimal key types the comma.
class NumberEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit NumberEdit(QWidget *parent = nullptr);

    void setDisplayFormat(const QString &format);
    QString displayFormat() const { return m_format; }
    void setDecimals(int decimals);    // 0 = whole numbers only
    int decimals() const { return m_decimals; }
    void setRange(double minimum, double maximum);
    double minimum() const { return m_min; }
    double maximum() const { return m_max; }
    // A code rather than a quantity: digits only, no separators or sign.
    void setDigitsOnly(bool on);

    double value() const;              // 0 when empty or refused
    bool isEmpty() const;              // nothing typed, or a refused text
    bool isAcceptable() const { return m_problem == NumberReading::None; }
    void setValue(double value);       // rounded to the box's decimals
    void clearValue();

    // The refusal message for what the box holds, empty when it is accepted.
    QString check() const;

protected:
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void read(const QString &text);
    void showFormatted();
    void showText(const QString &text);
    void updateValidator();
    QString m_format;
    int m_decimals = 2;
    double m_min = -1e15;
    double m_max = 1e15;
    double m_value = 0;
    bool m_empty = true;
    NumberReading::Problem m_problem = NumberReading::None;
    bool m_showing = false;
    bool m_digitsOnly = false;
};

} // namespace ui
