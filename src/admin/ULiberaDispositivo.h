#pragma once

#include "AdminLogic.h"

#include <QDialog>

class AppContext;
class QCheckBox;
class QLineEdit;
class QPushButton;
namespace ui { class NumberEdit; }

// "Liberação de Dispositivo": release or block a device and set its name,
// routes, tanks and the settings for entering collections on it.
class TFrmLibera : public QDialog {
    Q_OBJECT
public:
    explicit TFrmLibera(AppContext &ctx, QWidget *parent = nullptr);

    // Sets every field before the dialog is shown.
    void fill(const admin::DispositivoValores &v);
    // What the fields hold now, as "Salvar" writes it.
    admin::DispositivoValores values() const;

public slots:
    void sBitBtn1Click(); // "Salvar"
    void sBitBtn2Click(); // "Desistir"

protected:
    void showEvent(QShowEvent *event) override; // FormShow

private:
    AppContext &m_ctx;
    QLineEdit *m_id;
    QLineEdit *m_nome;
    QLineEdit *m_rotas;
    QCheckBox *m_liberado;
    ui::NumberEdit *m_tanques;
    QCheckBox *m_validaMedia;
    ui::NumberEdit *m_percentual;
    QCheckBox *m_ignoraRota;
    QPushButton *m_salvar;
    QPushButton *m_desistir;
};
