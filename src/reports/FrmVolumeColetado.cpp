/*
 * Builds a dialog with a line chart of litres per day, with one line per route and a total line,
 * and lets the user save it as PNG or PDF or print it. The constructor calls buildChart and then
 * buildWindow. buildChart creates the axes and calls addSerie for each line; addSerie also tracks
 * the highest value, which sets the litres range. buildWindow wraps the chart in m_view. Every
 * output goes through paintOn, which writes the period and total line and then renders m_view
 * below it, so the window must be built before any export.
 */
#include "FrmVolumeColetado.h"
#include "platform/NumberFormat.h"

#include "platform/bandreport/ReportPainter.h"
#include "platform/ui/FileDialog.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Modal.h"

#include <QChart>
#include <QCursor>
#include <QLegendMarker>
#include <QToolTip>
#include <QChartView>
#include <QCategoryAxis>
#include <QDateTime>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineSeries>
#include <QLocale>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QSaveFile>
#include <QValueAxis>
#include <QVBoxLayout>

#include <cmath>

namespace {

// autoDefault is off, so a focused button does not become the dialog's default and Enter does not
// press it.
QPushButton *button(QWidget *parent, const char *name, const QString &text)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    return b;
}

// The "#,##0" pattern asks for grouped thousands and no decimals; the separator and the rounding
// come from numbers::formatFloat.
QString litros(double valor)
{
    return numbers::formatFloat(valor, QStringLiteral("#,##0")) + QStringLiteral(" L");
}

// A round step for the litres axis, so that its labels read well.
double niceMax(double max)
{
    // When nothing is above zero (no days, or all zero), the axis still gets a range of 0 to 100
    // instead of an empty range.
    if (max <= 0)
        return 100;
    // magnitude is the power of ten at or below max, and the first step that reaches max is
    // returned. For max 3570: magnitude is 1000, steps 1000, 2000 and 2500 are too small, so the
    // result is 5000.
    const double magnitude = std::pow(10.0, std::floor(std::log10(max)));
    for (double step : {1.0, 2.0, 2.5, 5.0, 10.0})
        if (max <= step * magnitude)
            return step * magnitude;
    return 10 * magnitude;
}

// A day's place on the time axis.
double noEixo(const QDate &d) { return double(QDateTime(d, QTime(0, 0)).toMSecsSinceEpoch()); }

} // namespace

// The data is kept in m_dados and is read later by tooltips and exports. buildWindow needs the
// m_chart that buildChart creates, so the order of the two calls matters.
FrmVolumeColetado::FrmVolumeColetado(const volumecoletado::VolumeDiario &dados, const QString &periodo, QWidget *parent)
    : QDialog(parent), m_dados(dados), m_periodo(periodo)
{
    setObjectName(QStringLiteral("FrmVolumeColetado"));
    setWindowTitle(volumecoletado::Titulo);
    setModal(true);
    buildChart();
    buildWindow();
}

