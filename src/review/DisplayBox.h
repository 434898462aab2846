#pragma once

#include <QLineEdit>

class QLabel;
class QTableView;

namespace db { class Query; }

namespace review {

// A display box bound to one field of a query: read-only text in the given
// display format ("0", "#,###,##0.00"; empty: the value's usual text, dates
// and times in the short date and long time form, as the grids show them).
class DisplayBox : public QLineEdit {
    Q_OBJECT
public:
    DisplayBox(const QString &field, const QString &format, QWidget *parent = nullptr);
    QString field() const { return m_field; }
    void showFrom(const db::Query &query);

private:
    QString m_field;
    QString m_format;
};

// Widens the columns whose title the screen's font would cut.
void larguraDosTitulos(QTableView *grid);

} // namespace review
