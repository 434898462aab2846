#include "CargaActions.h"

CargaActions::CargaActions(AppContext &ctx, TFrmConfirmaCarga *dialog, QObject *parent)
    : QObject(parent), m_ctx(ctx), m_dialog(dialog) {}

void CargaActions::BtnConfirmarPedidoClick() {}
void CargaActions::sBitBtn6Click() {}
void CargaActions::BtnCancelarPedidoClick() {}
