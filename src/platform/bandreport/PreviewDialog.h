#pragma once

#include "PreparedReport.h"

#include <QDialog>
#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QPrinter;
class QScrollArea;
class QSpinBox;
class QToolButton;

namespace bandreport {

// Modal preview of a prepared report: one page at a time, zoom (100 % at
// first), page navigation, printing on the default printer and PDF export.
//
// Controls (objectName): BtnPrimeiraPagina, BtnPaginaAnterior, EdtPagina,
// LblTotalPaginas, BtnProximaPagina, BtnUltimaPagina, BtnZoomMenos, CmbZoom,
// BtnZoomMais, BtnImprimir, BtnExportarPdf, BtnFechar; the page image is the
// label PagePreview inside the scroll area ScrPaginas.
class PreviewDialog : public QDialog {
    Q_OBJECT
public:
    // Asks for the PDF file name; an empty result cancels.
    using SaveFileNameHook = std::function<QString(QWidget *parent, const QString &suggested)>;
    // The default printer, or nullptr when there is none.
    using PrinterHook = std::function<std::unique_ptr<QPrinter>()>;

    explicit PreviewDialog(const PreparedReport &report, QWidget *parent = nullptr);
    ~PreviewDialog() override;

    const PreparedReport &report() const { return m_report; }

    int pageCount() const { return m_report.pageCount(); }
    int currentPage() const { return m_page; }    // 0-based
    void setCurrentPage(int index);
    double zoom() const { return m_zoom; }        // 1.0 = 100 %
    void setZoom(double zoom);

    // Writes the report to `path`; a failure is reported in a message box.
    bool exportPdf(const QString &path);
    // Prints on the default printer (a message says so when there is none).
    bool print();
    bool print(QPrinter &printer);

    static void setSaveFileNameHook(SaveFileNameHook hook); // empty = QFileDialog
    static void setPrinterHook(PrinterHook hook);           // empty = the system's default printer

    static constexpr double kMinZoom = 0.25;
    static constexpr double kMaxZoom = 4.0;

private:
    void exportPdfClicked();
    void zoomTextEntered();
    void refresh();

    PreparedReport m_report;
    int m_page = 0;
    double m_zoom = 1.0;

    QToolButton *m_first;
    QToolButton *m_prior;
    QSpinBox *m_pageEdit;
    QLabel *m_pageCount;
    QToolButton *m_next;
    QToolButton *m_last;
    QToolButton *m_zoomOut;
    QComboBox *m_zoomBox;
    QToolButton *m_zoomIn;
    QScrollArea *m_scroll;
    QLabel *m_pageView;
};

} // namespace bandreport
