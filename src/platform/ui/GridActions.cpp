/*
 * Hangs one GridActions object on a QTableView as its child and watches the viewport for
 * context-menu requests. Each request builds a fresh menu from the caller's extra actions followed
 * by copy and export. Copy turns the selection into tab-separated text, leaving out withheld
 * fields. Export asks for a file through askFileName and keeps its folder in the user settings. It
 * then runs the list's query again on a connection of its own, inside a background task, and
 * sheet::writeList writes the file. Both actions run their work under guard, so an error ends as a
 * message box instead of reaching the event loop.
 */
#include "GridActions.h"

#include "BackgroundTask.h"
#include "FileDialog.h"
#include "Guard.h"
#include "MessageBox.h"
#include "UserSettings.h"
#include "platform/ini/Setting.h"

#include "platform/db/DataSetModel.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QMenu>
#include <QSettings>
#include <QStandardPaths>
#include <QTableView>

#include <algorithm>

namespace ui {

namespace {
// The folder of the last export, where the next one is proposed.
const ini::Setting<QString> LastFolder{"Planilha", "UltimaPasta"};
} // namespace

// The view is the parent, so this object dies with the view, and the fixed object name is what
// of() looks for.
GridActions::GridActions(QTableView *view, const Options &options) : QObject(view), m_view(view), m_options(options)
{
    setObjectName(QStringLiteral("GridActions"));
    m_copy = new QAction(QStringLiteral("Copiar"), this);
    m_copy->setObjectName(QStringLiteral("ActCopiar"));
    m_copy->setShortcut(QKeySequence::Copy);
    // With WidgetShortcut the copy shortcut fires only while the view itself has focus, so other
    // boxes in the window keep their own Ctrl+C.
    m_copy->setShortcutContext(Qt::WidgetShortcut);
    view->addAction(m_copy);
    m_export = new QAction(QStringLiteral("Exportar para planilha…"), this);
    m_export->setObjectName(QStringLiteral("ActExportarPlanilha"));
    connect(m_copy, &QAction::triggered, this, [this] { guard(m_view, [this] { copy(); }); });
    connect(m_export, &QAction::triggered, this, [this] { guard(m_view, [this] { exportAsk(); }); });
    // Right clicks are delivered to the viewport, not to the view, so the filter goes there.
    view->viewport()->installEventFilter(this);
}

// A second install returns the existing object. It replaces the options only when the new ones
// carry a caption, withheld fields or reopen, so a bare install() keeps what an earlier call set.
GridActions *GridActions::install(QTableView *view, const Options &options)
{
    if (GridActions *existing = of(view)) {
        if (!options.caption.isEmpty() || !options.withheldFields.isEmpty() || options.reopen)
            existing->m_options = options;
        return existing;
    }
    return new GridActions(view, options);
}

GridActions *GridActions::of(const QTableView *view)
{
    // Searches direct children only, by the object name the constructor set; a null view gives
    // nullptr.
    return view ? view->findChild<GridActions *>(QStringLiteral("GridActions"), Qt::FindDirectChildrenOnly) : nullptr;
}

// m_extra keeps QPointers, so an extra action deleted elsewhere is skipped when a menu is built.
void GridActions::addAction(QAction *action) { m_extra << action; }

QMenu *GridActions::lastMenu() const { return m_lastMenu.data(); }

// Enabled states are worked out again for each menu. Copy needs a DataSetModel with rows and a
// selection, and export needs an open query. The separator appears only when at least one extra
// action is still alive.
QMenu *GridActions::createMenu(QWidget *parent)
{
    auto *menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("GridMenu"));
    bool extra = false;
    for (const QPointer<QAction> &a : std::as_const(m_extra))
        if (a) {
            menu->addAction(a);
            extra = true;
        }
    if (extra)
        menu->addSeparator();
    const auto *model = qobject_cast<const db::DataSetModel *>(m_view->model());
    const bool hasRows = model && model->rowCount() > 0;
    m_copy->setEnabled(hasRows && m_view->selectionModel() && m_view->selectionModel()->hasSelection());
    m_export->setEnabled(model && model->query() && model->query()->isOpen());
    menu->addAction(m_copy);
    menu->addAction(m_export);
    return menu;
}

bool GridActions::eventFilter(QObject *watched, QEvent *event)
{
    // Returning true takes the event, so the view's own context-menu handling does not run as
    // well.
    if (event->type() == QEvent::ContextMenu && watched == m_view->viewport()) {
        auto *e = static_cast<QContextMenuEvent *>(event);
        // The row under the mouse becomes the current one, as a click would.
        const QModelIndex at = m_view->indexAt(e->pos());
        // A disabled view keeps its current row but still shows the menu.
        if (at.isValid() && m_view->isEnabled())
            m_view->setCurrentIndex(at);
        QMenu *menu = createMenu(m_view);
        // The menu deletes itself when closed, and m_lastMenu, a QPointer, then reads null.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        m_lastMenu = menu;
        menu->popup(e->globalPos());
        return true;
    }
    return QObject::eventFilter(watched, event);
}

