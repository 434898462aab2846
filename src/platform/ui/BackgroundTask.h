#pragma once

#include "platform/db/Job.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

class QWidget;

namespace ui {

struct BackgroundOptions {
    // Off for work that must run to its end once started (a write).
    bool cancellable = true;
    // The wait dialog shows only for work that lasts longer than this.
    int dialogDelayMs = 300;
};

// Runs work on a thread of its own (db::Job) and waits for it with the
// window painting and its timers running; the operator's input to the
// program's windows is held off meanwhile. Work that lasts longer than a
// moment shows the dialog "FrmAguarde": text (the job may change it), its
// progress and "Cancelar".
//
// "Cancelar" gives control back at once: the job is cancelled and, when it
// does not stop, abandoned (db::JobControl), and db::Cancelled is thrown
// here. The job's own exception is thrown here too; a connection the job
// found lost marks its window's database lost first, so the error goes the
// way of every lost connection (ui::guard offers "Reconectar").
void waitFor(QWidget *parent, const QString &text, std::function<void(db::JobControl &)> work,
             BackgroundOptions options = {});

// The same, returning the work's result (a plain value).
template <typename F>
auto runInBackground(QWidget *parent, const QString &text, F work, BackgroundOptions options = {})
    -> std::invoke_result_t<F, db::JobControl &>
{
    using R = std::invoke_result_t<F, db::JobControl &>;
    if constexpr (std::is_void_v<R>) {
        waitFor(parent, text, std::move(work), options);
    } else {
        // Shared: an abandoned job may still write its result after we left.
        auto result = std::make_shared<std::optional<R>>();
        waitFor(
            parent, text, [work = std::move(work), result](db::JobControl &c) mutable { result->emplace(work(c)); },
            options);
        return std::move(**result);
    }
}

} // namespace ui
