#pragma once

#include <QGroupBox>

class AppContext;
class QPushButton;
namespace ui {
class DateEdit;
class NumberEdit;
}

// The group "Volume coletado por dia" of the page "Relatórios": route (0 or
// empty for all routes), start and end dates, "Gerar". The boxes behave as
// those of "Cargas do Período por Rota": an empty date box takes today when
// entered.
//
// Controls (objectName): GrpVolumeColetado, EdtVolumeRota,
// EdtVolumeDataInicial, EdtVolumeDataFinal, BtnVolumeGerar.
class VolumeColetadoBox : public QGroupBox {
    Q_OBJECT
public:
    explicit VolumeColetadoBox(AppContext &ctx, QWidget *parent = nullptr);

public slots:
    void BtnVolumeGerarClick();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    AppContext &m_ctx;
    ui::NumberEdit *m_rota;
    ui::DateEdit *m_inicial;
    ui::DateEdit *m_final;
    QPushButton *m_gerar;
};
