/*
 * Runs work through db::Job on another thread while a local event loop keeps painting and timers
 * going. InputHold filters the operator's input to every widget outside the wait dialog, and a
 * single-shot timer creates that dialog only after the delay. The dialog polls the job's
 * JobControl every 100 ms for its text, progress and cancellability. The loop ends either from the
 * job's completion callback or from the dialog's onCancelled. Afterwards an unfinished job is
 * cancelled and db::Cancelled is thrown; otherwise the job's exception, if any, is rethrown.
 */
#include "BackgroundTask.h"

#include "MessageBox.h"

#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace ui {

namespace {

// Holds off the operator's input to every window but the wait dialog.
class InputHold : public QObject {
public:
    // The filter covers the whole application for the object's lifetime. m_dialog points at
    // waitFor's pointer, so it sees the dialog once created; until then every widget's input is
    // held.
    explicit InputHold(QWidget **dialog) : m_dialog(dialog) { qApp->installEventFilter(this); }
    ~InputHold() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Only these input kinds are considered; painting, timers and other events always pass.
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::Shortcut:
        case QEvent::ShortcutOverride:
        case QEvent::Close:
            break;
        default:
            return false;
        }
        // A close sent by code passes; only a close from the window system is held.
        if (event->type() == QEvent::Close && !event->spontaneous())
            return false;
        // Shortcuts are held for every object, the dialog's included, because this test comes
        // before the dialog check.
        if (event->type() == QEvent::Shortcut) { // QShortcut and QAction objects
            event->ignore();
            return true;
        }
        // Only widgets: the window-system objects carry the dialog's events too.
        auto *w = qobject_cast<QWidget *>(watched);
        // Non-widget objects pass, as do the dialog and its children; any other widget's event is
        // ignored and eaten.
        if (!w || (*m_dialog && (*m_dialog == w || (*m_dialog)->isAncestorOf(w))))
            return false;
        event->ignore();
        return true;
    }

private:
    QWidget **m_dialog;
};

class WaitDialog : public QDialog {
public:
    // Attached to the parent's top-level window, or to none when no parent is given.
    WaitDialog(QWidget *parent, db::JobControl &control, const QString &text, bool cancellable)
        : QDialog(parent ? parent->window() : nullptr), m_control(control), m_text(text)
    {
        setObjectName(QStringLiteral("FrmAguarde"));
        setWindowTitle(MessageBox::defaultTitle());
        setWindowModality(Qt::ApplicationModal);
        setWindowFlag(Qt::WindowContextHelpButtonHint, false);
        auto *layout = new QVBoxLayout(this);
        m_label = new QLabel(text, this);
        m_label->setObjectName(QStringLiteral("LblAguarde"));
        m_label->setWordWrap(true);
        m_label->setMinimumWidth(360);
        m_bar = new QProgressBar(this);
        m_bar->setObjectName(QStringLiteral("BarraAguarde"));
        // A busy indicator until the job reports a total.
        m_bar->setRange(0, 0);
        m_bar->setTextVisible(false);
        m_cancel = new QPushButton(QStringLiteral("Cancelar"), this);
        m_cancel->setObjectName(QStringLiteral("BtnCancelarAguarde"));
        m_cancel->setEnabled(cancellable);
        // When not cancellable the button is hidden and disabled, so reject() does nothing.
        m_cancel->setVisible(cancellable);
        layout->addWidget(m_label);
        layout->addWidget(m_bar);
        layout->addWidget(m_cancel, 0, Qt::AlignRight);
        connect(m_cancel, &QPushButton::clicked, this, [this] { cancelClicked(); });
        auto *timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, [this] { refresh(); });
        // The first refresh runs at once, so the dialog opens with the job's current text.
        timer->start(100);
        refresh();
    }

    bool cancelledByOperator() const { return m_cancelled; }
    std::function<void()> onCancelled;

