#pragma once

#include "PreparedReport.h"

#include <QDialog>

class QComboBox;
class QHBoxLayout;
class QLabel;
class QPrinter;
class QScrollArea;
class QSpinBox;
class QToolButton;

namespace bandreport {

// Modal preview of a prepared report: one page at a time, zoom (100 % at
// first, or fitted to the width or to the whole page), page navigation,
// printing through the print dialog (printer, copies, page range), PDF export
// and e-mail (the PDF handed to the e-mail program).
//
// Controls (objectName): BtnPrimeiraPagina, BtnPaginaAnterior, EdtPagina,
// LblTotalPaginas, BtnProximaPagina, BtnUltimaPagina, BtnZoomMenos, CmbZoom,
// BtnZoomMais, BtnAjustarLargura, BtnPaginaInteira, BtnImprimir,
// BtnExportarPdf, BtnEmail, BtnFechar, LblStatus; the page image is the label
// PagePreview inside the scroll area ScrPaginas.
class PreviewDialog : public QDialog {
    Q_OBJECT
public:

    // Fixed zoom, or fitted to the window (kept when the window is resized).
    enum class Fit { None, Width, WholePage };

    explicit PreviewDialog(const PreparedReport &report, QWidget *parent = nullptr);
    ~PreviewDialog() override;

    const PreparedReport &report() const { return m_report; }

    int pageCount() const { return m_report.pageCount(); }
    int currentPage() const { return m_page; }    // 0-based
    void setCurrentPage(int index);
    double zoom() const { return m_zoom; }        // 1.0 = 100 %
    void setZoom(double zoom);
    Fit fit() const { return m_fit; }
    void setFit(Fit fit);

    // Writes the report to `path`; a failure is reported in a message box.
    bool exportPdf(const QString &path);
    // Shows the print dialog (through ui::Modal) and prints what it chose;
    // failures and the lack of any printer are reported in a message box.
    bool print();
    // Prints with the printer as it is set up (range, copies), no dialog.
    bool print(QPrinter &printer);
    // Saves the report as a PDF in the temporary folder and hands it to the
    // e-mail program with the title as the subject.
    bool sendByEmail();


    static constexpr double kMinZoom = 0.25;
    static constexpr double kMaxZoom = 4.0;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QHBoxLayout *buildToolBar();
    void connectZoomAndPages();
    void zoomStep(int direction);
    void exportPdfClicked();
    double fittedZoom() const;
    void zoomTextEntered();
    void refresh();

    PreparedReport m_report;
    int m_page = 0;
    double m_zoom = 1.0;
    Fit m_fit = Fit::None;

    QToolButton *m_first;
    QToolButton *m_prior;
    QSpinBox *m_pageEdit;
    QLabel *m_pageCount;
    QToolButton *m_next;
    QToolButton *m_last;
    QToolButton *m_zoomOut;
    QComboBox *m_zoomBox;
    QToolButton *m_zoomIn;
    QToolButton *m_fitWidth;
    QToolButton *m_fitPage;
    QScrollArea *m_scroll;
    QLabel *m_pageView;
    QLabel *m_status;
};

} // namespace bandreport
