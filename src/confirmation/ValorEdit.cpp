/*
 * Builds a number box with the given decimals and format, and emits saiu with the focus reason
 * once the base focus-out has run.
 */
#include "ValorEdit.h"

#include <QFocusEvent>

ValorEdit::ValorEdit(const QString &formato, int decimais, QWidget *parent) : ui::NumberEdit(parent)
{
    setDecimals(decimais);
    setDisplayFormat(formato);
}

void ValorEdit::definir(double valor) { setValue(valor); }

void ValorEdit::focusOutEvent(QFocusEvent *event)
{
    ui::NumberEdit::focusOutEvent(event);
    emit saiu(event->reason());
}
