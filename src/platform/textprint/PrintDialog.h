#pragma once

#include "PrintOptions.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace textprint {

// The print dialog of a text job. Fill it with options(), run it modally
// (ui::Modal::exec), read options() back when it was accepted.
// Controls (objectName): CmbImpressora, CmbModelo, ChkVisualizar, SpnCopias,
// RbTodas, RbIntervalo, SpnDe, SpnAte, CmbPaginas, ChkAgrupar, ChkInverter,
// ChkArquivo, EdtArquivo, BtnArquivo, BtnOk, BtnCancelar.
class PrintDialog : public QDialog {
    Q_OBJECT
public:
    explicit PrintDialog(QWidget *parent = nullptr);

    // The printers offered; by default the system's queues.
    void setPrinterNames(const QStringList &names, const QString &defaultName = QString());
    // Hides "Visualizar" (when printing from the preview itself).
    void setPreviewChoiceVisible(bool visible);

    void setOptions(const PrintOptions &options);
    PrintOptions options() const;

    void accept() override;

private:
    void createControls();
    void layOutControls();
    void updateEnabled();
    void chooseFile();

    QComboBox *m_printer;
    QComboBox *m_kind;
    QCheckBox *m_preview;
    QSpinBox *m_copies;
    QRadioButton *m_all;
    QRadioButton *m_range;
    QSpinBox *m_from;
    QSpinBox *m_to;
    QComboBox *m_pageSet;
    QCheckBox *m_collate;
    QCheckBox *m_reverse;
    QCheckBox *m_toFile;
    QLineEdit *m_file;
    QPushButton *m_browse;
    QPushButton *m_ok;
    QPushButton *m_cancel;
};

} // namespace textprint
