#include "ULiberaDispositivo.h"

TFrmLibera::TFrmLibera(AppContext &ctx, QWidget *parent) : QDialog(parent), m_ctx(ctx)
{
    setObjectName(QStringLiteral("FrmLibera"));
    setWindowTitle(QStringLiteral("Liberação de Dispositivo"));
}
