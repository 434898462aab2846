/*
 * An empty dialog that only sets its object name and window caption.
 */
#include "UPesquisa.h"

TFrmPesquisa::TFrmPesquisa(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmPesquisa"));
    setWindowTitle(QStringLiteral("FrmPesquisa"));
}
