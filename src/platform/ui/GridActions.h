#pragma once

#include "platform/sheet/SheetExport.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>

class QAction;
class QMenu;
class QTableView;

namespace ui {

// The context menu every list grid shares: "Copiar" (the selected cells,
// tab-separated) and "Exportar para planilha…" (every row of the list as an
// .xlsx workbook or a CSV file, see sheet::writeList). Attaches to any QTableView
// whose model is a db::DataSetModel; a grid may put actions of its own above
// these two.
class GridActions : public QObject {
    Q_OBJECT
public:
    struct Options {
        QString caption;            // the list's name: the worksheet's and the suggested file's
        QStringList withheldFields; // fields that never leave the program (passwords): not exported, not copied
        // The export reads the whole list again on an attachment of its own.
        // reopen gives, as the list stands now, what prepares that query: the
        // statement, its parameters and the calculated fields with their own
        // lookups (plain values: it runs on the export's thread). None: the
        // grid's statement and parameters, enough for a list without
        // calculated fields.
        std::function<sheet::QueryPreparer()> reopen;
    };

    static GridActions *install(QTableView *view, const Options &options = {});
    static GridActions *of(const QTableView *view); // nullptr when not installed

    const Options &options() const { return m_options; }

    // Actions shown above "Copiar", in the order added.
    void addAction(QAction *action);

    QAction *copyAction() const { return m_copy; }
    QAction *exportAction() const { return m_export; }
    // The menu as the grid shows it (the caller owns it).
    QMenu *createMenu(QWidget *parent);
    QMenu *lastMenu() const; // the one open now, if any

    // Selected cells as shown (a memo with its text), columns in the grid's
    // order, tab-separated, one line per row: tabs and line breaks inside a
    // cell become spaces. Withheld fields are left out.
    QString selectionText() const;
    void copy();
    // Asks for the file and its format (.xlsx first, .csv), then exports.
    void exportAsk();
    // Exports to path in the background (the wait dialog with its progress
    // and "Cancelar"); true when the file was written (then a message says
    // where, and how many rows). Errors are shown in a message box; a
    // cancelled export shows nothing and leaves no file. The format follows
    // the extension (.xlsx when it names neither).
    bool exportTo(const QString &path);
    bool exportTo(const QString &path, sheet::Format format);
    // The grid's visible columns in its order, with captions, formats and
    // widths as shown, without the withheld fields.
    QVector<sheet::Column> exportColumns() const;
    // "<caption> <yyyy-MM-dd>.xlsx" for today.
    QString suggestedFileName() const;

    // The save dialog's filters, in its order.
    static QString xlsxFilter();
    static QString csvFilter();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    GridActions(QTableView *view, const Options &options);
    QList<int> visibleColumnsInOrder() const;
    bool withheld(int modelColumn) const;

    QTableView *m_view;
    Options m_options;
    QList<QPointer<QAction>> m_extra;
    QAction *m_copy;
    QAction *m_export;
    QPointer<QMenu> m_lastMenu;
};

} // namespace ui
