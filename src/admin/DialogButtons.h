#pragma once

#include <QHBoxLayout>
#include <QPushButton>

namespace admin {

// The "Salvar" / "Desistir" row at the bottom of the two maintenance dialogs
// (sBitBtn1 and sBitBtn2); Enter never presses them by default.
inline QHBoxLayout *salvarDesistir(QWidget *dialog, QPushButton **salvar, QPushButton **desistir)
{
    auto *buttons = new QHBoxLayout;
    *salvar = new QPushButton(QStringLiteral("Salvar"), dialog);
    (*salvar)->setObjectName(QStringLiteral("sBitBtn1"));
    (*salvar)->setAutoDefault(false);
    *desistir = new QPushButton(QStringLiteral("Desistir"), dialog);
    (*desistir)->setObjectName(QStringLiteral("sBitBtn2"));
    (*desistir)->setAutoDefault(false);
    buttons->addStretch(1);
    buttons->addWidget(*salvar);
    buttons->addWidget(*desistir);
    return buttons;
}

} // namespace admin
