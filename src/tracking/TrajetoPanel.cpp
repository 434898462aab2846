/*
 * The trajectory panel: four period boxes, "Visualizar Trajeto", "Gravar Mapa", a label for the
 * device name and a map. Pressing "Visualizar Trajeto" checks that the map is ready, that
 * devicesQuery's current row holds a device and that both period bounds parse. It then reads the
 * trajectory with tracking::leTrajeto in a background task and draws the path as one line, plus a
 * green pin for each collection. m_drawing keeps a second press from starting another drawing
 * while one runs. "Gravar Mapa" writes the map as a JPEG to tracking::snapshotPath.
 */
#include "TrajetoPanel.h"

#include "TrackingLogic.h"
#include "data/AppContext.h"
#include "data/ConnectionState.h"
#include "platform/db/Database.h"
#include "platform/db/Job.h"
#include "platform/db/Query.h"
#include "platform/map/MapView.h"
#include "platform/ui/BackgroundTask.h"
#include "platform/ui/Guard.h"
#include "platform/ui/MaskEdit.h"
#include "platform/ui/MessageBox.h"

#include <QDate>
#include <QDir>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QVBoxLayout>

namespace {

// Gives an empty QVariant when there is no query, it is closed or empty, or it lacks the field, so
// the callers see an empty text.
QVariant currentValue(const db::Query *q, const QString &field)
{
    if (!q || !q->isOpen() || q->isEmpty() || q->fieldIndex(field) < 0)
        return QVariant();
    return q->field(field).value();
}

} // namespace

TrajetoPanel::TrajetoPanel(AppContext &ctx, QWidget *parent) : QWidget(parent), m_ctx(ctx)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    auto *filtro = new QGroupBox(QStringLiteral("Filtro"), this);
    filtro->setObjectName(QStringLiteral("sGroupBox2"));
    auto *fl = new QHBoxLayout(filtro);
    fl->setContentsMargins(6, 2, 6, 4);
    // Adds a caption tied to its box as buddy, fixes the box width and leaves 8 pixels before the
    // next pair.
    auto labelled = [filtro, fl](const QString &caption, QWidget *w, int width) {
        auto *l = new QLabel(caption, filtro);
        l->setBuddy(w);
        w->setFixedWidth(width);
        fl->addWidget(l);
        fl->addWidget(w);
        fl->addSpacing(8);
    };
    // Widths are measured from a sample text one character longer than the content, plus a fixed
    // margin.
    const int dateWidth = fontMetrics().horizontalAdvance(QStringLiteral("00/00/00000")) + 34;
    const int timeWidth = fontMetrics().horizontalAdvance(QStringLiteral("00:00:000")) + 14;

    m_dataInicial = new ui::DateEdit(filtro);
    m_dataInicial->setObjectName(QStringLiteral("sDateEdit1"));
    m_dataInicial->setMaxLength(10);
    labelled(QStringLiteral("Data Inicial"), m_dataInicial, dateWidth);
    // Mask blanks show as '_', which periodBound's parsing turns into spaces before checking the
    // parts.
    m_horaInicial = new ui::MaskEdit(QStringLiteral("!90:00:00;1;_"), filtro);
    m_horaInicial->setObjectName(QStringLiteral("sMaskEdit1"));
    labelled(QStringLiteral("Hora Inicial"), m_horaInicial, timeWidth);
    m_dataFinal = new ui::DateEdit(filtro);
    m_dataFinal->setObjectName(QStringLiteral("sDateEdit4"));
    m_dataFinal->setMaxLength(10);
    labelled(QStringLiteral("Data Final"), m_dataFinal, dateWidth);
    m_horaFinal = new ui::MaskEdit(QStringLiteral("!90:00:00;1;_"), filtro);
    m_horaFinal->setObjectName(QStringLiteral("sMaskEdit2"));
    labelled(QStringLiteral("Hora Final"), m_horaFinal, timeWidth);

    m_visualizar = new QPushButton(QStringLiteral("Visualizar Trajeto"), filtro);
    m_visualizar->setObjectName(QStringLiteral("sBitBtn1"));
    m_gravar = new QPushButton(QStringLiteral("Gravar Mapa"), filtro);
    m_gravar->setObjectName(QStringLiteral("sBitBtn2"));
    fl->addWidget(m_visualizar);
    fl->addWidget(m_gravar);
    fl->addSpacing(12);
    m_nome = new QLabel(filtro);
    m_nome->setObjectName(QStringLiteral("sLabel24"));
    QFont bold = m_nome->font();
    bold.setBold(true);
    m_nome->setFont(bold);
    fl->addWidget(m_nome, 1);
    layout->addWidget(filtro);

    m_map = new maps::MapView(this);
    m_map->setObjectName(QStringLiteral("GMMap2"));
    m_map->setMinimumHeight(160);
    m_map->setLineStyle(maps::LineStyle{}); // red, weight 2, one green closed arrow
    layout->addWidget(m_map, 1);

    connect(m_visualizar, &QPushButton::clicked, this, [this] { ui::guard(this, [this] { sBitBtn1Click(); }); });
    connect(m_gravar, &QPushButton::clicked, this, [this] { ui::guard(this, [this] { sBitBtn2Click(); }); });
    connect(m_map, &maps::MapView::afterPageLoaded, this, &TrajetoPanel::GMMap2AfterPageLoaded);
    connect(m_map, &maps::MapView::downloadComplete, this, &TrajetoPanel::WebBrowser2DownloadComplete);
}

