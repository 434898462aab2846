#pragma once

#include <optional>

class AppContext;
class QWidget;

// Prints the summary of one load on the text-mode printer: "Carga não
// encontrada." when the load does not exist; otherwise the print dialog
// (with the copies of the configuration file) and then the preview or the
// printer. Database errors reach the caller (its error guard shows them);
// the job they interrupt is discarded. Its windows belong to parent.
void RelatorioCarga(AppContext &ctx, int carCodigo, QWidget *parent = nullptr);

// Copies of the summary from the configuration file (section "Copias", key
// "Numero"): an empty or missing value is written as "1" and gives 1; a value
// that is not a whole number is reported in a message box naming the file,
// the section and the key, and gives no value.
std::optional<int> copiasDoResumo(AppContext &ctx, QWidget *parent);
