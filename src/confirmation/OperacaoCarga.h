#pragma once

// The lock operations of the confirmation run as background jobs: the window
// paints meanwhile, and "Cancelar" gives control back until the write's
// point of no return.

#include "ConfirmacaoLogic.h"
#include "platform/ui/BackgroundTask.h"
#include "platform/ui/MessageBox.h"

#include <optional>

namespace confirmacao {

// Runs work as a background job and returns its result; a load row another
// workstation's transaction held past the wait is told to the operator
// (nothing changed) and gives no result. The job's other errors, and
// db::Cancelled, are thrown.
template <typename F>
auto operacaoDeCarga(QWidget *parent, const QString &texto, F work, const QString &titulo = QString())
    -> std::optional<std::invoke_result_t<F, db::JobControl &>>
{
    try {
        return ui::runInBackground(parent, texto, std::move(work));
    } catch (const CargaOcupada &e) {
        ui::MessageBox::information(parent, e.message(), titulo);
        return std::nullopt;
    }
}

} // namespace confirmacao
