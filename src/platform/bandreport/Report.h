#pragma once

#include "DataSource.h"
#include "PreparedReport.h"

#include <QMap>
#include <QMarginsF>
#include <memory>
#include <vector>

class QWidget;

namespace bandreport {

// A horizontal strip of the page holding objects placed in millimetres.
class Band {
public:
    Band(BandType type, double heightMm) : m_type(type), m_height(heightMm) {}

    BandType type() const { return m_type; }
    double height() const { return m_height; }
    void setHeight(double mm) { m_height = mm; }

    MemoObject &addMemo(double left, double top, double width, double height, const QString &text);
    PictureObject &addPicture(double left, double top, double width, double height, const QString &expression);
    // Horizontal rule at (left, top) of the given width.
    LineObject &addHLine(double left, double top, double width, LineStyle style = LineStyle::Solid);
    LineObject &addVLine(double left, double top, double height, LineStyle style = LineStyle::Solid);

    const std::vector<std::unique_ptr<ReportObject>> &objects() const { return m_objects; }

    // Group header: the expression whose value forms the groups (`CAR_CODIGO`,
    // `[CAR_CODIGO]` or `source."CAR_CODIGO"`).
    QString condition;
    // Group header: its footer, if any.
    Band *footer = nullptr;
    // Column header: printed again at the top of every page after the first
    // one that shows data. Group header: printed again at the top of a page
    // where its group's rows continue.
    bool repeatOnEveryPage = false;

private:
    BandType m_type;
    double m_height;
    std::vector<std::unique_ptr<ReportObject>> m_objects;
};

// A banded report: a page header on every page, a column header once before the
// first data row, one master data band per row of the master source, group
// headers before each run of rows with the same group value (outer to inner in
// the order added) and their footers after it, an optional page footer.
// Group headers (and the column header) never end a page on their own: they
// move to the next page together with the first data row that follows them.
//
// Memo texts use [expressions] over the data sources, the variables, `Page#`,
// `TotalPages#` (filled after every page is laid out), `Line#`, `Date`, `Time`.
// A variable holds an expression: to show a text, set it quoted
// (quoteString, or "'text'" with each inner quote doubled).
class Report {
public:
    Report();
    ~Report();
    Report(const Report &) = delete;
    Report &operator=(const Report &) = delete;

    void setTitle(const QString &title) { m_title = title; }
    QString title() const { return m_title; }

    // Paper (A4 portrait by default) and margins, in millimetres.
    void setPageSize(const QSizeF &mm) { m_pageSize = mm; }
    QSizeF pageSize() const { return m_pageSize; }
    void setMargins(const QMarginsF &mm) { m_margins = mm; }
    QMarginsF margins() const { return m_margins; }
    double printableWidth() const { return m_pageSize.width() - m_margins.left() - m_margins.right(); }

    // Sources are not owned. The engine opens each source and moves it to its
    // first row at every run; closeAfterRun sources are closed when the run ends.
    void addDataSource(const QString &name, DataSource *source, bool closeAfterRun = false);
    DataSource *dataSource(const QString &name) const;

    void setVariable(const QString &name, const QString &expression);
    QString variable(const QString &name) const;
    bool hasVariable(const QString &name) const;

    Band *addPageHeader(double heightMm);
    Band *addPageFooter(double heightMm);
    Band *addColumnHeader(double heightMm);
    Band *addMasterData(double heightMm, const QString &sourceName);
    Band *addGroupHeader(double heightMm, const QString &condition);
    Band *addGroupFooter(Band *groupHeader, double heightMm);

    Band *pageHeader() const { return m_pageHeader; }
    Band *masterData() const { return m_masterData; }
    Band *columnHeader() const { return m_columnHeader; }

    // Lays the bands out over the data; throws ReportError (data source errors
    // pass through unchanged).
    PreparedReport prepare();

    // Prepares the report and shows it in the preview window modally (through
    // ui::Modal). Errors propagate before any window opens.
    int showReport(QWidget *parent = nullptr);

private:
    class Context;
    class Layout;
    Band *addBand(BandType type, double heightMm);

    QString m_title;
    QSizeF m_pageSize{210, 297};
    QMarginsF m_margins{10, 10, 10, 10};
    struct Source {
        QString name;
        DataSource *source;
        bool closeAfterRun;
    };
    QList<Source> m_sources;
    QMap<QString, QString> m_variables;        // upper-case name -> expression
    QMap<QString, QString> m_variableNames;    // upper-case name -> name as given
    std::vector<std::unique_ptr<Band>> m_bands;
    Band *m_pageHeader = nullptr;
    Band *m_pageFooter = nullptr;
    Band *m_columnHeader = nullptr;
    Band *m_masterData = nullptr;
    QString m_masterSource;
    QList<Band *> m_groups;
};

} // namespace bandreport
