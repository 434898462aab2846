/*
 * Builds the pages of a banded report. Report holds the bands, the named data sources and the
 * upper-cased variables. prepare() finds the master source, opens and rewinds every source, and
 * passes control to Layout::run. run reads the master row by row, evaluates group conditions, and
 * places group headers, data bands and footers, breaking the page when a band would not fit above
 * the page footer. Each band is built with a Context that resolves names against the row, the
 * counters, the variables and the other sources. The total page count is written into memo texts
 * once every page exists.
 */
#include "Report.h"

#include "PreviewDialog.h"
#include "ReportPainter.h"
#include "platform/ui/Modal.h"

#include <QDate>
#include <QHash>
#include <QPixmap>
#include <QTime>

#include <algorithm>

namespace bandreport {

namespace {

// Stands for the total page count until every page is laid out.
const QString kTotalPagesMarker = QStringLiteral("\uE000TotalPages\uE001");

// "[X]" and "X" name the same expression where a single expression is expected.
QString bareExpression(const QString &expression)
{
    // Example: " [Total] " becomes "Total". A lone "[" stays as it is, because the test needs both
    // brackets.
    const QString t = expression.trimmed();
    if (t.size() >= 2 && t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']')))
        return t.mid(1, t.size() - 2);
    return t;
}

bool sameGroupValue(const QVariant &a, const QVariant &b)
{
    // Invalid and null values count as equal to each other, so two rows with a missing key stay in
    // one group. A null never equals a real value.
    const bool aNull = !a.isValid() || a.isNull();
    const bool bNull = !b.isValid() || b.isNull();
    if (aNull || bNull)
        return aNull == bNull;
    return a == b;
}

QImage imageFrom(const QVariant &value)
{
    // Images, pixmaps and encoded bytes are accepted. Any other type yields a null image, which
    // fillPicture treats as nothing to draw.
    switch (value.typeId()) {
    case QMetaType::QImage:
        return value.value<QImage>();
    case QMetaType::QPixmap:
        return value.value<QPixmap>().toImage();
    case QMetaType::QByteArray:
        return QImage::fromData(value.toByteArray());
    default:
        return QImage();
    }
}

QRectF scaledInto(const QSizeF &image, const QRectF &box, bool keepAspect, bool center)
{
    // Without aspect keeping, or for an image with no area, the picture fills its whole box.
    if (!keepAspect || image.isEmpty())
        return box;
    // The smaller ratio makes the image fit both ways. Example: a 200x100 image in a 50x50 box
    // scales by 0.25 to 50x25, and centering moves it down by 12.5.
    const double scale = std::min(box.width() / image.width(), box.height() / image.height());
    const QSizeF size(image.width() * scale, image.height() * scale);
    QRectF r(box.topLeft(), size);
    if (center)
        r.moveCenter(box.center());
    return r;
}

} // namespace

// ---------------------------------------------------------------- Band

namespace {
// A new object of the band at its place; the band keeps it.
template <typename T>
T &place(std::vector<std::unique_ptr<ReportObject>> &objects, const QRectF &rect)
{
    // The band's vector owns the object on the heap, so the returned reference stays valid even
    // when the vector reallocates.
    auto object = std::make_unique<T>();
    object->rect = rect;
    T &ref = *object;
    objects.push_back(std::move(object));
    return ref;
}
} // namespace

MemoObject &Band::addMemo(double left, double top, double width, double height, const QString &text)
{
    MemoObject &memo = place<MemoObject>(m_objects, QRectF(left, top, width, height));
    memo.text = text;
    return memo;
}

PictureObject &Band::addPicture(double left, double top, double width, double height, const QString &expression)
{
    PictureObject &picture = place<PictureObject>(m_objects, QRectF(left, top, width, height));
    picture.expression = expression;
    return picture;
}

LineObject &Band::addHLine(double left, double top, double width, LineStyle style)
{
    // A horizontal line is a rect of zero height. build draws every line from the rect's top-left
    // to its bottom-right corner.
    LineObject &line = place<LineObject>(m_objects, QRectF(left, top, width, 0));
    line.style = style;
    return line;
}

