#pragma once

#include <QWidget>

class AppContext;

// Group "Filtro" and the trajectory map of the page "Configurações".
class TrajetoPanel : public QWidget {
    Q_OBJECT
public:
    explicit TrajetoPanel(AppContext &ctx, QWidget *parent = nullptr);

    void activateMap();
    // "Atualizar Lista de Dispositivos" also resets the period.
    void resetPeriod();

public slots:
    void sBitBtn1Click();

private:
    AppContext &m_ctx;
};
