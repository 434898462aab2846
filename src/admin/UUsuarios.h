#pragma once

#include <QDialog>

class AppContext;

class TFrmUsuarios : public QDialog {
    Q_OBJECT
public:
    explicit TFrmUsuarios(AppContext &ctx, QWidget *parent = nullptr);

private:
    AppContext &m_ctx;
};
