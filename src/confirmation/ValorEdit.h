#pragma once

#include "platform/ui/NumberEdit.h"

// A number box of the confirmation dialog: plain digits while editing, its
// classic display format ("### ### ##0.00;-### ### ##0.00;0") otherwise.
// Tells when it has been left, after its value was taken from the text.
class ValorEdit : public ui::NumberEdit {
    Q_OBJECT
public:
    ValorEdit(const QString &formato, int decimais, QWidget *parent = nullptr);

    void definir(double valor);  // shows the value formatted
    QString formato() const { return displayFormat(); }

signals:
    void saiu(Qt::FocusReason reason);

protected:
    void focusOutEvent(QFocusEvent *event) override;
};
