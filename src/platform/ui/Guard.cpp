/*
 * Runs action bodies so that their exceptions end at a message box. A cancellation ends silently,
 * and a lost connection goes to a process-wide handler that setConnectionLossHandler installs.
 * silentGuard catches the same way but shows nothing.
 */
#include "Guard.h"

#include "MessageBox.h"
#include "platform/db/Database.h"
#include "platform/db/Job.h"
#include "platform/db/Limbo.h"

#include <QString>
#include <exception>

namespace ui {

namespace {
// A single handler for the whole program: each call to set replaces the previous one, and an empty
// function brings back the plain error message.
ConnectionLossHandler g_lossHandler;
}

const QString RegistroEmLimbo = QStringLiteral(
    "Um registro está preso numa transação pendente (em limbo): uma gravação nas duas bases de dados foi "
    "interrompida entre as suas duas fases.\rAtualize a lista: o programa tenta resolvê-la e, se não puder, "
    "diz o que fazer.");

void setConnectionLossHandler(ConnectionLossHandler handler) { g_lossHandler = std::move(handler); }

void reportConnectionLoss(QWidget *parent, const db::DbError &error)
{
    if (g_lossHandler)
        g_lossHandler(parent, error);
    else
        MessageBox::error(parent, error.message());
}

// Each failing branch sets text, and all of them except cancellation and lost connection meet at
// the one MessageBox::error below.
bool guard(QWidget *parent, const std::function<void()> &body)
{
    QString text;
    try {
        body();
        return true;
    } catch (const db::Cancelled &) {
        return false; // the operator's own choice: nothing to tell
    } catch (const db::DbError &e) {
        if (e.isConnectionLost()) {
            reportConnectionLoss(parent, e);
            return false;
        }
        // Never the server's English: a row a confirmation cut between its
        // two phases left behind.
        text = db::isRecordInLimbo(e) ? RegistroEmLimbo : e.message();
    } catch (const std::exception &e) {
        // what() is read as UTF-8.
        text = QString::fromUtf8(e.what());
    } catch (...) {
        text = QStringLiteral("Erro desconhecido.");
    }
    MessageBox::error(parent, text);
    return false;
}

// Catches everything, db::Cancelled included, and reports nothing.
bool silentGuard(const std::function<void()> &body)
{
    try {
        body();
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace ui