// Maps visual positions to model columns. For example, if the operator dragged column 2 to the
// front, the result is [2, 0, 1]. Hidden sections are dropped.
QList<int> GridActions::visibleColumnsInOrder() const
{
    QList<int> cols;
    const QHeaderView *h = m_view->horizontalHeader();
    for (int v = 0; v < h->count(); ++v) {
        const int logical = h->logicalIndex(v);
        if (!h->isSectionHidden(logical))
            cols << logical;
    }
    return cols;
}

// Once any field is withheld, a column with no source field or no field name also counts as
// withheld. Names are compared without case.
bool GridActions::withheld(int modelColumn) const
{
    if (m_options.withheldFields.isEmpty())
        return false;
    const auto *model = qobject_cast<const db::DataSetModel *>(m_view->model());
    if (!model || !model->query())
        return false;
    const int field = model->sourceColumn(modelColumn);
    const QString name = field >= 0 ? model->query()->fieldName(field) : QString();
    return name.isEmpty() || m_options.withheldFields.contains(name, Qt::CaseInsensitive);
}

QString GridActions::selectionText() const
{
    const auto *model = qobject_cast<const db::DataSetModel *>(m_view->model());
    if (!m_view->selectionModel() || !model)
        return QString();
    // Rows come from every selected index, then are sorted and deduplicated, so a row with three
    // selected cells gives one line, in row order.
    QList<int> rows;
    for (const QModelIndex &i : m_view->selectionModel()->selectedIndexes())
        rows << i.row();
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    QList<int> cols;
    for (int c : visibleColumnsInOrder())
        if (!withheld(c))
            cols << c;
    QStringList lines;
    for (int r : rows) {
        QStringList fields;
        for (int c : cols) {
            const QModelIndex i = model->index(r, c);
            // Only the row's selected cells are added, so a selection that is not rectangular
            // gives lines with different numbers of fields.
            if (!m_view->selectionModel()->isSelected(i))
                continue;
            // The grid shows a placeholder for a blob; the copy carries its text.
            const int field = model->sourceColumn(c);
            const db::FieldType type = field >= 0 ? model->query()->fieldType(field) : db::FieldType::Unknown;
            QString text = type == db::FieldType::TextBlob     ? i.data(Qt::EditRole).toString()
                           : type == db::FieldType::BinaryBlob ? sheet::blobText(i.data(Qt::EditRole).toByteArray())
                                                               : i.data(Qt::DisplayRole).toString();
            // "\r\n" is replaced first so that it becomes one space, not two: "a\r\nb" gives "a
            // b".
            text.replace(QLatin1String("\r\n"), QLatin1String(" "));
            for (const char ch : {'\r', '\n', '\t'})
                text.replace(QLatin1Char(ch), QLatin1Char(' '));
            fields << text;
        }
        // A row whose selected cells all lie in hidden or withheld columns still adds an empty
        // line.
        lines << fields.join(QLatin1Char('\t'));
    }
    return lines.join(QLatin1Char('\n'));
}

void GridActions::copy()
{
    const QString text = selectionText();
    // Empty text leaves the clipboard unchanged.
    if (!text.isEmpty())
        QApplication::clipboard()->setText(text);
}

QVector<sheet::Column> GridActions::exportColumns() const
{
    const auto *model = qobject_cast<const db::DataSetModel *>(m_view->model());
    if (!model)
        return {};
    QVector<db::ColumnSpec> shown; // model column -> its ColumnSpec
    for (const db::ColumnSpec &s : model->columns())
        if (s.visible)
            shown << s;
    QVector<sheet::Column> out;
    for (int c : visibleColumnsInOrder()) {
        const int field = model->sourceColumn(c);
        // Columns with no source field are left out of the export, though copy includes them.
        if (field < 0 || withheld(c))
            continue;
        sheet::Column col;
        col.field = field;
        col.name = model->query()->fieldName(field);
        col.title = model->headerData(c, Qt::Horizontal).toString();
        // A model column past the end of shown keeps the Column's default display format.
        if (c < shown.size())
            col.displayFormat = shown[c].displayFormat;
        col.widthPixels = m_view->columnWidth(c);
        out << col;
    }
    return out;
}

QString GridActions::suggestedFileName() const
{
    // The date is taken when this is called, not when the grid was opened.
    return sheet::suggestedFileName(m_options.caption, QDate::currentDate(), sheet::Format::Xlsx);
}