void FrmVolumeColetado::buildChart()
{
    // The chart is created without a parent; buildWindow hands it to the QChartView.
    m_chart = new QChart;
    m_chart->setTitle(volumecoletado::Titulo);
    QFont titleFont = m_chart->titleFont();
    // The title is drawn 3 points larger than the default font, in bold.
    titleFont.setPointSizeF(titleFont.pointSizeF() + 3);
    titleFont.setBold(true);
    m_chart->setTitleFont(titleFont);
    // Axis numbers follow the current locale's digit grouping and decimal mark.
    m_chart->setLocalizeNumbers(true);
    m_chart->setLocale(QLocale());
    m_chart->legend()->setAlignment(Qt::AlignBottom);
    // With animation off, each render shows the series in their final place. This includes an
    // export made just after the window opens.
    m_chart->setAnimationOptions(QChart::NoAnimation);
    m_chart->setBackgroundRoundness(0);

    // Labels sit under whole days, and under the one point of a one-day chart.
    auto *eixoX = new QCategoryAxis;
    eixoX->setObjectName(QStringLiteral("EixoDias"));
    eixoX->setTitleText(QStringLiteral("Dia"));
    // Each label is drawn at its own value (a day's midnight), not centred between two category
    // bounds.
    eixoX->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    const qsizetype dias = m_dados.dias.size();
    auto *eixoY = new QValueAxis;
    eixoY->setTitleText(QStringLiteral("Litros"));
    // The litres axis shows whole numbers only.
    eixoY->setLabelFormat(QStringLiteral("%.0f"));
    m_chart->addAxis(eixoX, Qt::AlignBottom);
    m_chart->addAxis(eixoY, Qt::AlignLeft);

    // addSerie raises maximo through its reference. Once every line is added, maximo holds the
    // highest value of any route or of the total.
    double maximo = 0;
    auto addSerie = [&](const QString &nome, const QList<double> &valores) {
        return this->addSerie(nome, valores, eixoX, eixoY, maximo);
    };
    // Past a dozen routes their legend is only a row of colours: the legend
    // keeps the total, and each line names itself under the mouse.
    const bool legendaDasRotas = m_dados.rotas.size() <= MaxRotasNaLegenda;
    // std::as_const keeps the range-for from detaching the implicitly shared list.
    for (const volumecoletado::Serie &rota : std::as_const(m_dados.rotas)) {
        QLineSeries *serie = addSerie(rota.nome, rota.litros);
        // Hidden markers keep the routes off the legend, but their lines are still drawn.
        if (!legendaDasRotas)
            for (QLegendMarker *m : m_chart->legend()->markers(serie))
                m->setVisible(false);
    }
    // The total is a line of its own when it differs from the only route's.
    if (m_dados.rotas.size() != 1) {
        QLineSeries *total = addSerie(QStringLiteral("Total"), m_dados.total);
        // The total is drawn dark and 3 wide so that it stands out among the route lines.
        QPen pen(QColor(0x20, 0x20, 0x20));
        pen.setWidthF(3);
        total->setPen(pen);
    }
    // With no days, the time axis keeps its default range and gets no labels.
    if (dias > 0) {
        // A one-day chart keeps half a day on each side of its point.
        const double margem = dias == 1 ? 12 * 3600 * 1000.0 : 0;
        eixoX->setRange(noEixo(m_dados.dias.first()) - margem, noEixo(m_dados.dias.last()) + margem);
        // The category axis measures its first category from this start value, so it must match
        // the lower end of the range.
        eixoX->setStartValue(noEixo(m_dados.dias.first()) - margem);
        // volumecoletado::rotulosEixo picks which days get a label and the date format they use.
        // Each label sits on that day's midnight.
        const volumecoletado::RotulosEixo rotulos = volumecoletado::rotulosEixo(m_dados.dias);
        for (const QDate &dia : rotulos.dias)
            eixoX->append(QLocale().toString(dia, rotulos.formato), noEixo(dia));
    }
    // Adding 5% leaves room above the highest point before rounding. A maximum of 3400 becomes
    // 3570, and niceMax turns that into 5000.
    eixoY->setRange(0, niceMax(maximo * 1.05));
    // Six ticks split 0 to 5000 into five steps of 1000, so the labels fall on round numbers.
    eixoY->setTickCount(6);
}

// One line of the chart; `maximo` grows to its highest value.
QLineSeries *FrmVolumeColetado::addSerie(const QString &nome, const QList<double> &valores, QAbstractAxis *eixoX,
                                         QAbstractAxis *eixoY, double &maximo)
{
    const qsizetype dias = m_dados.dias.size();
    auto *serie = new QLineSeries;
    serie->setName(nome);
    for (qsizetype i = 0; i < dias; ++i) {
        // QList::value returns 0 for an index past the end. A list shorter than the days is
        // therefore plotted as zeros, not read out of range.
        serie->append(noEixo(m_dados.dias.at(i)), valores.value(i));
        maximo = std::max(maximo, valores.value(i));
    }
    // Point markers are drawn only up to 62 days. Longer periods show just the line.
    serie->setPointsVisible(dias <= 62);
    m_chart->addSeries(serie);
    serie->attachAxis(eixoX);
    serie->attachAxis(eixoY);
    // A line names itself, the day and its litres under the mouse.
    connect(serie, &QLineSeries::hovered, this, [this, nome, valores](const QPointF &ponto, bool sobre) {
        if (!sobre) {
            QToolTip::hideText();
            return;
        }
        // The hovered position can lie anywhere on the line. Adding half a day before taking the
        // date rounds it to the nearest day: 23:00 on one day becomes 11:00 on the next, which is
        // the point the cursor is closest to.
        const QDate dia = QDateTime::fromMSecsSinceEpoch(qint64(ponto.x()) + 12 * 3600 * 1000).date();
        const qsizetype i = m_dados.dias.indexOf(dia);
        // A position that maps to no listed day shows no tooltip.
        if (i < 0)
            return;
        QToolTip::showText(QCursor::pos(),
                           QStringLiteral("%1\n%2: %3").arg(nome, QLocale().toString(dia, QStringLiteral("dd/MM/yyyy")),
                                                           litros(valores.value(i))),
                           m_view);
    });
    return serie;
}

