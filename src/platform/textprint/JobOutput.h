#pragma once

#include "PrintOptions.h"

#include <QString>

namespace textprint {

class TextDocument;

// Sends a finished job where the options say: the driver chosen from the
// printer's name (or forced by the dialog's kind), to the printer's queue or
// to the output file (raw Epson bytes, or a PDF for the graphic driver).
// Returns false with a message the user can read when nothing was printed.
bool printJob(const TextDocument &document, const PrintOptions &options, const QString &title, QString *error);

} // namespace textprint