LineObject &Band::addVLine(double left, double top, double height, LineStyle style)
{
    // Zero width makes the top-left to bottom-right line vertical.
    LineObject &line = place<LineObject>(m_objects, QRectF(left, top, 0, height));
    line.style = style;
    return line;
}

// ---------------------------------------------------------------- Context

class Report::Context : public ExpressionContext {
public:
    Context(const Report &report, const QVariantMap *row, int page, int line)
        : m_report(report), m_row(row), m_page(page), m_line(line) {}

    bool resolve(const QString &source, const QString &name, QVariant &value) const override
    {
        // Names are compared upper-cased, because row fields and variables are keyed that way.
        const QString upper = name.toUpper();
        return source.isEmpty() ? resolveName(name, upper, value) : resolveInSource(source, name, upper, value);
    }

private:
    // A name alone: the page and line counters, a variable, a field of the
    // row, a field of another source, and the date and time last.
    bool resolveName(const QString &name, const QString &upper, QVariant &value) const
    {
        if (upper == QLatin1String("PAGE#")) {
            // This is the page current when the band is built, which is why place rebuilds a band
            // after a page break.
            value = m_page;
            return true;
        }
        if (upper == QLatin1String("TOTALPAGES#")) {
            // The marker holds the place of the real count. Layout::run replaces it afterwards
            // only inside memo texts, so in group conditions or picture expressions it stays a
            // marker.
            value = kTotalPagesMarker;
            return true;
        }
        if (upper == QLatin1String("LINE#")) {
            value = m_line;
            return true;
        }
        // Variables are checked before row fields, so a variable hides a field of the same name.
        if (resolveVariable(name, upper, value))
            return true;
        // Layout::run upper-cases the keys of each row, so the upper-cased name is looked up here.
        if (m_row && m_row->contains(upper)) {
            value = m_row->value(upper);
            return true;
        }
        if (!m_row) {
            // Before the first row (or with none) the master's fields are null.
            const DataSource *master = m_report.dataSource(m_report.m_masterSource);
            // Only a field the master really has becomes null here. Any other name falls through
            // to the other sources and then to DATE and TIME.
            if (master && m_report.m_masterData && master->hasField(name)) {
                value = QVariant();
                return true;
            }
        }
        // The first non-master source that has the field wins. At that source's end the value is
        // null rather than a stale one.
        for (const Source &s : m_report.m_sources) {
            if (s.name.compare(m_report.m_masterSource, Qt::CaseInsensitive) != 0 && s.source->hasField(name)) {
                value = s.source->eof() ? QVariant() : s.source->value(name);
                return true;
            }
        }
        // DATE and TIME come last, so a variable or field with the same name is preferred.
        if (upper == QLatin1String("DATE")) {
            value = QDate::currentDate();
            return true;
        }
        if (upper == QLatin1String("TIME")) {
            value = QTime::currentTime();
            return true;
        }
        return false;
    }

    bool resolveVariable(const QString &name, const QString &upper, QVariant &value) const
    {
        auto var = m_report.m_variables.constFind(upper);
        if (var == m_report.m_variables.cend())
            return false;
        // m_depth counts nested variable evaluations on this Context. Past 16 levels the chain is
        // treated as self-reference and a ReportError stops it instead of endless recursion.
        if (m_depth > 16)
            throw ReportError(QStringLiteral("Variável definida em função de si mesma: %1").arg(name));
        ++m_depth;
        // The counter is restored when evaluation throws, so an error caught by a caller leaves
        // the depth as it was.
        try {
            value = evaluateExpression(var.value(), *this);
        } catch (...) {
            --m_depth;
            throw;
        }
        --m_depth;
        return true;
    }

    // source."name": the master's fields come from the row being laid out.
    bool resolveInSource(const QString &source, const QString &name, const QString &upper, QVariant &value) const
    {
        for (const Source &s : m_report.m_sources) {
            if (s.name.compare(source, Qt::CaseInsensitive) != 0)
                continue;
            // The master is read from the row copy rather than from the source. When footers are
            // built for the previous row, the source already sits on the next one.
            if (s.name.compare(m_report.m_masterSource, Qt::CaseInsensitive) == 0) {
                if (m_row && m_row->contains(upper)) {
                    value = m_row->value(upper);
                    return true;
                }
                if (!m_row && s.source->hasField(name)) {
                    value = QVariant();
                    return true;
                }
                // A name the master lacks fails here, without searching the other sources.
                return false;
            }
            if (!s.source->hasField(name))
                return false;
            value = s.source->eof() ? QVariant() : s.source->value(name);
            return true;
        }
        return false;
    }

