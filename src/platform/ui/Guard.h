#pragma once

#include <functional>

class QWidget;

namespace ui {

// Runs a handler body so that no exception reaches the event loop: an
// uncaught error ends the action and its text is shown in the general error
// message box; the program keeps running. Returns false when it failed.
bool guard(QWidget *parent, const std::function<void()> &body);

// The same, for handlers that swallow their errors without a word.
bool silentGuard(const std::function<void()> &body);

} // namespace ui
