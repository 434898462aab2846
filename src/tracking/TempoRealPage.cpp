/*
 * The real-time tracking page: a top panel with the "Atualizar Automaticamente" box, a disabled
 * list choice and four colour legends, above a map refreshed by a timer. Each timer tick asks
 * tracking::timerTick whether to refresh and how long to wait before the next tick. A refresh
 * reopens QTempoReal with PAR1 = "A", draws one pin per row that has a position, colours it by
 * load state and age, and fits the map to the pins. m_busy keeps refreshes from overlapping,
 * m_inFront follows pageChanged, and m_failing keeps one message per outage until a refresh works
 * or the collections connection comes back.
 */
#include "TempoRealPage.h"

#include "TrackingLogic.h"
#include "data/AppContext.h"
#include "data/ConnectionState.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/map/MapView.h"
#include "platform/ui/Guard.h"
#include "platform/ui/MessageBox.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Builds a bold white-on-colour legend label; colour.name() gives "#RRGGBB" for the style sheet,
// so Green becomes "#008000".
QLabel *legend(const char *name, const QString &text, const QColor &colour, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setAutoFillBackground(true);
    l->setStyleSheet(QStringLiteral("QLabel { background-color: %1; color: #FFFFFF; font-weight: bold; padding: 2px 6px; }")
                         .arg(colour.name()));
    return l;
}

} // namespace

TempoRealPage::TempoRealPage(AppContext &ctx, QWidget *parent) : QWidget(parent), m_ctx(ctx)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    auto *top = new QFrame(this);
    top->setObjectName(QStringLiteral("sPanel1"));
    top->setFrameShape(QFrame::StyledPanel);
    auto *tl = new QHBoxLayout(top);
    tl->setContentsMargins(6, 4, 6, 4);

    m_auto = new QCheckBox(QStringLiteral("Atualizar Automaticamente"), top);
    m_auto->setObjectName(QStringLiteral("sCheckBox1"));
    // Ticked from the start, so refreshing begins as soon as the map is ready and the page is in
    // front.
    m_auto->setChecked(true);
    tl->addWidget(m_auto);

    m_listar = new QGroupBox(QStringLiteral("Listar"), top);
    m_listar->setObjectName(QStringLiteral("sRadioGroup2"));
    auto *rl = new QGridLayout(m_listar);
    rl->setContentsMargins(6, 2, 6, 2);
    auto *group = new QButtonGroup(m_listar);
    auto *todos = new QRadioButton(QStringLiteral("Todos"), m_listar);
    todos->setObjectName(QStringLiteral("sRadioGroup2_0"));
    auto *selecionados = new QRadioButton(QStringLiteral("Somente Selecionados"), m_listar);
    selecionados->setObjectName(QStringLiteral("sRadioGroup2_1"));
    // The ids 0 and 1 give each radio button its position in the group.
    group->addButton(todos, 0);
    group->addButton(selecionados, 1);
    rl->addWidget(todos, 0, 0);
    rl->addWidget(selecionados, 0, 1);
    todos->setChecked(true);
    m_listar->setEnabled(false); // nothing in the program enables it
    tl->addWidget(m_listar);

    tl->addStretch(1);
    auto *legends = new QGridLayout;
    legends->setSpacing(3);
    legends->addWidget(legend("sLabel25", QStringLiteral("Em carga - Comunicação a menos de 10 minutos."), tracking::Green, top), 0, 0);
    legends->addWidget(legend("sLabel26", QStringLiteral("Em carga - Comunicação a mais de 10 minutos."), tracking::Blue, top), 1, 0);
    legends->addWidget(legend("sLabel27", QStringLiteral("Sem carga - Comunicação a menos de 10 minutos."), tracking::Yellow, top), 0, 1);
    legends->addWidget(legend("sLabel28", QStringLiteral("Sem carga - Comunicação a mais de 10 minutos."), tracking::Red, top), 1, 1);
    tl->addLayout(legends);
    layout->addWidget(top);

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("LblSituacaoTempoReal"));
    m_status->setStyleSheet(QStringLiteral("QLabel { color: #B00000; font-weight: bold; padding: 2px 6px; }"));
    m_status->setVisible(false);
    layout->addWidget(m_status);

    m_map = new maps::MapView(this);
    m_map->setObjectName(QStringLiteral("GMMap3"));
    layout->addWidget(m_map, 1);

    // The timer is only created here and is started by pageChanged; its interval starts at
    // IntervalLook and each tick sets it again.
    m_timer = new QTimer(this);
    m_timer->setObjectName(QStringLiteral("Timer1"));
    m_timer->setInterval(tracking::IntervalLook);
    connect(m_timer, &QTimer::timeout, this, &TempoRealPage::Timer1Timer);

    // Bound to the shared collections database and transaction; the statement is set once and
    // reopened on every refresh.
    m_query = new db::Query(ctx.DBColetas(), ctx.TR(), this);
    m_query->setObjectName(QStringLiteral("QTempoReal"));
    m_query->setSql(tracking::tempoRealSql());

    connect(m_map, &maps::MapView::afterPageLoaded, this, &TempoRealPage::GMMap3AfterPageLoaded);
    connect(m_map, &maps::MapView::downloadComplete, this, &TempoRealPage::WebBrowser3DownloadComplete);
    // Only the collections base coming back clears the failure state; other bases are ignored.
    connect(&ctx.connections(), &ConnectionState::back, this, [this](ConnectionState::Base base) {
        if (base == ConnectionState::Coletas)
            connectionBack();
    });
}

