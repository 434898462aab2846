/*
 * Fills read-only line edits from one field of a query, formatted as the grids format it, and
 * widens table columns so their titles fit.
 */
#include "DisplayBox.h"

#include "platform/db/ValueText.h"
#include "platform/db/Query.h"

#include <QHeaderView>
#include <QTableView>

namespace review {

DisplayBox::DisplayBox(const QString &field, const QString &format, QWidget *parent)
    : QLineEdit(parent), m_field(field), m_format(format)
{
    setReadOnly(true);
    setObjectName(QStringLiteral("DB_") + field);
    if (!format.isEmpty())
        setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

void DisplayBox::showFrom(const db::Query &query)
{
    QVariant v;
    // A closed or empty query, or a field the query lacks, leaves v null, and the box shows
    // whatever valueText makes of a null value.
    if (query.isOpen() && !query.isEmpty()) {
        const int i = query.fieldIndex(m_field);
        if (i >= 0)
            v = query.field(i).value();
    }
    // As the grids show it: a date and time always with its time, midnight included.
    const QString text = db::valueText(v, m_format);
    setText(text);
    setCursorPosition(0);
}

void larguraDosTitulos(QTableView *grid)
{
    QHeaderView *h = grid->horizontalHeader();
    // Each column keeps its width unless its title needs more, so no column is ever narrowed.
    for (int c = 0; c < h->count(); ++c)
        h->resizeSection(c, qMax(h->sectionSize(c), h->sectionSizeHint(c)));
}

} // namespace review