// The period and the total above the chart, the buttons below it.
void FrmVolumeColetado::buildWindow()
{
    // paintOn renders this view's viewport, so exports copy the chart as it is laid out on screen.
    m_view = new QChartView(m_chart, this);
    m_view->setObjectName(QStringLiteral("GrfVolume"));
    m_view->setRenderHint(QPainter::Antialiasing);

    auto *periodoLabel = new QLabel(m_periodo, this);
    periodoLabel->setObjectName(QStringLiteral("LblPeriodo"));
    // This is the same text paintOn writes above the chart in the PNG, the PDF and the printout.
    auto *totalLabel = new QLabel(QStringLiteral("Total no período: ") + litros(m_dados.soma()), this);
    totalLabel->setObjectName(QStringLiteral("LblTotal"));
    QFont bold = totalLabel->font();
    bold.setBold(true);
    totalLabel->setFont(bold);

    auto *png = button(this, "BtnSalvarPng", QStringLiteral("Salvar PNG"));
    auto *pdf = button(this, "BtnSalvarPdf", QStringLiteral("Salvar PDF"));
    auto *imprimir = button(this, "BtnImprimir", QStringLiteral("Imprimir"));
    auto *fechar = button(this, "BtnFechar", QStringLiteral("Fechar"));

    auto *top = new QHBoxLayout;
    top->addWidget(periodoLabel);
    top->addStretch(1);
    top->addWidget(totalLabel);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(png);
    bottom->addWidget(pdf);
    bottom->addWidget(imprimir);
    bottom->addStretch(1);
    bottom->addWidget(fechar);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_view, 1);
    layout->addLayout(bottom);
    resize(1000, 640);

    connect(png, &QPushButton::clicked, this, [this] {
        // An empty path means the user cancelled, and nothing is written.
        const QString path = askFileName(QStringLiteral("png"), QStringLiteral("Imagem PNG (*.png)"));
        if (!path.isEmpty())
            savePng(path);
    });
    connect(pdf, &QPushButton::clicked, this, [this] {
        const QString path = askFileName(QStringLiteral("pdf"), QStringLiteral("Arquivo PDF (*.pdf)"));
        if (!path.isEmpty())
            savePdf(path);
    });
    connect(imprimir, &QPushButton::clicked, this, [this] { print(); });
    // Fechar closes the dialog by rejecting it, like Escape.
    connect(fechar, &QPushButton::clicked, this, &QDialog::reject);
}

FrmVolumeColetado::~FrmVolumeColetado() = default;

QString FrmVolumeColetado::askFileName(const QString &suffix, const QString &filter)
{
    // The suggested name is the report title followed by "." and the suffix, for example the title
    // plus ".pdf" for the PDF button.
    return ui::askFileName(this, {QStringLiteral("Salvar"), {filter}, volumecoletado::Titulo + QLatin1Char('.') + suffix, suffix});
}

namespace {

// The font of the line above the chart, for a page or an image that tall.
QFont headerFont(double height)
{
    QFont font;
    // The pixel size is one forty-fifth of the height, but at least 10. A 600 px tall image gets
    // 13 px; a 400 px one gets 10, not 8.
    font.setPixelSize(std::max(10, int(height / 45)));
    return font;
}

} // namespace

void FrmVolumeColetado::paintOn(QPainter &painter, const QRectF &target, const QFont &font) const
{
    // The period above the chart, the chart below it, both inside `target`.
    painter.save();
    painter.setFont(font);
    // The header line is 1.4 font heights tall. The metrics are taken for the painter's device, so
    // a PDF or printer sizes the line at its own resolution.
    const double line = QFontMetricsF(font, painter.device()).height() * 1.4;
    // Kept off the edges of an image, which has no margins of its own.
    const QRectF text(target.left() + line / 2, target.top(), target.width() - line, line);
    painter.setPen(Qt::black);
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, m_periodo);
    painter.drawText(text, Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("Total no período: ") + litros(m_dados.soma()));
    painter.restore();
    // The chart takes what is left of the target below the header line.
    const QRectF area(target.left(), target.top() + line, target.width(), target.height() - line);
    // KeepAspectRatio scales the viewport without stretching it. A page shaped differently from
    // the window leaves blank space beside or below the chart.
    m_view->render(&painter, area, m_view->viewport()->rect(), Qt::KeepAspectRatio);
}

void FrmVolumeColetado::paintOn(QPainter &painter, const QRectF &target) const
{
    paintOn(painter, target, headerFont(target.height()));
}

QImage FrmVolumeColetado::renderImage() const
{
    // The chart as large as on screen, the line above it added, as in the PDF.
    const QSize chart = m_view->viewport()->size() * m_view->devicePixelRatioF();
    const QFont font = headerFont(chart.height());
    // The image is one header line taller than the chart. The font is sized in pixels, so this
    // matches the line paintOn computes, and the chart area keeps the viewport's size.
    QImage image(chart.width(), chart.height() + int(std::ceil(QFontMetricsF(font).height() * 1.4)),
                 QImage::Format_ARGB32_Premultiplied);
    // The image starts uninitialised, so the white fill gives the chart and text a white
    // background.
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    paintOn(painter, QRectF(image.rect()), font);
    // The painter is ended so that all drawing is finished before the image is returned.
    painter.end();
    return image;
}

