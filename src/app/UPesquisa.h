#pragma once

#include <QDialog>

class AppContext;

// Generic search window over an ERP table. Created at start-up; nothing in
// the program opens it yet.
class TFrmPesquisa : public QDialog {
    Q_OBJECT
public:
    explicit TFrmPesquisa(AppContext &ctx, QWidget *parent = nullptr);

private:
    AppContext &m_ctx;
};