    const Report &m_report;
    const QVariantMap *m_row;
    int m_page;
    int m_line;
    // Mutable because resolve() is const but has to track the recursion depth.
    mutable int m_depth = 0;
};

// ---------------------------------------------------------------- Layout

class Report::Layout {
public:
    explicit Layout(Report &report) : m_r(report)
    {
        m_out.title = report.m_title;
        m_out.pageSizeMm = report.m_pageSize;
    }

    PreparedReport run(DataSource *master)
    {
        // One saved row per group, indexed by nesting level from the outermost.
        m_groupRows.resize(m_r.m_groups.size());
        // The first page opens before any row is read, so its page header sees a null row.
        newPage(nullptr);
        QVariantMap previous;
        QVariantMap current;
        QList<QVariant> groupValues;
        bool any = false;
        if (master && m_r.m_masterData) {
            while (!master->eof()) {
                current.clear();
                for (const QString &field : master->fieldNames())
                    current.insert(field.toUpper(), master->value(field));
                QList<QVariant> values;
                for (Band *group : std::as_const(m_r.m_groups)) {
                    // The condition sees the line number this row will get, m_line + 1.
                    const Context ctx(m_r, &current, m_page, m_line + 1);
                    values.append(evaluateExpression(bareExpression(group->condition), ctx));
                }
                // changed is the index of the outermost group whose value changed, or the group
                // count when none changed. On the first row it stays 0, so every group opens.
                // Example: with groups A and B where only B's value changes, changed is 1, so B's
                // footer is placed and B reopens.
                int changed = 0;
                if (any) {
                    changed = int(values.size());
                    for (int i = 0; i < values.size(); ++i) {
                        if (!sameGroupValue(values.at(i), groupValues.at(i))) {
                            changed = i;
                            break;
                        }
                    }
                    // Footers close from the innermost group out to changed, built with the
                    // previous row so they show that row's values.
                    closeGroups(changed, previous);
                }
                m_openGroups = changed;
                // The headers about to open go to the next page with their
                // first row rather than stay alone at the foot of this one.
                QList<Band *> leading;
                if (!any && m_r.m_columnHeader)
                    leading.append(m_r.m_columnHeader);
                for (int i = changed; i < m_r.m_groups.size(); ++i)
                    leading.append(m_r.m_groups.at(i));
                if (!leading.isEmpty()) {
                    // Example: opening headers of 8 and 6 mm plus a 5 mm data band need 19 mm
                    // below m_y.
                    double need = 0;
                    for (Band *band : std::as_const(leading))
                        need += build(band, &current, m_line).height;
                    need += build(m_r.m_masterData, &current, m_line + 1).height;
                    // fits also accepts on an empty page, so a block taller than a page is placed
                    // instead of breaking again and again.
                    if (!fits(need))
                        breakPage(&current);
                }
                for (Band *band : std::as_const(leading)) {
                    place(band, &current);
                    if (band == m_r.m_columnHeader) {
                        m_columnHeaderShown = true;
                    } else {
                        // The opening row is saved so a header repeated on later pages shows the
                        // values its group started with.
                        m_groupRows[m_openGroups] = current;
                        ++m_openGroups;
                    }
                }
                // The counter advances before the data band is placed, so LINE# there matches the
                // value the group conditions saw.
                ++m_line;
                place(m_r.m_masterData, &current);
                groupValues = values;
                previous = current;
                any = true;
                // The current row was copied into current first, so moving the source here does
                // not change what the footers see.
                master->next();
            }
            if (any)
                closeGroups(0, previous);
        }
        // The last page footer gets the last row, or none when the master gave no rows.
        endPage(any ? &previous : nullptr);

        // Page counts are known only now. In a 3-page report, each memo text holding the marker
        // gets "3" in its place.
        const QString total = QString::number(m_out.pages.size());
        for (PreparedPage &page : m_out.pages)
            for (DrawItem &item : page.items)
                if (item.kind == ReportObject::Memo)
                    item.text.replace(kTotalPagesMarker, total);
        return m_out;
    }

private:
    // A band's objects as drawn at the band's origin, memos that grow taken
    // into account, and the height the band then takes.
    struct Built {
        QList<DrawItem> items;
        double height = 0;
    };