protected:
    // Overridden so that Esc or closing the window cancels only when allowed and otherwise leaves
    // the dialog open.
    void reject() override
    {
        // Esc and the window's close button mean "Cancelar", where allowed.
        if (m_cancel->isEnabled())
            cancelClicked();
    }
    void keyPressEvent(QKeyEvent *e) override
    {
        if (e->key() == Qt::Key_Escape) {
            reject();
            return;
        }
        QDialog::keyPressEvent(e);
    }

private:
    void cancelClicked()
    {
        // A second click after a cancellation does nothing.
        if (m_cancelled)
            return;
        // When JobControl refuses, the button is disabled and the wait goes on without calling
        // onCancelled.
        if (!m_control.cancel()) {
            m_cancel->setEnabled(false);
            return;
        }
        m_cancelled = true;
        m_cancel->setEnabled(false);
        // In waitFor this quits the event loop.
        if (onCancelled)
            onCancelled();
    }
    void refresh()
    {
        const QString t = m_control.text();
        // An empty job text falls back to the text given at construction.
        m_label->setText(t.isEmpty() ? m_text : t);
        const qint64 total = m_control.total();
        if (total > 0) {
            // QProgressBar counts in int: scale big totals down.
            const int scale = total > 1000000 ? int(total / 1000000) + 1 : 1;
            m_bar->setRange(0, int(total / scale));
            // done is clamped to total so the bar never passes its maximum.
            m_bar->setValue(int(qMin(m_control.done(), total) / scale));
            m_bar->setTextVisible(true);
        }
        // The button stays enabled until the job reports it can no longer be cancelled.
        if (!m_cancelled && m_cancel->isVisible() && !m_control.cancellable())
            m_cancel->setEnabled(false);
    }

    db::JobControl &m_control;
    QString m_text;
    QLabel *m_label;
    QProgressBar *m_bar;
    QPushButton *m_cancel;
    bool m_cancelled = false;
};

} // namespace

void waitFor(QWidget *parent, const QString &text, std::function<void(db::JobControl &)> work, BackgroundOptions options)
{
    QEventLoop loop;
    QObject relay; // the job's answer reaches us only while we wait
    bool finished = false;
    std::exception_ptr error;
    // The callback captures these locals by reference; it records the outcome and quits the loop.
    std::shared_ptr<db::JobControl> control = db::Job::start(std::move(work), &relay, [&](std::exception_ptr e) {
        finished = true;
        error = e;
        loop.quit();
    });

    QWidget *dialog = nullptr;
    std::unique_ptr<WaitDialog> owned;
    bool cancelled = false;
    // Made before the dialog exists; it reads `dialog` through its address, so it follows the
    // assignment in the timer.
    InputHold hold(&dialog);
#ifndef QT_NO_CURSOR
    QApplication::setOverrideCursor(Qt::BusyCursor);
#endif
    QTimer delay;
    delay.setSingleShot(true);
    QObject::connect(&delay, &QTimer::timeout, &loop, [&] {
        owned = std::make_unique<WaitDialog>(parent, *control, text, options.cancellable);
        owned->onCancelled = [&] {
            cancelled = true;
            loop.quit();
        };
        dialog = owned.get();
        owned->show();
        owned->raise();
    });
    // Negative delays become 0.
    delay.start(qMax(0, options.dialogDelayMs));
    // A quit() issued before exec() has no effect, so the loop is entered only when the job has
    // not reported yet.
    if (!finished)
        loop.exec();
    delay.stop();
#ifndef QT_NO_CURSOR
    QApplication::restoreOverrideCursor();
#endif
    // Cleared before the dialog is destroyed, so the still-installed filter never compares against
    // a deleted widget.
    dialog = nullptr;
    owned.reset();

    // Not finished means the loop ended by cancellation or by some other exit of the event loop.
    if (!finished) {
        // Cancelled, or the program is ending: nobody waits for the job any
        // more. A write past its point of no return runs to its end alone.
        control->cancel();
        throw db::Cancelled();
    }
    (void)cancelled;
    if (error) {
        // The lost connection is marked on its origin before the exception travels on.
        const db::Connection lost = control->lostConnection();
        if (lost.origin)
            lost.origin->markConnectionLost();
        std::rethrow_exception(error);
    }
}

} // namespace ui