TrajetoPanel::~TrajetoPanel() = default;

void TrajetoPanel::activateMap()
{
    m_map->activate(m_ctx.config()); // an active map announces its readiness again
}

void TrajetoPanel::resetPeriod()
{
    // The default period is the whole of today, from 00:00:00 to 23:59:59.
    const QDate today = QDate::currentDate();
    m_dataInicial->setDate(today);
    m_dataFinal->setDate(today);
    m_horaInicial->setText(QStringLiteral("00:00:00"));
    m_horaFinal->setText(QStringLiteral("23:59:59"));
}

void TrajetoPanel::GMMap2AfterPageLoaded(bool)
{
    m_map->buildOnce();
}

void TrajetoPanel::WebBrowser2DownloadComplete()
{
    m_ctx.setMapReady(AppContext::TrajectoryMap, true);
}

void TrajetoPanel::sBitBtn1Click()
{
    // A second press while a drawing is under way (from a test, or a queued
    // event) is ignored.
    if (m_drawing)
        return;
    m_drawing = true;
    // The flag is cleared on every way out, including early returns and exceptions from the
    // background read.
    auto done = qScopeGuard([this] { m_drawing = false; });

    if (!m_ctx.mapReady(AppContext::TrajectoryMap)) {
        ui::MessageBox::information(this, QStringLiteral("Aguarde inicialização do Servidor."));
        return;
    }
    m_nome->clear();
    m_map->clearLinePoints();

    // devicesQuery may be unset; currentValue then gives an empty device and the "no device"
    // message.
    db::Query *devices = devicesQuery ? devicesQuery() : nullptr;
    const QString device = currentValue(devices, QStringLiteral("DIS_ID")).toString();
    if (device.isEmpty()) {
        ui::MessageBox::information(this, QStringLiteral("Não foi selecionado dispositivo"));
        return;
    }

    // The period as the boxes show it; a box without a date or time is named
    // instead of leaving the database to fail on the conversion.
    const tracking::PeriodBound ini = tracking::periodBound(m_dataInicial->maskedText(), m_horaInicial->maskedText(),
                                                            QStringLiteral("Data Inicial"), QStringLiteral("Hora Inicial"));
    const tracking::PeriodBound fim = tracking::periodBound(m_dataFinal->maskedText(), m_horaFinal->maskedText(),
                                                            QStringLiteral("Data Final"), QStringLiteral("Hora Final"));
    // The start bound is checked before the end bound, so only the first failing box is named.
    for (const tracking::PeriodBound *b : {&ini, &fim}) {
        if (!b->ok()) {
            ui::MessageBox::information(this, b->error);
            return;
        }
    }

    // The device's name is read when the button is pressed and shown only once the read has
    // finished.
    const QString nome = currentValue(devices, QStringLiteral("DIS_NOMEAMIGAVEL")).toString();
    // Only a connection description is passed to the job, so leTrajeto reads through its own
    // attachment rather than the page's database object.
    const db::Connection coletas = m_ctx.connections().forJob(ConnectionState::Coletas);
    // The lambda captures the device and both bound texts by value and its result is returned here
    // as the trajectory.
    const tracking::Trajeto trajeto = ui::runInBackground(
        this, QStringLiteral("Lendo o trajeto…"), [coletas, device, inicio = ini.text, fim = fim.text](db::JobControl &job) {
            return tracking::leTrajeto(job, coletas, device, inicio, fim);
        });

    m_nome->setText(nome);
    // The whole path in one call to the page.
    m_map->addLinePoints(trajeto.pontos);
    m_map->centerOnLine();
    m_map->fitToLine();

    // Earlier pins are cleared only after the read, so a failed read leaves them on the map.
    m_map->clearMarkers();
    for (const tracking::ColetaTrajeto &c : trajeto.coletas) {
        const int marker = m_map->addMarker(c.posicao.lat, c.posicao.lng, tracking::markerTitle(c.razao, c.dataHora));
        m_map->setMarkerType(marker, maps::MarkerType::Colored);
        m_map->setMarkerColor(marker, tracking::Green);
    }
}

void TrajetoPanel::sBitBtn2Click()
{
    const QString path = tracking::snapshotPath();
    // When the snapshot cannot be written, an error box names the path in the platform's
    // separators and no confirmation is shown.
    if (!m_map->saveJpeg(path)) {
        ui::MessageBox::error(this, QStringLiteral("Não foi possível gravar o arquivo ") + QDir::toNativeSeparators(path));
        return;
    }
    ui::MessageBox::information(this, QStringLiteral("Arquivo salvo em ") + QDir::toNativeSeparators(path));
}
