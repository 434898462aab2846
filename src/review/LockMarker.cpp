/*
 * Reads a load row's edit-lock columns from the load list's query and uses them in a delegate that
 * draws a padlock over locked rows and answers tooltips with the lock's holder. detentorDaLinha is
 * the single reader: paint and helpEvent both call it for each cell, so the marker follows the
 * query's values at every repaint and hover. dicaBloqueio turns the holder into the tooltip text.
 */
#include "LockMarker.h"

#include "platform/db/DataSetModel.h"
#include "platform/db/Query.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

namespace review {

DetentorBloqueio detentorDaLinha(const db::DataSetModel &model, int row)
{
    DetentorBloqueio d;
    const db::Query *q = model.query();
    // Rows not yet fetched, a closed query or a model with no query all count as unlocked.
    if (!q || !q->isOpen() || row < 0 || row >= q->fetchedCount())
        return d;
    const int flag = q->fieldIndex(QStringLiteral("CAR_ALGUEMMECHENDO"));
    // Only the exact text "S" marks a lock; a query without the flag column reads as unlocked.
    if (flag < 0 || q->value(row, flag).toString() != QLatin1String("S"))
        return d;
    d.bloqueada = true;
    d.usuario = q->value(row, q->fieldIndex(QStringLiteral("CAR_USUARIOMECHENDO"))).toString();
    d.computador = q->value(row, q->fieldIndex(QStringLiteral("CAR_COMPUTADORMECHENDO"))).toString();
    d.desde = q->value(row, q->fieldIndex(QStringLiteral("CAR_DATAHORAMECHENDO"))).toDateTime();
    return d;
}

QString dicaBloqueio(const DetentorBloqueio &d)
{
    if (!d.bloqueada)
        return QString();
    // Empty when unlocked, which helpEvent takes as no tooltip; an invalid time leaves the "Desde"
    // line blank.
    return QStringLiteral("Carga bloqueada para confirmação\nUsuário: %1\nComputador: %2\nDesde: %3")
        .arg(d.usuario, d.computador, d.desde.isValid() ? d.desde.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")) : QString());
}

namespace {
const db::DataSetModel *dataSet(const QModelIndex &index)
{
    return qobject_cast<const db::DataSetModel *>(index.model());
}

void drawPadlock(QPainter *p, const QRect &r, const QColor &color)
{
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    // Side is the cell height less 4, at most 12: a 20px row gives 12, a 10px row 6; the body
    // spans from 0.1s above the centre to 0.5s below, and the shackle's upper arc sits over it.
    const int s = qMin(r.height() - 4, 12);
    const QRectF body(r.left() + 3, r.center().y() - s / 2.0 + s * 0.4, s, s * 0.6);
    QPen pen(color, 1.6);
    p->setPen(pen);
    p->setBrush(Qt::NoBrush);
    const QRectF shackle(body.left() + s * 0.2, body.top() - s * 0.45, s * 0.6, s * 0.8);
    p->drawArc(shackle, 0, 180 * 16);
    p->drawLine(QPointF(shackle.left(), shackle.center().y()), QPointF(shackle.left(), body.top()));
    p->drawLine(QPointF(shackle.right(), shackle.center().y()), QPointF(shackle.right(), body.top()));
    p->setPen(Qt::NoPen);
    p->setBrush(color);
    p->drawRoundedRect(body, 1.5, 1.5);
    p->restore();
}
} // namespace

void LockMarkerDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The cell's normal content is painted first so the padlock lands on top of it, at the cell's
    // left edge.
    QStyledItemDelegate::paint(painter, option, index);
    const db::DataSetModel *m = dataSet(index);
    if (m && detentorDaLinha(*m, index.row()).bloqueada)
        drawPadlock(painter, option.rect, QColor(0xC0, 0x30, 0x20));
}

bool LockMarkerDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                                   const QModelIndex &index)
{
    // Other help events, unlocked rows and models that are not a DataSetModel fall through to the
    // standard handling.
    if (event->type() == QEvent::ToolTip) {
        if (const db::DataSetModel *m = dataSet(index)) {
            const QString tip = dicaBloqueio(detentorDaLinha(*m, index.row()));
            if (!tip.isEmpty()) {
                QToolTip::showText(event->globalPos(), tip, view);
                return true;
            }
        }
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

} // namespace review
