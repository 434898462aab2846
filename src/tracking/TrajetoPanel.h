#pragma once

#include <QWidget>
#include <functional>

class AppContext;
class QLabel;
class QPushButton;
namespace db { class Query; }
namespace maps { class MapView; }
namespace ui {
class DateEdit;
class MaskEdit;
}

// Group "Filtro" and the trajectory map of the page "Configurações": the path
// of the current device of the devices list over a period, with the
// collections of that device's loads in the period.
class TrajetoPanel : public QWidget {
    Q_OBJECT
public:
    explicit TrajetoPanel(AppContext &ctx, QWidget *parent = nullptr);
    ~TrajetoPanel() override;

    // The devices list's query (its current row is the device drawn).
    std::function<db::Query *()> devicesQuery;

    void activateMap();
    // "Atualizar Lista de Dispositivos" also resets the period: today, whole.
    void resetPeriod();

    maps::MapView *GMMap2() const { return m_map; }

public slots:
    void sBitBtn1Click(); // "Visualizar Trajeto"
    void sBitBtn2Click(); // "Gravar Mapa"
    void GMMap2AfterPageLoaded(bool first);
    void WebBrowser2DownloadComplete();

private:
    AppContext &m_ctx;
    ui::DateEdit *m_dataInicial;
    ui::MaskEdit *m_horaInicial;
    ui::DateEdit *m_dataFinal;
    ui::MaskEdit *m_horaFinal;
    QPushButton *m_visualizar;
    QPushButton *m_gravar;
    QLabel *m_nome;
    maps::MapView *m_map;
    bool m_drawing = false;
};
