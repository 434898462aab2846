#pragma once

#include <functional>

class QDialog;

namespace ui {

// Every modal dialog of the program is shown through here, so tests can
// drive a dialog without a nested event loop: a test handler receives the
// dialog (already shown, not modal), acts on its widgets and returns the
// result that exec() would have returned.
class Modal {
public:
    using Handler = std::function<int(QDialog *)>;

    static int exec(QDialog *dialog);
    static void setHandler(Handler handler); // empty = real QDialog::exec
    static bool hasHandler();
};

} // namespace ui