TempoRealPage::~TempoRealPage() = default;

void TempoRealPage::activateMap()
{
    m_map->activate(m_ctx.config()); // an active map announces its readiness again
}

void TempoRealPage::pageChanged(bool inFront)
{
    // Kept for timerTick, which refreshes only while the page is in front.
    m_inFront = inFront;
    if (!inFront) {
        m_timer->stop(); // the interval stays as it is
        return;
    }
    // Checked first because starting an active QTimer restarts its countdown, which would push
    // back the pending tick.
    if (!m_timer->isActive())
        m_timer->start();
}

void TempoRealPage::GMMap3AfterPageLoaded(bool)
{
    m_map->buildOnce();
}

void TempoRealPage::WebBrowser3DownloadComplete()
{
    // Until this is set, every tick fails the map-ready condition and only waits IntervalLook.
    m_ctx.setMapReady(AppContext::RealTimeMap, true);
}

void TempoRealPage::Timer1Timer()
{
    // Example: with the map ready, the box ticked, the page in front and no refresh running, the
    // result is refresh with a next interval of 30000 ms; if any condition fails, nothing is drawn
    // and the next tick comes in 5000 ms.
    const tracking::TickDecision tick =
        tracking::timerTick(m_ctx.mapReady(AppContext::RealTimeMap), m_auto->isChecked(), m_inFront, m_busy);
    // Set before the early return, so a waiting page checks again every 5 s and a refreshed one
    // waits 30 s.
    m_timer->setInterval(tick.interval);
    if (!tick.refresh)
        return;
    // While the connection is lost the page waits for the main window's
    // "Reconectar" (whoever met the loss told the operator): it never
    // reopens the shared database itself.
    if (m_ctx.connections().isLost(ConnectionState::Coletas)) {
        // Only the first tick of an outage writes the status line; later ticks leave it as it is.
        if (!m_failing)
            showFailure(m_ctx.DBColetas()->connectionLostMessage());
        return;
    }
    // Set before the refresh so that a tick arriving during it gets busy = true from timerTick and
    // does not refresh.
    m_busy = true;
    // Released whatever happens, once the error (if any) has been read, so
    // that a later tick refreshes again.
    auto release = qScopeGuard([this] { m_busy = false; });
    // One message per outage: the first failing tick shows it, the next ones
    // only keep the status line; the first refresh that works clears both.
    try {
        refresh();
        // A refresh that works after failing ones clears the status line and the failing flag.
        if (m_failing)
            connectionBack();
    } catch (const db::DbError &e) {
        // Only the first failure of an outage shows a dialog: a lost connection goes through
        // ui::reportConnectionLoss, any other database error through an error box.
        if (e.isConnectionLost() && !m_failing)
            ui::reportConnectionLoss(this, e);
        else if (!m_failing)
            ui::MessageBox::error(this, e.message());
        // Runs on every failing tick, so the status line always shows the latest error.
        showFailure(e.message());
    } catch (const std::exception &e) {
        if (!m_failing)
            ui::MessageBox::error(this, QString::fromUtf8(e.what()));
        showFailure(QString::fromUtf8(e.what()));
    }
}

void TempoRealPage::showFailure(const QString &text)
{
    // The text is copied before carriage returns are replaced with spaces, because the parameter
    // is a const reference.
    m_status->setText(QStringLiteral("Atualização automática interrompida: ") + QString(text).replace(QLatin1Char('\r'), QLatin1Char(' ')));
    m_status->setVisible(true);
    m_failing = true;
}

void TempoRealPage::connectionBack()
{
    m_failing = false;
    m_status->clear();
    m_status->setVisible(false);
}

void TempoRealPage::refresh()
{
    db::Query &q = *m_query;
    // Closed first so that the PAR1 value set next is used when the query opens again.
    q.close();
    q.setParam(QStringLiteral("PAR1"), QStringLiteral("A"));
    q.open();
    // Cleared only after open has succeeded, so a failing open leaves the earlier pins on the map.
    m_map->clearMarkers();
    // Counts only the pins added since clearMarkers; rows without a position are skipped and do
    // not count, so counter is the index of the pin just added.
    int counter = 0;
    while (!q.eof()) {
        const double lat = q.field(QStringLiteral("LATITUDE")).asDouble();
        const double lng = q.field(QStringLiteral("LONGITUDE")).asDouble();
        // A row at exactly 0,0 has no position and gets no pin.
        if (lat == 0 && lng == 0) {
            q.next();
            continue;
        }
        m_map->addMarker(lat, lng,
                         tracking::markerTitle(q.field(QStringLiteral("NOME")).value(), q.field(QStringLiteral("DATA_HORA")).value()));
        // With no colour (EMCARGA neither "S" nor "N") the pin keeps the standard look.
        if (const auto colour = tracking::markerColor(q.field(QStringLiteral("EMCARGA")).value(),
                                                      q.field(QStringLiteral("DIFERENCA")).value())) {
            m_map->setMarkerType(counter, maps::MarkerType::Colored);
            m_map->setMarkerColor(counter, *colour);
        }
        ++counter;
        q.next();
    }
    // The view is fitted once, after every pin has been added.
    m_map->fitToMarkers();
    q.close();
}
