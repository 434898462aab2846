#pragma once

#include <QString>

class QWidget;

namespace confirmacao {

// What "Gravar Carga" checks before its own validation: a date that is typed
// must pass the rules of leaving "Data" (the year above 2014 included); times
// must be complete and possible; numbers must be readable and within their
// box's limits; texts must fit their columns' character set. The empty boxes
// are left to the dialog's own validation.
// Returns the refusal message, empty when all is accepted; *caixa gets the
// refused box. The boxes are found in the dialog by their names.
QString verificarEntradas(QWidget *dialogo, QWidget **caixa = nullptr);

// verificarEntradas(), and on a refusal shows the message and puts the focus
// in the box. True when the entries may go on to the dialog's validation.
bool aceitarEntradas(QWidget *dialogo);

} // namespace confirmacao