    void closeGroups(int outermost, const QVariantMap &lastRow)
    {
        // Innermost group first, so footers nest in the reverse order of their headers.
        for (int i = int(m_r.m_groups.size()) - 1; i >= outermost; --i) {
            m_openGroups = i; // a footer alone on a new page gets no header again
            if (Band *footer = m_r.m_groups.at(i)->footer)
                place(footer, &lastRow);
        }
    }

    double limit() const
    {
        // Content must end where the page footer begins. Without a page footer it may reach the
        // bottom margin.
        double bottom = m_r.m_pageSize.height() - m_r.m_margins.bottom();
        if (m_r.m_pageFooter)
            bottom -= m_r.m_pageFooter->height();
        return bottom;
    }

    // A band taller than a whole page is placed anyway: on a page of its own.
    bool fits(double height) const
    {
        constexpr double eps = 1e-6;
        // The second test accepts any band on a page that has nothing below its headers yet.
        return m_y + height <= limit() + eps || m_y <= m_contentTop + eps;
    }

    void breakPage(const QVariantMap *row)
    {
        // The footer of the ending page is built with the row that caused the break.
        endPage(row);
        newPage(row);
    }

    void newPage(const QVariantMap *row)
    {
        m_out.pages.append(PreparedPage());
        ++m_page;
        m_y = m_r.m_margins.top();
        if (m_r.m_pageHeader)
            put(build(m_r.m_pageHeader, row, m_line), m_r.m_pageHeader);
        // The column header repeats only after it has been shown once, so it never comes before
        // the first data row.
        if (m_columnHeaderShown && m_r.m_columnHeader && m_r.m_columnHeader->repeatOnEveryPage)
            put(build(m_r.m_columnHeader, row, m_line), m_r.m_columnHeader);
        // The open groups whose rows continue here, with the values they opened with.
        for (int i = 0; i < m_openGroups && i < m_r.m_groups.size(); ++i) {
            Band *group = m_r.m_groups.at(i);
            if (group->repeatOnEveryPage)
                put(build(group, &m_groupRows.at(i), m_line), group);
        }
        // fits compares m_y with this value to tell that the page has no content yet.
        m_contentTop = m_y;
    }

    void endPage(const QVariantMap *row)
    {
        if (!m_r.m_pageFooter)
            return;
        // The footer is put at the limit, not at m_y, so it sits at the same height on every page.
        m_y = limit();
        put(build(m_r.m_pageFooter, row, m_line), m_r.m_pageFooter);
    }

    void place(Band *band, const QVariantMap *row)
    {
        Built built = build(band, row, m_line);
        if (!fits(built.height)) {
            breakPage(row);
            // The Context takes m_page, which breakPage has just increased.
            built = build(band, row, m_line); // page numbers changed
        }
        put(built, band);
    }

    void put(const Built &built, Band *band)
    {
        Q_UNUSED(band);
        // Items are built relative to the band's origin and moved here to the left margin and the
        // current y. m_y then grows by the band height, growth included.
        const QPointF origin(m_r.m_margins.left(), m_y);
        PreparedPage &page = m_out.pages.last();
        for (DrawItem item : built.items) {
            item.rect.translate(origin);
            item.box.translate(origin);
            item.line.translate(origin);
            page.items.append(item);
        }
        m_y += built.height;
    }

    static constexpr double eps = 1e-6;
    struct Growth {
        double top;
        double bottom;   // before growing
        double extra;    // growth of its own plus the shift it received
    };

