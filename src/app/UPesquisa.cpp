#include "UPesquisa.h"

TFrmPesquisa::TFrmPesquisa(AppContext &ctx, QWidget *parent) : QDialog(parent), m_ctx(ctx)
{
    setObjectName(QStringLiteral("FrmPesquisa"));
    setWindowTitle(QStringLiteral("FrmPesquisa"));
}
