#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <functional>

class QAction;
class QMenu;
class QProgressDialog;
class QTableView;

namespace ui {

// The context menu every list grid shares: "Copiar" (the selected cells,
// tab-separated) and "Exportar para planilha…" (every row of the list as a
// CSV file, see db::csv). Attaches to any QTableView whose model is a
// db::DataSetModel; a grid may put actions of its own above these two.
class GridActions : public QObject {
    Q_OBJECT
public:
    static GridActions *install(QTableView *view);
    static GridActions *of(const QTableView *view); // nullptr when not installed

    // Actions shown above "Copiar", in the order added.
    void addAction(QAction *action);

    QAction *copyAction() const { return m_copy; }
    QAction *exportAction() const { return m_export; }
    // The menu as the grid shows it (the caller owns it).
    QMenu *createMenu(QWidget *parent);
    QMenu *lastMenu() const; // the one open now, if any

    // Selected cells as shown, columns in the grid's order, tab-separated.
    QString selectionText() const;
    void copy();
    // Asks for the file, then exports.
    void exportAsk();
    // Exports to path with a progress dialog; true when the file was written
    // (then a message says where, and how many rows). Errors are shown in a
    // message box; a cancelled export shows nothing. The file name offered
    // is the view's property "nomePlanilha", else its objectName.
    bool exportTo(const QString &path);

    // Tests: the file name the save dialog would return ("" = cancelled),
    // and a hook called at each progress step with the progress dialog.
    static void setFileNameProvider(std::function<QString(QWidget *, const QString &suggested)> provider);
    static void setProgressHook(std::function<void(QProgressDialog *)> hook);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit GridActions(QTableView *view);
    QList<int> visibleColumnsInOrder() const;

    QTableView *m_view;
    QList<QPointer<QAction>> m_extra;
    QAction *m_copy;
    QAction *m_export;
    QPointer<QMenu> m_lastMenu;
};

} // namespace ui
