#pragma once

#include <QLineEdit>

namespace ui {

// Formats a number the way a classic display format does, in pt-BR:
// "0" rounds to an integer, "0.00" / "#,##0.00" / "#,###,##0.00" give two
// decimals (thousands separated when the format has a comma), "#" gives the
// integer without separators and the empty text for 0. An empty format gives
// the shortest form with a decimal comma.
QString formatNumber(double value, const QString &displayFormat);

// Parses a pt-BR number ("1.234,5", "12,3", "12"); ok=false when it is none.
double parseNumber(const QString &text, bool *ok = nullptr);

// A number box: plain digits while editing, its display format when not focused.
class NumberEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit NumberEdit(QWidget *parent = nullptr);

    void setDisplayFormat(const QString &format);
    QString displayFormat() const { return m_format; }
    void setDecimals(int decimals);    // 0 = whole numbers only
    double value() const;              // 0 when empty or not a number
    bool isEmpty() const;
    void setValue(double value);
    void clearValue();

protected:
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void showFormatted();
    QString m_format;
    int m_decimals = 2;
    double m_value = 0;
    bool m_empty = true;
};

} // namespace ui
