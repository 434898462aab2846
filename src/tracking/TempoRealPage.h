#pragma once

#include <QWidget>

class AppContext;
class QCheckBox;
class QGroupBox;
class QLabel;
class QTimer;
namespace db { class Query; }
namespace maps { class MapView; }

// The page "Rastreamento dos Veículos": the fleet's last positions, refreshed
// by Timer1 while the page is in front and "Atualizar Automaticamente" is ticked.
class TempoRealPage : public QWidget {
    Q_OBJECT
public:
    explicit TempoRealPage(AppContext &ctx, QWidget *parent = nullptr);
    ~TempoRealPage() override;

    void activateMap();
    // Called by the main window's page change: whether this page is in front.
    // Entering enables Timer1; leaving disables it.
    void pageChanged(bool inFront);

    maps::MapView *GMMap3() const { return m_map; }
    QTimer *Timer1() const { return m_timer; }
    db::Query *QTempoReal() const { return m_query; }
    bool busy() const { return m_busy; }
    bool inFront() const { return m_inFront; }
    // Whether the last refresh failed (the status line tells why).
    bool failing() const { return m_failing; }
    QLabel *statusLine() const { return m_status; }

public slots:
    void Timer1Timer();
    void GMMap3AfterPageLoaded(bool first);
    void WebBrowser3DownloadComplete();

private:
    void refresh();
    void showFailure(const QString &text);
    // The collections database is back (the main window's "Reconectar"):
    // the status line goes and the ticks draw again.
    void connectionBack();

    AppContext &m_ctx;
    QCheckBox *m_auto;
    QGroupBox *m_listar;
    maps::MapView *m_map;
    QTimer *m_timer;
    db::Query *m_query;
    bool m_busy = false;
    bool m_inFront = false;
    bool m_failing = false;
    QLabel *m_status = nullptr;
};
