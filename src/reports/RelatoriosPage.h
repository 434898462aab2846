#pragma once

#include <QWidget>

class AppContext;

// The page "Relatórios": distance per route and loads of a route in a period.
class RelatoriosPage : public QWidget {
    Q_OBJECT
public:
    explicit RelatoriosPage(AppContext &ctx, QWidget *parent = nullptr);

    // The page came to the front.
    void pageActivated();

private:
    AppContext &m_ctx;
};
