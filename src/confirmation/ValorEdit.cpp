#include "ValorEdit.h"

#include "ConfirmacaoLogic.h"

#include <QFocusEvent>

ValorEdit::ValorEdit(const QString &formato, int decimais, QWidget *parent) : ui::NumberEdit(parent), m_formato(formato)
{
    setDecimals(decimais);
}

void ValorEdit::definir(double valor)
{
    setValue(valor);
    if (!hasFocus())
        mostrar();
}

void ValorEdit::mostrar()
{
    if (!isEmpty())
        setText(confirmacao::formatFloat(value(), m_formato));
}

void ValorEdit::focusOutEvent(QFocusEvent *event)
{
    ui::NumberEdit::focusOutEvent(event);
    mostrar();
    emit saiu(event->reason());
}
