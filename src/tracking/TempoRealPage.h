#pragma once

#include <QWidget>

class AppContext;

// The page "Rastreamento dos Veículos": the fleet's last positions.
class TempoRealPage : public QWidget {
    Q_OBJECT
public:
    explicit TempoRealPage(AppContext &ctx, QWidget *parent = nullptr);

    void activateMap();
    // Called by the main window's page change: whether this page is in front.
    void pageChanged(bool inFront);

private:
    AppContext &m_ctx;
};
