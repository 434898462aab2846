#pragma once

#include "VolumeColetado.h"

#include <QDialog>
#include <memory>

class QAbstractAxis;
class QChart;
class QChartView;
class QLabel;
class QLineSeries;
class QFont;
class QPainter;
class QPrinter;

// The window of "Volume coletado por dia": the chart, saved as PNG or PDF
// (through a temporary file renamed at the end) or printed through the print
// dialog.
//
// Controls (objectName): GrfVolume (the chart view), LblPeriodo, LblTotal,
// BtnSalvarPng, BtnSalvarPdf, BtnImprimir, BtnFechar.
class FrmVolumeColetado : public QDialog {
    Q_OBJECT
public:
    // More routes than this keep their lines but leave the legend to the total.
    static constexpr int MaxRotasNaLegenda = 12;

    FrmVolumeColetado(const volumecoletado::VolumeDiario &dados, const QString &periodo, QWidget *parent = nullptr);
    ~FrmVolumeColetado() override;

    QChart *chart() const { return m_chart; }
    const volumecoletado::VolumeDiario &dados() const { return m_dados; }

    // What "Salvar PNG" writes: the period and the total above the chart as
    // the window shows it (device pixels), white behind.
    QImage renderImage() const;

    // Each reports a failure in a message box and returns false; an existing
    // file is left untouched when the new one cannot be written.
    bool savePng(const QString &path);
    bool savePdf(const QString &path);
    bool print();                     // through the print dialog
    bool print(QPrinter &printer);    // with the printer as it is set up

private:
    void buildChart();
    QLineSeries *addSerie(const QString &nome, const QList<double> &valores, QAbstractAxis *eixoX,
                          QAbstractAxis *eixoY, double &maximo);
    void buildWindow();
    void paintOn(QPainter &painter, const QRectF &target) const;
    void paintOn(QPainter &painter, const QRectF &target, const QFont &font) const;
    QString askFileName(const QString &suffix, const QString &filter);

    volumecoletado::VolumeDiario m_dados;
    QString m_periodo;
    QChart *m_chart;
    QChartView *m_view;
};