bool FrmVolumeColetado::savePng(const QString &path)
{
    const QImage image = renderImage();
    QSaveFile file(path);
    // With the fallback off, QSaveFile fails rather than write straight over the target when it
    // cannot use a temporary file. An existing file then stays as it was.
    file.setDirectWriteFallback(false);
    // Each step runs only if the previous one succeeded, and commit is what replaces the target.
    if (!file.open(QIODevice::WriteOnly) || !image.save(&file, "PNG") || !file.commit()) {
        // The reason is read before cancelWriting, which could otherwise change the error the file
        // reports.
        const QString reason = file.errorString();
        file.cancelWriting();
        ui::MessageBox::error(this, QStringLiteral("Não foi possível gravar o arquivo \"%1\".\r%2")
                                        .arg(QDir::toNativeSeparators(path), reason));
        return false;
    }
    return true;
}

bool FrmVolumeColetado::savePdf(const QString &path)
{
    QSaveFile file(path);
    file.setDirectWriteFallback(false);
    bool ok = file.open(QIODevice::WriteOnly);
    if (ok) {
        // The writer draws into the QSaveFile's temporary file, and its block ends before the
        // commit below.
        QPdfWriter writer(&file);
        writer.setTitle(volumecoletado::Titulo);
        writer.setCreator(QStringLiteral("Ordalya"));
        // The page is A4 landscape at 150 dpi with 10 mm margins all round, and paintOn lays out
        // in the writer's device pixels.
        writer.setResolution(150);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(10, 10, 10, 10),
                                         QPageLayout::Millimeter));
        QPainter painter;
        ok = painter.begin(&writer);
        if (ok) {
            paintOn(painter, QRectF(QPointF(0, 0), QSizeF(writer.width(), writer.height())));
            // end finishes the PDF, and its result decides whether the file is committed.
            ok = painter.end();
        }
    }
    // A write error on the file counts as a failure even when the painter reported success.
    ok = ok && file.error() == QFileDevice::NoError && file.commit();
    if (!ok) {
        const QString reason = file.errorString();
        file.cancelWriting();
        ui::MessageBox::error(this, QStringLiteral("Não foi possível gravar o arquivo \"%1\".\r%2")
                                        .arg(QDir::toNativeSeparators(path), reason));
    }
    return ok;
}

bool FrmVolumeColetado::print()
{
    // Without any queue the dialog still offers printing to a file.
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    // With no default printer, the printer is built without one, and the dialog can still print to
    // a file.
    auto printer = info.isNull() ? std::make_unique<QPrinter>(QPrinter::HighResolution)
                                 : std::make_unique<QPrinter>(info, QPrinter::HighResolution);
    printer->setDocName(volumecoletado::Titulo);
    printer->setPageOrientation(QPageLayout::Landscape);
    QPrintDialog dialog(printer.get(), this);
    dialog.setObjectName(QStringLiteral("DlgImprimir"));
    dialog.setWindowTitle(QStringLiteral("Imprimir"));
    dialog.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintShowPageSize);
    // A cancelled dialog returns false without showing any message.
    if (ui::Modal::exec(&dialog) != QDialog::Accepted)
        return false;
    return print(*printer);
}

bool FrmVolumeColetado::print(QPrinter &printer)
{
    // bandreport::PrinterFileGuard wraps the printer's output. Its ok, commit and error results
    // decide success and fill in the message shown on failure.
    bandreport::PrinterFileGuard file(printer);
    QPainter painter;
    bool ok = file.ok() && painter.begin(&printer);
    if (ok) {
        // bandreport::copiesToPaint gives how many copies are painted here. Each copy after the
        // first starts on a new page.
        const int copies = bandreport::copiesToPaint(printer);
        for (int c = 0; c < copies && ok; ++c) {
            if (c > 0)
                ok = printer.newPage();
            if (ok)
                paintOn(painter, QRectF(QPointF(0, 0), QSizeF(printer.width(), printer.height())));
        }
        // painter.end is evaluated first, so the painter is always ended even after a failed
        // newPage. A printer left in the Error state also counts as failure.
        ok = painter.end() && ok && printer.printerState() != QPrinter::Error;
    }
    ok = ok && file.commit();
    if (!ok)
        ui::MessageBox::error(this, file.error().isEmpty() ? QStringLiteral("Não foi possível imprimir o gráfico.")
                                                           : QStringLiteral("Não foi possível imprimir o gráfico.\r%1").arg(file.error()));
    return ok;
}
