#pragma once

#include <QObject>

class AppContext;
class QWidget;
class TFrmConfirmaCarga;

// Handlers of the load buttons "Confirmar Carga", "Retornar Carga" and
// "Cancelar Carga"; they act on the current load of the load list. Their
// messages belong to the window given as parent.
class CargaActions : public QObject {
    Q_OBJECT
public:
    CargaActions(AppContext &ctx, TFrmConfirmaCarga *dialog, QWidget *parent = nullptr);

public slots:
    void BtnConfirmarPedidoClick();
    void sBitBtn6Click();
    void BtnCancelarPedidoClick();

private:
    QWidget *parentWidget() const;
    void refresh();
    // A load whose confirmation is being settled: settles it now if both
    // databases answer and tells the outcome, or says it is being settled.
    // True when it was such a load (the action ends there).
    bool emLiquidacao(int carga);

    AppContext &m_ctx;
    TFrmConfirmaCarga *m_dialog;
};