    // A memo's text; a memo that may grow takes the height its text needs.
    // Returns how much the band grows for it.
    static double fillMemo(DrawItem &item, const MemoObject &memo, const Context &ctx, double shift,
                           QList<Growth> &grown)
    {
        // expandText fills the memo's text from the context, using the memo's format.
        item.text = expandText(memo.text, ctx, memo.format);
        item.font = memo.font;
        item.alignment = memo.alignment;
        item.wordWrap = memo.wordWrap;
        item.color = memo.color;
        // Only a memo that wraps, may grow and has text can stretch.
        if (!memo.canGrow || !memo.wordWrap || item.text.isEmpty())
            return 0;
        // A box that shows one line keeps its size for a text of one line.
        const double oneLine = memoTextHeight(QStringLiteral("X"), memo.font, memo.rect.width());
        const double needed = memoTextHeight(item.text, memo.font, memo.rect.width());
        // Example: a 10 mm box whose text needs 14 mm grows by 4 mm. With a shift of 3 mm from a
        // memo above, extra is 7 mm.
        if (needed <= oneLine + eps || needed <= memo.rect.height() + eps)
            return 0;
        item.rect.setHeight(needed);
        // extra includes the shift, so objects below this memo move by both.
        const double extra = shift + needed - memo.rect.height();
        grown.append({memo.rect.top(), memo.rect.bottom(), extra});
        return extra;
    }

    // A picture fitted into its box; false when there is none to draw.
    static bool fillPicture(DrawItem &item, const PictureObject &picture, const Context &ctx)
    {
        QImage image = picture.image;
        if (!picture.expression.trimmed().isEmpty())
            image = imageFrom(evaluateExpression(bareExpression(picture.expression), ctx));
        if (image.isNull())
            return false;
        item.image = image;
        item.box = item.rect;
        // box keeps the full cell, while rect becomes the area the image is drawn in.
        item.rect = scaledInto(QSizeF(image.size()), item.box, picture.keepAspectRatio, picture.center);
        return true;
    }

    Built build(Band *band, const QVariantMap *row, int line) const
    {
        const Context ctx(m_r, row, m_page, line);
        Built out;
        QList<Growth> grown;
        // Objects in the order of their tops, so that a memo knows every memo
        // above it that grew before it is itself measured.
        QList<const ReportObject *> objects;
        for (const auto &object : band->objects())
            objects.append(object.get());
        // stable_sort keeps objects with the same top in the order they were added.
        std::stable_sort(objects.begin(), objects.end(),
                         [](const ReportObject *a, const ReportObject *b) { return a->rect.top() < b->rect.top(); });
        QHash<const ReportObject *, DrawItem> items;
        double bandExtra = 0;
        for (const ReportObject *object : std::as_const(objects)) {
            double shift = 0;
            // A grown memo pushes an object down only if the object starts at or below the memo's
            // old bottom and strictly below its top. The largest push wins, and objects beside a
            // memo stay where they are.
            for (const Growth &g : std::as_const(grown))
                if (g.bottom <= object->rect.top() + eps && g.top < object->rect.top())
                    shift = std::max(shift, g.extra);
            DrawItem item;
            item.kind = object->kind();
            item.band = band->type();
            item.objectName = object->name;
            item.rect = object->rect.translated(0, shift);
            switch (object->kind()) {
            case ReportObject::Memo:
                // The band grows by the largest extra, not their sum, because each extra already
                // includes the shift from above.
                bandExtra = std::max(bandExtra,
                                     fillMemo(item, static_cast<const MemoObject &>(*object), ctx, shift, grown));
                break;
            case ReportObject::Picture:
                if (!fillPicture(item, static_cast<const PictureObject &>(*object), ctx))
                    continue;
                break;
            case ReportObject::Line: {
                const auto &line = static_cast<const LineObject &>(*object);
                item.line = QLineF(item.rect.topLeft(), item.rect.bottomRight());
                item.lineStyle = line.style;
                item.penWidthMm = line.penWidthMm;
                item.color = line.color;
                break;
            }
            }
            items.insert(object, item);
        }
        // Drawn in the order the objects were added.
        for (const auto &object : band->objects()) {
            auto it = items.constFind(object.get());
            if (it != items.cend())
                out.items.append(it.value());
        }
        // The band's own height plus the largest growth of any memo in it.
        out.height = band->height() + bandExtra;
        return out;
    }

