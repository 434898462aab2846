#pragma once

#include <QDialog>

class AppContext;

class TFrmConfirmaCarga : public QDialog {
    Q_OBJECT
public:
    explicit TFrmConfirmaCarga(AppContext &ctx, QWidget *parent = nullptr);

private:
    AppContext &m_ctx;
};
