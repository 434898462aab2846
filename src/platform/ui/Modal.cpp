#include "Modal.h"

#include <QDialog>

namespace ui {

namespace {
Modal::Handler g_handler;
}

int Modal::exec(QDialog *dialog)
{
    if (!g_handler)
        return dialog->exec();
    // Copy: the handler may replace itself while it runs.
    Handler handler = g_handler;
    dialog->setResult(0);
    dialog->show();
    const int result = handler(dialog);
    dialog->hide();
    dialog->setResult(result);
    return result;
}

void Modal::setHandler(Handler handler) { g_handler = std::move(handler); }
bool Modal::hasHandler() { return bool(g_handler); }

} // namespace ui
