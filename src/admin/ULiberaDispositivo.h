#pragma once

#include <QDialog>

class AppContext;

class TFrmLibera : public QDialog {
    Q_OBJECT
public:
    explicit TFrmLibera(AppContext &ctx, QWidget *parent = nullptr);

private:
    AppContext &m_ctx;
};