QString GridActions::xlsxFilter() { return QStringLiteral("Pasta de trabalho do Excel (*.xlsx)"); }
QString GridActions::csvFilter() { return QStringLiteral("CSV separado por ponto e vírgula (*.csv)"); }

void GridActions::exportAsk()
{
    const auto *model = qobject_cast<const db::DataSetModel *>(m_view->model());
    // This returns without a word when nothing is open; the menu has export disabled in that case.
    if (!model || !model->query() || !model->query()->isOpen())
        return;
    auto settings = userSettings();
    QString folder = LastFolder.read(*settings);
    // The Documents folder is used when no folder was kept or the kept one no longer exists.
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString suggested = QDir(folder).filePath(suggestedFileName());
    QString filter = xlsxFilter();
    // No suffix is given to the question, so the extension is settled below from the typed name
    // and the chosen filter.
    FileQuestion question{QStringLiteral("Exportar para planilha"), {xlsxFilter(), csvFilter()}, suggested};
    question.selectedFilter = &filter;
    QString path = askFileName(m_view->window(), question);
    if (path.isEmpty())
        return;
    // The extension the operator typed decides; without one, the filter.
    sheet::Format format = filter == csvFilter() ? sheet::Format::Csv : sheet::Format::Xlsx;
    if (const auto typed = sheet::formatOf(path))
        format = *typed;
    else
        path += QLatin1Char('.') + sheet::extension(format);
    // The folder is kept before the export runs, so it is remembered even if the export fails or
    // is cancelled.
    LastFolder.write(*settings, QFileInfo(path).absolutePath());
    exportTo(path, format);
}

bool GridActions::exportTo(const QString &path)
{
    // A path whose extension names no known format is written as .xlsx, and its name is left
    // unchanged.
    return exportTo(path, sheet::formatOf(path).value_or(sheet::Format::Xlsx));
}

bool GridActions::exportTo(const QString &path, sheet::Format format)
{
    auto *model = qobject_cast<db::DataSetModel *>(m_view->model());
    if (!model || !model->query() || !model->query()->isOpen() || !model->query()->database())
        return false;
    const db::Query &grid = *model->query();
    sheet::QueryPreparer prepare;
    // reopen is called here on the GUI thread; what it returns runs later on the export's thread.
    if (m_options.reopen) {
        prepare = m_options.reopen();
    } else {
        // The SQL and parameters are copied now, so later changes to the grid's query do not reach
        // the export.
        const QString sql = grid.sql();
        QVariantMap params;
        for (const QString &name : grid.paramNames())
            params.insert(name, grid.param(name));
        prepare = [sql, params](db::Query &q) {
            q.setSql(sql);
            for (auto it = params.cbegin(); it != params.cend(); ++it)
                q.setParam(it.key(), it.value());
        };
    }
    // The job attaches its own database from this connection, so the grid's query is not used
    // while the export reads.
    const db::Connection connection = db::connectionOf(*grid.database());
    const sheet::Layout layout{m_options.caption, exportColumns(), format};

    struct Outcome {
        sheet::Result result = sheet::Result::Failed;
        int rows = 0;
        QString error;
    };
    const QString text = QStringLiteral("Exportando a lista…");
    Outcome out;
    try {
        // The lambda takes copies of connection, prepare, layout, path and text. The feedback
        // callbacks refer to o and job, which live for as long as writeList runs.
        out = runInBackground(m_view, text, [=](db::JobControl &job) {
            Outcome o;
            db::Database &own = job.attach(connection);
            sheet::Feedback feedback;
            feedback.progress = [&](int rows, bool) {
                o.rows = rows;
                job.setText(text + QStringLiteral(" %1 linhas").arg(rows));
                job.setProgress(rows, 0);
            };
            feedback.cancelled = [&job] { return job.isCancelled(); };
            // Past this point "Cancelar" comes too late: the file takes its name.
            feedback.committing = [&job] { job.pointOfNoReturn(); };
            o.result = sheet::writeList(own, prepare, layout, path, feedback, &o.error);
            return o;
        });
    } catch (const db::Cancelled &) {
        return false;
    }
    if (out.result == sheet::Result::Failed) {
        MessageBox::error(m_view, QStringLiteral("Não foi possível gravar a planilha %1.\r%2").arg(QDir::toNativeSeparators(path), out.error));
        return false;
    }
    // A result other than Failed or Written gives false without a message.
    if (out.result != sheet::Result::Written)
        return false;
    // The row count is the one the last progress call reported, and 0 if progress was never
    // called.
    MessageBox::information(m_view, QStringLiteral("Planilha gravada com %1 linhas:\r%2").arg(out.rows).arg(QDir::toNativeSeparators(path)),
                            QStringLiteral("Exportar para planilha"));
    return true;
}

} // namespace ui
