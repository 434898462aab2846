/*
 * ListModel reads rows under ui::guard and stops after a failure until its query opens again.
 * RowIndicatorHeader draws blank sections with an arrow at the view's current row. DataGrid
 * configures a read-only, single-row-selection table and keeps its current row and the model's
 * current row in step both ways. m_syncing stops the echo of that sync. It also keeps column
 * widths across model resets, and emits reachedTop when scrolled or moved up past row 0, holding
 * the view still when rows arrive in front.
 */
#include "DataGrid.h"

#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "Guard.h"

#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QPainterPath>

namespace ui {

ListModel::ListModel(db::Query *query, QWidget *owner) : db::DataSetModel(query, owner), m_owner(owner)
{
    // Reopening clears the failure, so reading resumes.
    connect(query, &db::Query::opened, this, [this] { m_failed = false; });
}

bool ListModel::canFetchMore(const QModelIndex &parent) const
{
    // After a lost connection the grids wait for the reconnection quietly:
    // the action that found the loss has said so once.
    const db::Database *database = query() ? query()->database() : nullptr;
    // While the connection is lost no fetch is attempted, so no error repeats.
    if (database && database->isConnectionLost())
        return false;
    return !m_failed && db::DataSetModel::canFetchMore(parent);
}

void ListModel::fetchMore(const QModelIndex &parent)
{
    if (m_failed)
        return;
    // guard answers false when the fetch failed; m_failed then blocks every fetch until the query
    // is opened again.
    if (!ui::guard(m_owner, [&] { db::DataSetModel::fetchMore(parent); }))
        m_failed = true;
}

RowIndicatorHeader::RowIndicatorHeader(QTableView *view) : QHeaderView(Qt::Vertical, view), m_view(view)
{
    setSectionResizeMode(QHeaderView::Fixed);
    // A font 16 px high gives fixed rows of 22 px, at least 18.
    setDefaultSectionSize(fontMetrics().height() + 6);
    setMinimumSectionSize(fontMetrics().height() + 2);
}

// Every section is 14 px wide, whatever its contents.
QSize RowIndicatorHeader::sectionSizeFromContents(int) const { return QSize(14, defaultSectionSize()); }

void RowIndicatorHeader::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    QStyleOptionHeader opt;
    initStyleOption(&opt);
    opt.rect = rect;
    opt.section = logicalIndex;
    // Cleared so no row numbers are drawn.
    opt.text.clear();
    style()->drawControl(QStyle::CE_HeaderSection, &opt, painter, this);
    if (m_view->currentIndex().isValid() && m_view->currentIndex().row() == logicalIndex) {
        // For a 14 x 22 section h is 7, giving a triangle about 4.7 px wide and 7 px tall, centred
        // in the section.
        const int h = qMin(rect.height(), rect.width()) / 2;
        const QPointF c = QRectF(rect).center();
        QPainterPath arrow;
        arrow.moveTo(c.x() - h / 3.0, c.y() - h / 2.0);
        arrow.lineTo(c.x() + h / 3.0, c.y());
        arrow.lineTo(c.x() - h / 3.0, c.y() + h / 2.0);
        arrow.closeSubpath();
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->fillPath(arrow, palette().color(QPalette::WindowText));
        painter->restore();
    }
}

DataGrid::DataGrid(QWidget *parent) : QTableView(parent)
{
    setVerticalHeader(new RowIndicatorHeader(this));
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setShowGrid(true);
    setWordWrap(false);
    setAlternatingRowColors(false);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setStretchLastSection(false);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        // Only when the bar is at its minimum and can scroll, so a list that fits on screen never
        // emits.
        if (value == verticalScrollBar()->minimum() && verticalScrollBar()->maximum() > value)
            emit reachedTop();
    });
}

void DataGrid::rowsInserted(const QModelIndex &parent, int start, int end)
{
    const int before = verticalScrollBar()->value();
    QTableView::rowsInserted(parent, start, end);
    // Only rows added at the top of a flat model count, and not when they make up the whole model
    // (a first fill).
    if (start != 0 || parent.isValid() || model()->rowCount() == end + 1)
        return;
    // Rows in front: the same rows stay in sight.
    updateGeometries();
    // Per-item mode counts rows, per-pixel counts default row heights. Example: 10 rows in front
    // of 22 px rows, value 40, gives 260.
    const int step = verticalScrollMode() == QAbstractItemView::ScrollPerItem ? 1 : verticalHeader()->defaultSectionSize();
    verticalScrollBar()->setValue(before + (end + 1) * step);
}

void DataGrid::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    // Checked before the move, since at row 0 these keys cannot change the row and no scrolling
    // would report it.
    if (currentIndex().isValid() && currentIndex().row() == 0
        && (key == Qt::Key_Up || key == Qt::Key_PageUp || (key == Qt::Key_Home && event->modifiers() & Qt::ControlModifier)))
        emit reachedTop();
    QTableView::keyPressEvent(event);
}

void DataGrid::setListModel(ListModel *model)
{
    m_model = model;
    setModel(model);
    const QVector<db::ColumnSpec> specs = model->columns();
    int col = 0;
    // Hidden specs have no section, so col counts visible columns only: a hidden spec then one of
    // width 80 puts 80 on section 0.
    for (const db::ColumnSpec &s : specs) {
        if (!s.visible)
            continue;
        if (s.width > 0)
            horizontalHeader()->resizeSection(col, s.width);
        ++col;
    }
    // Widths are saved before a reset and restored after it; saved widths beyond the new column
    // count are ignored.
    connect(model, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        m_widths.clear();
        for (int i = 0; i < horizontalHeader()->count(); ++i)
            m_widths << horizontalHeader()->sectionSize(i);
    });
    connect(model, &QAbstractItemModel::modelReset, this, [this] {
        for (int i = 0; i < m_widths.size() && i < horizontalHeader()->count(); ++i)
            horizontalHeader()->resizeSection(i, m_widths[i]);
    });
    connect(model, &db::DataSetModel::dataChange, this, &DataGrid::followCursor);
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex &current) {
        // Repaints the header so the arrow moves with the row.
        verticalHeader()->viewport()->update();
        // While followCursor moves the selection, m_syncing stops the change being written back to
        // the model.
        if (m_syncing || !current.isValid())
            return;
        // A move by the user sets the model's current row; a failure is reported by guard.
        ui::guard(this, [&] { m_model->setCurrentRow(current.row()); });
    });
}

void DataGrid::followCursor()
{
    if (!m_model)
        return;
    const int row = m_model->currentRow();
    const QModelIndex cur = currentIndex();
    // With no current row in the model, only the arrow is refreshed.
    if (row < 0) {
        verticalHeader()->viewport()->update();
        return;
    }
    // Already on the row: nothing to do, and no change signal is raised.
    if (cur.isValid() && cur.row() == row)
        return;
    m_syncing = true;
    // The grid keeps its current column, or takes column 0.
    const QModelIndex target = m_model->index(row, cur.isValid() ? cur.column() : 0);
    selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_syncing = false;
    // Scrolled after m_syncing is cleared.
    scrollTo(target);
}

} // namespace ui
