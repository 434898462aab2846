#pragma once

#include <functional>

#include <QString>

class QWidget;
namespace db { class DbError; }

namespace ui {

// Runs a handler body so that no exception reaches the event loop: an
// uncaught error ends the action and its text is shown in the general error
// message box; the program keeps running. Returns false when it failed.
// A lost connection goes to the connection-loss handler instead, when one is set.
// Work the operator cancelled (db::Cancelled) ends the action without a word;
// a row held by a limbo transaction is told in Portuguese (RegistroEmLimbo).
bool guard(QWidget *parent, const std::function<void()> &body);
extern const QString RegistroEmLimbo;

// The same, for handlers that swallow their errors without a word.
bool silentGuard(const std::function<void()> &body);

// What the guard does with a lost connection (the main window offers to
// reconnect); without a handler the error's text is shown like any other.
using ConnectionLossHandler = std::function<void(QWidget *parent, const db::DbError &error)>;
void setConnectionLossHandler(ConnectionLossHandler handler);

// Shows a lost connection the way guard() does; for callers that catch their
// own errors and still want the one message with its "Reconectar".
void reportConnectionLoss(QWidget *parent, const db::DbError &error);

} // namespace ui
