#pragma once

// Drives the wait dialog of background work ("FrmAguarde") from a test: the
// work runs in a nested event loop, so the test acts from a timer.

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QPushButton>
#include <QSet>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>

#include "platform/db/Database.h"
#include "platform/db/Job.h"
#include "platform/db/Query.h"

namespace testui {

inline QDialog *waitDialog()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("FrmAguarde") && w->isVisible())
            return qobject_cast<QDialog *>(w);
    return nullptr;
}

// Calls act once with the wait dialog as soon as one shows.
inline void whenWaitDialogShows(std::function<void(QDialog *)> act)
{
    auto *timer = new QTimer(qApp);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, act] {
        if (QDialog *d = waitDialog()) {
            timer->stop();
            timer->deleteLater();
            act(d);
        }
    });
    timer->start();
}

// Clicks "Cancelar" on the next wait dialog.
inline void cancelWhenWaitDialogShows()
{
    whenWaitDialogShows([](QDialog *d) { d->findChild<QPushButton *>(QStringLiteral("BtnCancelarAguarde"))->click(); });
}

// A statement that keeps the server busy for a long while, whatever the data:
// for background work a test cancels.
inline const QString LongStatement = QStringLiteral(
    "SELECT COUNT(*) FROM RDB$RELATION_FIELDS A CROSS JOIN RDB$RELATION_FIELDS B CROSS JOIN RDB$RELATION_FIELDS C "
    "CROSS JOIN RDB$RELATION_FIELDS D");

// Makes every attachment a job opens run LongStatement first, so that the job
// is inside a server statement when a test cancels it; *inStatement, when
// given, turns true as the statement starts. With nth > 0 only the nth
// attachment opened from now on does (an action whose first jobs must run).
// Undo with db::JobControl::setAttachHook({}).
inline void holdJobsInLongStatement(std::shared_ptr<std::atomic<bool>> inStatement = {}, int nth = 0)
{
    auto attached = std::make_shared<std::atomic<int>>(0);
    db::JobControl::setAttachHook([inStatement, nth, attached](db::Database &attachment) {
        if (nth > 0 && ++*attached != nth)
            return;
        db::Query q(&attachment);
        q.setSql(LongStatement);
        if (inStatement)
            inStatement->store(true);
        q.open();
    });
}

// Statements running now in the database from attachments other than the
// observer's own (MON$STATEMENTS, state 1 = running).
inline int runningStatementsOfOthers(db::Database &observer)
{
    db::Transaction tr(&observer, db::TransactionOptions{true, true, true, true});
    db::Query q(&observer, &tr);
    q.setSql(QStringLiteral("SELECT COUNT(*) FROM MON$STATEMENTS WHERE MON$STATE = 1 "
                            "AND MON$ATTACHMENT_ID <> CURRENT_CONNECTION"));
    q.open();
    return q.field(0).asInteger();
}

} // namespace testui
