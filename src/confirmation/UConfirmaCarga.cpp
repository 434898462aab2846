#include "UConfirmaCarga.h"

TFrmConfirmaCarga::TFrmConfirmaCarga(AppContext &ctx, QWidget *parent) : QDialog(parent), m_ctx(ctx)
{
    setObjectName(QStringLiteral("FrmConfirmaCarga"));
    setWindowTitle(QStringLiteral("Confirmação de Carga"));
}
