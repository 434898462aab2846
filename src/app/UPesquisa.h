#pragma once

#include <QDialog>

// Generic search window over an ERP table. Created at start-up; nothing in
// the program opens it yet.
class TFrmPesquisa : public QDialog {
    Q_OBJECT
public:
    explicit TFrmPesquisa(QWidget *parent = nullptr);
};
