#pragma once

#include "PrintOptions.h"
#include "TextDocument.h"

#include <QDialog>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QScrollArea;
class QSpinBox;
class QToolButton;

namespace textprint {

// One page drawn as continuous form paper: white, zebra stripes every three
// lines, perforated side strips with their feed holes, black text.
class TextPageView : public QWidget {
    Q_OBJECT
public:
    static constexpr double StripInches = 0.5;   // each side strip
    static constexpr double GutterInches = 0.25; // between strip and text
    static double paperWidthInches();            // strips + gutters + 7.5
    static double paperHeightInches();           // 11

    explicit TextPageView(QWidget *parent = nullptr);

    void setDocument(const TextDocument *document);
    void setPage(int pageIndex);
    int page() const { return m_page; }
    void setPixelsPerInch(double ppi);
    double pixelsPerInch() const { return m_ppi; }
    void setHighlight(int line, int column, int length);
    // Where a cell is drawn, in this widget's coordinates.
    QRectF cellRect(int line, int column) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QRectF paperRect() const;
    QRectF textRect() const;

    const TextDocument *m_document = nullptr;
    int m_page = 0;
    double m_ppi = 96;
    int m_hlLine = 0, m_hlColumn = 0, m_hlLength = 0;
};

// The preview window of a text job: page navigation, zoom (fitted to the
// window's width by default), print, print setup, save as text (pages
// separated by form feeds), load a saved text, save as PDF, search.
// Controls (objectName): BtnPrimeira, BtnAnterior, EdtPagina, LblPaginas,
// BtnProxima, BtnUltima, BtnZoomMenos, BtnZoomMais, BtnAjustarLargura,
// BtnConfigurar, BtnImprimir, BtnSalvar, BtnCarregar, BtnPdf, BtnEmail, EdtPesquisa,
// BtnPesquisar, BtnFechar, PageScroll, PageView, LblStatus.
class TextPreview : public QDialog {
    Q_OBJECT
public:
    TextPreview(const TextDocument &document, const PrintOptions &options, const QString &title,
                QWidget *parent = nullptr);

    const TextDocument &document() const { return m_document; }
    PrintOptions options() const { return m_options; }
    QString title() const { return m_title; }

    int currentPage() const; // 1-based
    int pageCount() const { return m_document.pageCount(); }
    void goToPage(int page); // 1-based, clamped

    bool isFitWidth() const { return m_fitWidth; }
    double pixelsPerInch() const;
    void fitWidth();
    void zoomIn();
    void zoomOut();

    // Next occurrence (case-insensitive) after the current one, wrapping; goes
    // to its page and marks it. False when the text is nowhere in the job.
    bool findNext(const QString &text);
    TextDocument::Position lastMatch() const { return m_match; }

    bool saveText(const QString &path, QString *error = nullptr) const;
    bool savePdf(const QString &path, QString *error = nullptr) const;
    bool loadText(const QString &path, QString *error = nullptr);
    // Prints with the current options (asks for them first when they name no
    // printer and no file). Failures are shown in a message box.
    bool print();
    bool printSetup(); // false when cancelled

    // Sends the job by e-mail: saves it as a PDF in the temporary folder and
    // opens the e-mail program with that file attached and the title as the
    // subject. Failures are shown in a message box.
    bool sendByEmail();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QHBoxLayout *buildToolBar();
    void updatePage();
    void applyFit();
    void setZoom(double ppi);
    QString askFileName(bool save, const QString &caption, const QString &filter, const QString &suffix);
    void onSearch();
    void onSaveText();
    void onSavePdf();
    using Writer = bool (TextPreview::*)(const QString &path, QString *error) const;
    void saveAs(const QString &caption, const QString &filter, const QString &suffix, Writer write);
    void onLoad();

    TextDocument m_document;
    PrintOptions m_options;
    QString m_title;
    bool m_fitWidth = true;
    TextDocument::Position m_match;
    QString m_matchText;

    QScrollArea *m_scroll;
    TextPageView *m_view;
    QSpinBox *m_pageBox;
    QLabel *m_pageCount;
    QLineEdit *m_search;
    QLabel *m_status;
    QToolButton *m_first, *m_prior, *m_next, *m_last;
};

} // namespace textprint
