#pragma once

#include <QObject>

#include <optional>

class AppContext;
class QWidget;
class TFrmConfirmaCarga;

#include "ConfirmacaoLogic.h"

// Handlers of the load buttons "Confirmar Carga", "Retornar Carga" and
// "Cancelar Carga"; they act on the current load of the load list, each as a
// background job (confirmacao::reivindicarCarga, retornar, cancelar). Their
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
    // Runs an operation's job; a row held by another workstation or by a
    // confirmation in limbo is told. The result when the action went through.
    template <typename F>
    std::optional<confirmacao::Resposta> executar(const QString &texto, F work);
    // A load whose confirmation is being settled: settles it now if both
    // databases answer and tells the outcome, or says it is being settled.
    // True when it was such a load (the action ends there).
    bool emLiquidacao(int carga);

    AppContext &m_ctx;
    TFrmConfirmaCarga *m_dialog;
};
