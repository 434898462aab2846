#include "Guard.h"

#include "MessageBox.h"

#include <QString>
#include <exception>

namespace ui {

bool guard(QWidget *parent, const std::function<void()> &body)
{
    QString text;
    try {
        body();
        return true;
    } catch (const std::exception &e) {
        text = QString::fromUtf8(e.what());
    } catch (...) {
        text = QStringLiteral("Erro desconhecido.");
    }
    MessageBox::error(parent, text);
    return false;
}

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
