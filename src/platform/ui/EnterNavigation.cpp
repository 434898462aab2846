/*
 * One application-wide EnterFilter, created on first use and parented to qApp, holds the windows
 * registered by installEnterNavigation and drops each when destroyed. For Return or Enter aimed at
 * a registered active window it accepts the ShortcutOverride, then on the KeyPress sends the
 * window a Tab and, if focus did not move, moves it to the next usable control itself.
 */
#include "EnterNavigation.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QSet>
#include <QWidget>

namespace ui {

namespace {
class EnterFilter : public QObject {
public:
    QSet<QWidget *> windows;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
            return false;
        auto *w = qobject_cast<QWidget *>(watched);
        if (!w || !windows.contains(w->window()))
            return false;
        // A registered window that is not the active one is left alone, unless no window is
        // active.
        if (w->window() != QApplication::activeWindow() && QApplication::activeWindow())
            return false;
        if (event->type() == QEvent::ShortcutOverride) {
            // Accepting the override delivers the key as a KeyPress, which the filter then takes;
            // returning false lets that delivery go on.
            event->accept(); // keep default buttons from taking it
            return false;
        }
        QWidget *win = w->window();
        QWidget *focus = QApplication::focusWidget();
        if (!focus || focus->window() != win)
            return false;
        // focusNextChild is protected; ask Qt the way Tab would.
        QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
        // Tab is sent to the window, so Qt's own tab handling moves the focus.
        QApplication::sendEvent(win, &tab);
        QWidget *next = focus->nextInFocusChain();
        // Walks the focus chain to the next visible, enabled, tab-focusable widget of the same
        // window, stopping if it comes back to the start.
        while (next && next != focus && (!(next->focusPolicy() & Qt::TabFocus) || !next->isVisible() || !next->isEnabled()
                                         || next->window() != win))
            next = next->nextInFocusChain();
        // Used only when Tab left the focus where it was.
        if (QApplication::focusWidget() == focus && next && next != focus)
            next->setFocus(Qt::TabFocusReason);
        // The key is swallowed even when no other control can take focus.
        return true;
    }
};

EnterFilter *filter()
{
    // A QPointer, so a destroyed filter is created again on the next use.
    static QPointer<EnterFilter> f;
    if (!f) {
        f = new EnterFilter;
        f->setParent(qApp);
        qApp->installEventFilter(f);
    }
    return f;
}
} // namespace

void installEnterNavigation(QWidget *window)
{
    EnterFilter *f = filter();
    f->windows.insert(window);
    // The filter is the context, so the removal is not run after the filter is gone.
    QObject::connect(window, &QObject::destroyed, f, [f, window] { f->windows.remove(window); });
}

} // namespace ui
