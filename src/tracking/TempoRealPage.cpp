#include "TempoRealPage.h"

#include "TrackingLogic.h"
#include "data/AppContext.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/map/MapSettings.h"
#include "platform/map/MapView.h"
#include "platform/ui/Guard.h"
#include "platform/ui/MessageBox.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTcpSocket>
#include <QTimer>
#include <QVBoxLayout>

namespace {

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
    group->addButton(todos, 0);
    group->addButton(selecionados, 1);
    rl->addWidget(todos, 0, 0);
    rl->addWidget(selecionados, 0, 1);
    todos->setChecked(true);
    m_listar->setEnabled(false); // nothing in the program enables it
    tl->addWidget(m_listar);
    connect(group, &QButtonGroup::idClicked, this, &TempoRealPage::sRadioGroup2Changing);

    m_checkList = new QListWidget(top);
    m_checkList->setObjectName(QStringLiteral("sCheckListBox1"));
    m_checkList->setMaximumHeight(60);
    m_checkList->setVisible(false);
    tl->addWidget(m_checkList);
    m_ids = new QListWidget(top);
    m_ids->setObjectName(QStringLiteral("sListBox1"));
    m_ids->setMaximumHeight(60);
    m_ids->setVisible(false);
    tl->addWidget(m_ids);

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

    m_timer = new QTimer(this);
    m_timer->setObjectName(QStringLiteral("Timer1"));
    m_timer->setInterval(tracking::IntervalLook);
    connect(m_timer, &QTimer::timeout, this, &TempoRealPage::Timer1Timer);

    m_query = new db::Query(ctx.DBColetas(), ctx.TR(), this);
    m_query->setObjectName(QStringLiteral("QTempoReal"));
    m_query->setSql(tracking::tempoRealSql());

    connect(m_map, &maps::MapView::afterPageLoaded, this, &TempoRealPage::GMMap3AfterPageLoaded);
    connect(m_map, &maps::MapView::downloadComplete, this, &TempoRealPage::WebBrowser3DownloadComplete);
}

TempoRealPage::~TempoRealPage() = default;

namespace {
constexpr int ProbeTimeoutMs = 3000;
}

void TempoRealPage::activateMap()
{
    if (!m_map->isActive())
        m_map->setSettings(maps::mapSettingsFromIni(m_ctx.config()));
    m_map->activate(); // an active map announces its readiness again
}

void TempoRealPage::pageChanged(bool inFront)
{
    m_inFront = inFront;
    if (!inFront) {
        m_timer->stop(); // the interval stays as it is
        return;
    }
    m_checkList->clear();
    m_ids->clear();
    {
        db::Query q(m_ctx.DBColetas(), m_ctx.TR());
        q.setSql(tracking::dispositivosLiberadosSql());
        q.setParam(QStringLiteral("DIS_LIBERADO"), QStringLiteral("S"));
        q.open();
        while (!q.eof()) {
            auto *item = new QListWidgetItem(q.field(QStringLiteral("DIS_NOMEAMIGAVEL")).asString(), m_checkList);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(Qt::Unchecked);
            m_ids->addItem(q.field(QStringLiteral("DIS_ID")).asString());
            q.next();
        }
    }
    if (!m_timer->isActive())
        m_timer->start();
}

void TempoRealPage::sRadioGroup2Changing(int newIndex)
{
    m_checkList->setVisible(newIndex > 0);
}

void TempoRealPage::GMMap3AfterPageLoaded(bool)
{
    if (m_built)
        return;
    m_built = true;
    m_map->build();
    m_map->setZoom(1);
}

void TempoRealPage::WebBrowser3DownloadComplete()
{
    m_ctx.setMapReady(AppContext::RealTimeMap, true);
}

void TempoRealPage::Timer1Timer()
{
    const tracking::TickDecision tick =
        tracking::timerTick(m_ctx.mapReady(AppContext::RealTimeMap), m_auto->isChecked(), m_inFront, m_busy);
    m_timer->setInterval(tick.interval);
    if (!tick.refresh)
        return;
    if (m_failing && m_ctx.DBColetas()->isConnectionLost()) {
        probeServer();
        return;
    }
    m_busy = true;
    // Released whatever happens, once the error (if any) has been read, so
    // that a later tick refreshes again.
    auto release = qScopeGuard([this] { m_busy = false; });
    // One message per outage: the first failing tick shows it, the next ones
    // only keep the status line; the first refresh that works clears both,
    // and the ticks go on by themselves meanwhile.
    QString text;
    bool lost = false;
    try {
        refresh();
        if (m_failing) {
            m_failing = false;
            m_status->clear();
            m_status->setVisible(false);
        }
        return;
    } catch (const db::DbError &e) {
        text = e.message();
        lost = e.isConnectionLost();
        if (lost && !m_failing)
            ui::reportConnectionLoss(this, e);
    } catch (const std::exception &e) {
        text = QString::fromUtf8(e.what());
    }
    m_status->setText(QStringLiteral("Atualização automática interrompida: ") + QString(text).replace(QLatin1Char('\r'), QLatin1Char(' ')));
    m_status->setVisible(true);
    if (!m_failing && !lost)
        ui::MessageBox::error(this, text);
    m_failing = true;
}

void TempoRealPage::probeServer()
{
    QString host;
    quint16 port = 0;
    if (m_probe || !db::Database::serverAddress(m_ctx.DBColetas()->databaseName(), &host, &port))
        return;
    m_probe = new QTcpSocket(this);
    QTcpSocket *probe = m_probe;
    auto finish = [this, probe] {
        if (m_probe != probe)
            return;
        m_probe = nullptr;
        probe->abort();
        probe->deleteLater();
    };
    connect(probe, &QTcpSocket::connected, this, [this, finish] {
        finish();
        reattach();
    });
    connect(probe, &QTcpSocket::errorOccurred, this, [finish] { finish(); });
    QTimer::singleShot(ProbeTimeoutMs, probe, finish);
    probe->connectToHost(host, port);
}

void TempoRealPage::reattach()
{
    db::Database *coletas = m_ctx.DBColetas();
    if (!coletas->isConnectionLost())
        return;
    try {
        coletas->close(); // drops the dead attachment without a word to the server
        coletas->open();
    } catch (const db::DbError &) {
        return; // the port answered but the database did not: the next tick asks again
    }
    Timer1Timer();
}

void TempoRealPage::refresh()
{
    db::Query &q = *m_query;
    q.close();
    q.setParam(QStringLiteral("PAR1"), QStringLiteral("A"));
    q.open();
    m_map->clearMarkers();
    int counter = 0;
    while (!q.eof()) {
        const double lat = q.field(QStringLiteral("LATITUDE")).asDouble();
        const double lng = q.field(QStringLiteral("LONGITUDE")).asDouble();
        if (lat == 0 && lng == 0) {
            q.next();
            continue;
        }
        m_map->addMarker(lat, lng,
                         tracking::markerTitle(q.field(QStringLiteral("NOME")).value(), q.field(QStringLiteral("DATA_HORA")).value()));
        if (const auto colour = tracking::markerColor(q.field(QStringLiteral("EMCARGA")).value(),
                                                      q.field(QStringLiteral("DIFERENCA")).value())) {
            m_map->setMarkerType(counter, maps::MarkerType::Colored);
            m_map->setMarkerColor(counter, *colour);
        }
        ++counter;
        q.next();
    }
    m_map->fitToMarkers();
    q.close();
}
