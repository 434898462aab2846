#include "UUsuarios.h"

TFrmUsuarios::TFrmUsuarios(AppContext &ctx, QWidget *parent) : QDialog(parent), m_ctx(ctx)
{
    setObjectName(QStringLiteral("FrmUsuarios"));
    setWindowTitle(QStringLiteral("Cadastro de Usuário"));
}