    bool m_columnHeaderShown = false;
    int m_openGroups = 0;        // outer groups whose rows are being laid out
    QList<QVariantMap> m_groupRows; // the row each open group started with
    Report &m_r;
    PreparedReport m_out;
    double m_y = 0;
    double m_contentTop = 0;
    int m_page = 0;
    int m_line = 0;
};

// ---------------------------------------------------------------- Report

Report::Report() = default;
Report::~Report() = default;

// Names match case-insensitively. Adding a name again replaces its source and close flag in place
// and keeps its position.
void Report::addDataSource(const QString &name, DataSource *source, bool closeAfterRun)
{
    for (Source &s : m_sources) {
        if (s.name.compare(name, Qt::CaseInsensitive) == 0) {
            s.source = source;
            s.closeAfterRun = closeAfterRun;
            return;
        }
    }
    m_sources.append({name, source, closeAfterRun});
}

DataSource *Report::dataSource(const QString &name) const
{
    for (const Source &s : m_sources)
        if (s.name.compare(name, Qt::CaseInsensitive) == 0)
            return s.source;
    return nullptr;
}

void Report::setVariable(const QString &name, const QString &expression)
{
    m_variables.insert(name.toUpper(), expression);
    // The spelling as given is kept under the upper-cased key.
    m_variableNames.insert(name.toUpper(), name);
}

QString Report::variable(const QString &name) const { return m_variables.value(name.toUpper()); }
bool Report::hasVariable(const QString &name) const { return m_variables.contains(name.toUpper()); }

Band *Report::addBand(BandType type, double heightMm)
{
    m_bands.push_back(std::make_unique<Band>(type, heightMm));
    return m_bands.back().get();
}

Band *Report::addPageHeader(double heightMm) { return m_pageHeader = addBand(BandType::PageHeader, heightMm); }
Band *Report::addPageFooter(double heightMm) { return m_pageFooter = addBand(BandType::PageFooter, heightMm); }
Band *Report::addColumnHeader(double heightMm) { return m_columnHeader = addBand(BandType::ColumnHeader, heightMm); }

Band *Report::addMasterData(double heightMm, const QString &sourceName)
{
    // A later call replaces the master band and its source name. The earlier band stays in m_bands
    // but is no longer laid out.
    m_masterSource = sourceName;
    return m_masterData = addBand(BandType::MasterData, heightMm);
}

Band *Report::addGroupHeader(double heightMm, const QString &condition)
{
    Band *band = addBand(BandType::GroupHeader, heightMm);
    band->condition = condition;
    m_groups.append(band);
    return band;
}

Band *Report::addGroupFooter(Band *groupHeader, double heightMm)
{
    Band *band = addBand(BandType::GroupFooter, heightMm);
    // With a null header, the footer is owned by the report but no group places it.
    if (groupHeader)
        groupHeader->footer = band;
    return band;
}

PreparedReport Report::prepare()
{
    DataSource *master = nullptr;
    if (m_masterData) {
        master = dataSource(m_masterSource);
        // An unknown master source fails before any source is opened.
        if (!master)
            throw ReportError(QStringLiteral("Fonte de dados desconhecida: %1").arg(m_masterSource));
    }
    // Sources the run opened are closed however it ends.
    struct Closer {
        QList<Source> &sources;
        // Runs when prepare() returns or throws, after every source has been opened.
        ~Closer()
        {
            for (const Source &s : sources)
                if (s.closeAfterRun)
                    s.source->close();
        }
    } closer{m_sources};
    // Every registered source is opened and rewound, not only the master, because Context reads
    // the values of the other sources directly.
    for (const Source &s : std::as_const(m_sources)) {
        s.source->open();
        s.source->first();
    }
    // The Closer is destroyed after run returns or throws, so the flagged sources are closed at
    // the end of layout.
    return Layout(*this).run(master);
}

int Report::showReport(QWidget *parent)
{
    // The report is prepared before the dialog exists, so an exception from prepare() shows no
    // dialog.
    PreviewDialog dialog(prepare(), parent);
    return ui::Modal::exec(&dialog);
}

} // namespace bandreport
