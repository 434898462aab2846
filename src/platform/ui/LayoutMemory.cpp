/*
 * Saves and restores a window's arrangement under the settings group "Layout/<window objectName>",
 * or "Layout/Janela" when the window has no name. Geometry is stored as one key. Each named
 * splitter and grid is stored under a key built from the object names on its way up to the window.
 * restore finds a state only when the widgets carry the same names and nesting they had at save.
 */
#include "LayoutMemory.h"

#include <QHeaderView>
#include <QSettings>
#include <QSplitter>
#include <QTableView>

namespace ui::layout {

namespace {
// The keys, under "Layout/<window>": binary states named after the widgets,
// so they stay out of the typed declarations.
const QString GeometryKey = QStringLiteral("Geometria");
// The dotted path includes the widget's own name, skips unnamed ancestors and stops below the
// window. A grid "Itens" inside an unnamed frame inside page "Pag" gives "Pag.Itens", so its key
// is "Grade/Pag.Itens".
QString splitterKey(const QString &path) { return QStringLiteral("Divisoria/") + path; }
QString gridKey(const QString &path) { return QStringLiteral("Grade/") + path; }

QString pathOf(const QWidget *w, const QWidget *window)
{
    QStringList parts;
    for (const QWidget *p = w; p && p != window; p = p->parentWidget())
        if (!p->objectName().isEmpty())
            parts.prepend(p->objectName());
    return parts.join(QLatin1Char('.'));
}

QString group(const QWidget *window)
{
    return QStringLiteral("Layout/") + (window->objectName().isEmpty() ? QStringLiteral("Janela") : window->objectName());
}
} // namespace

void save(QWidget *window, QSettings &s)
{
    s.beginGroup(group(window));
    s.setValue(GeometryKey, window->saveGeometry());
    // Unnamed splitters and grids are skipped, because their path would lack their own name.
    for (QSplitter *sp : window->findChildren<QSplitter *>())
        if (!sp->objectName().isEmpty())
            s.setValue(splitterKey(pathOf(sp, window)), sp->saveState());
    for (QTableView *v : window->findChildren<QTableView *>())
        if (!v->objectName().isEmpty())
            s.setValue(gridKey(pathOf(v, window)), v->horizontalHeader()->saveState());
    s.endGroup();
}

void restore(QWidget *window, QSettings &s, bool geometry)
{
    s.beginGroup(group(window));
    // With geometry false the window keeps its size and position, while splitters and grids are
    // still restored.
    if (geometry && s.contains(GeometryKey))
        window->restoreGeometry(s.value(GeometryKey).toByteArray());
    for (QSplitter *sp : window->findChildren<QSplitter *>()) {
        const QString key = splitterKey(pathOf(sp, window));
        if (!sp->objectName().isEmpty() && s.contains(key))
            sp->restoreState(s.value(key).toByteArray());
    }
    for (QTableView *v : window->findChildren<QTableView *>()) {
        const QString key = gridKey(pathOf(v, window));
        if (v->objectName().isEmpty() || !v->model() || !s.contains(key))
            continue;
        QHeaderView *h = v->horizontalHeader();
        // The current state is kept so that it can be put back. If Qt rejects the saved state, or
        // it gives another column count, the grid stays as it was: a state saved with 5 columns on
        // a model that now has 6 is undone. Grids without a model are not touched.
        const QByteArray before = h->saveState();
        if (!h->restoreState(s.value(key).toByteArray()) || h->count() != v->model()->columnCount())
            h->restoreState(before);
    }
    s.endGroup();
}

} // namespace ui::layout
