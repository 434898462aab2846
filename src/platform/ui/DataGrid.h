#pragma once

#include "platform/db/DataSetModel.h"

#include <QHeaderView>
#include <QPointer>
#include <QTableView>

namespace ui {

// The model of a read-only list. Rows the grid asks for are read under the
// error guard: a failure shows its message once and stops further reading
// until the list is opened again (no exception reaches the event loop, and a
// failing lookup does not bring its message back at every scroll). Nothing is
// read while the list's database has lost its connection.
class ListModel : public db::DataSetModel {
    Q_OBJECT
public:
    ListModel(db::Query *query, QWidget *owner);
    bool canFetchMore(const QModelIndex &parent = {}) const override;
    void fetchMore(const QModelIndex &parent = {}) override;

private:
    QPointer<QWidget> m_owner;
    bool m_failed = false;
};

// The vertical header of a data grid: no numbers, an arrow at the current row.
class RowIndicatorHeader : public QHeaderView {
    Q_OBJECT
public:
    explicit RowIndicatorHeader(QTableView *view);

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;
    QSize sectionSizeFromContents(int logicalIndex) const override;

private:
    QTableView *m_view;
};

// The one grid of the program's lists: read-only, over a ListModel, its
// current row following the query's cursor both ways (a click moves the
// cursor; a move of the cursor, seen through the model's dataChange, moves
// the grid). Titles, row indicator, column and row lines, columns resizable
// by the user (their widths survive a reopening of the list).
class DataGrid : public QTableView {
    Q_OBJECT
public:
    explicit DataGrid(QWidget *parent = nullptr);
    void setListModel(ListModel *model);
    ListModel *listModel() const { return m_model; }
    // Puts the grid's current row on the model's current row.
    void followCursor();

signals:
    // The operator scrolled to the first row, or moved up from it: a list
    // read part way down may bring the rows above (they arrive in front and
    // the grid keeps showing the same rows).
    void reachedTop();

protected:
    void rowsInserted(const QModelIndex &parent, int start, int end) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    ListModel *m_model = nullptr;
    QList<int> m_widths;
    bool m_syncing = false;
};

} // namespace ui
