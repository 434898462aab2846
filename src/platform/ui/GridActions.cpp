#include "GridActions.h"

#include "Guard.h"
#include "MessageBox.h"
#include "UserSettings.h"

#include "platform/db/CsvExport.h"
#include "platform/db/DataSetModel.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QMenu>
#include <QProgressDialog>
#include <QSettings>
#include <QStandardPaths>
#include <QTableView>

#include <algorithm>

namespace ui {

namespace {
std::function<QString(QWidget *, const QString &)> &fileNameProvider()
{
    static std::function<QString(QWidget *, const QString &)> p;
    return p;
}
std::function<void(QProgressDialog *)> &progressHook()
{
    static std::function<void(QProgressDialog *)> h;
    return h;
}
const char *const LastFolderKey = "Planilha/UltimaPasta";
} // namespace

GridActions::GridActions(QTableView *view) : QObject(view), m_view(view)
{
    setObjectName(QStringLiteral("GridActions"));
    m_copy = new QAction(QStringLiteral("Copiar"), this);
    m_copy->setObjectName(QStringLiteral("ActCopiar"));
    m_copy->setShortcut(QKeySequence::Copy);
    m_copy->setShortcutContext(Qt::WidgetShortcut);
    view->addAction(m_copy);
    m_export = new QAction(QStringLiteral("Exportar para planilha…"), this);
    m_export->setObjectName(QStringLiteral("ActExportarPlanilha"));
    connect(m_copy, &QAction::triggered, this, [this] { guard(m_view, [this] { copy(); }); });
    connect(m_export, &QAction::triggered, this, [this] { guard(m_view, [this] { exportAsk(); }); });
    view->viewport()->installEventFilter(this);
}

GridActions *GridActions::install(QTableView *view)
{
    if (GridActions *existing = of(view))
        return existing;
    return new GridActions(view);
}

GridActions *GridActions::of(const QTableView *view)
{
    return view ? view->findChild<GridActions *>(QStringLiteral("GridActions"), Qt::FindDirectChildrenOnly) : nullptr;
}

void GridActions::addAction(QAction *action) { m_extra << action; }

QMenu *GridActions::lastMenu() const { return m_lastMenu.data(); }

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
    if (event->type() == QEvent::ContextMenu && watched == m_view->viewport()) {
        auto *e = static_cast<QContextMenuEvent *>(event);
        // The row under the mouse becomes the current one, as a click would.
        const QModelIndex at = m_view->indexAt(e->pos());
        if (at.isValid() && m_view->isEnabled())
            m_view->setCurrentIndex(at);
        QMenu *menu = createMenu(m_view);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        m_lastMenu = menu;
        menu->popup(e->globalPos());
        return true;
    }
    return QObject::eventFilter(watched, event);
}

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

QString GridActions::selectionText() const
{
    if (!m_view->selectionModel() || !m_view->model())
        return QString();
    QModelIndexList cells = m_view->selectionModel()->selectedIndexes();
    QList<int> rows;
    for (const QModelIndex &i : cells)
        if (!rows.contains(i.row()))
            rows << i.row();
    std::sort(rows.begin(), rows.end());
    const QList<int> cols = visibleColumnsInOrder();
    QStringList lines;
    for (int r : rows) {
        QStringList fields;
        for (int c : cols) {
            const QModelIndex i = m_view->model()->index(r, c);
            if (m_view->selectionModel()->isSelected(i))
                fields << i.data(Qt::DisplayRole).toString().replace(QLatin1Char('\t'), QLatin1Char(' '));
        }
        lines << fields.join(QLatin1Char('\t'));
    }
    return lines.join(QLatin1Char('\n'));
}

void GridActions::copy()
{
    const QString text = selectionText();
    if (!text.isEmpty())
        QApplication::clipboard()->setText(text);
}

void GridActions::exportAsk()
{
    const auto *model = qobject_cast<const db::DataSetModel *>(m_view->model());
    if (!model || !model->query() || !model->query()->isOpen())
        return;
    auto settings = userSettings();
    QString folder = settings->value(QLatin1String(LastFolderKey)).toString();
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QString base = m_view->property("nomePlanilha").toString();
    if (base.isEmpty())
        base = m_view->objectName().isEmpty() ? QStringLiteral("lista") : m_view->objectName();
    const QString suggested = QDir(folder).filePath(base + QStringLiteral(".csv"));
    QString path;
    if (fileNameProvider())
        path = fileNameProvider()(m_view, suggested);
    else
        path = QFileDialog::getSaveFileName(m_view->window(), QStringLiteral("Exportar para planilha"), suggested,
                                            QStringLiteral("Planilha CSV (*.csv)"));
    if (path.isEmpty())
        return;
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".csv");
    settings->setValue(QLatin1String(LastFolderKey), QFileInfo(path).absolutePath());
    exportTo(path);
}

bool GridActions::exportTo(const QString &path)
{
    auto *model = qobject_cast<db::DataSetModel *>(m_view->model());
    if (!model || !model->query() || !model->query()->isOpen())
        return false;
    db::Query &query = *model->query();

    QProgressDialog progress(QStringLiteral("Exportando a lista…"), QStringLiteral("Cancelar"), 0, 0, m_view->window());
    progress.setObjectName(QStringLiteral("ProgressoExportacao"));
    progress.setWindowTitle(MessageBox::defaultTitle());
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(400); // short lists finish before it shows
    progress.setAutoReset(false);
    progress.setAutoClose(false);

    QElapsedTimer clock;
    clock.start();
    QString error;
    int rows = 0;
    const db::csv::Result r = db::csv::write(
        query, db::csv::columnsOf(*model, visibleColumnsInOrder()), path,
        [&](int written, bool finished) {
            rows = written;
            progress.setLabelText(QStringLiteral("Exportando a lista… %1 linhas").arg(written));
            if (!finished && !progress.isVisible() && clock.elapsed() >= 400)
                progress.show();
            if (progressHook())
                progressHook()(&progress);
            // Until the modal progress shows, no click may reach the list.
            QApplication::processEvents(progress.isVisible() ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
            return finished || !progress.wasCanceled();
        },
        &error);
    progress.close();
    if (r == db::csv::Result::Failed) {
        MessageBox::error(m_view, QStringLiteral("Não foi possível gravar a planilha %1.\r%2").arg(QDir::toNativeSeparators(path), error));
        return false;
    }
    if (r != db::csv::Result::Written)
        return false;
    MessageBox::information(m_view, QStringLiteral("Planilha gravada com %1 linhas:\r%2").arg(rows).arg(QDir::toNativeSeparators(path)),
                            QStringLiteral("Exportar para planilha"));
    return true;
}

void GridActions::setFileNameProvider(std::function<QString(QWidget *, const QString &)> provider)
{
    fileNameProvider() = std::move(provider);
}

void GridActions::setProgressHook(std::function<void(QProgressDialog *)> hook) { progressHook() = std::move(hook); }

} // namespace ui
