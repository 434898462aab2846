#pragma once

#include <QWidget>

#include <memory>
#include <optional>

class AppContext;
class QPushButton;
class QTabWidget;
class QButtonGroup;
class QAction;

#include "ReviewLogic.h"

namespace db { class Query; }
namespace maps { class MapView; }

namespace ui {
class DataGrid;
class ListModel;
}
namespace review {
using ui::DataGrid;
using ui::ListModel;
}

// The page "Cargas": load list with its filter and navigation, the load's
// details with its collections and the collection map, and the bottom row of
// buttons (the confirmation, report and user buttons are wired by the main
// window to their own areas).
class CargasPage : public QWidget {
    Q_OBJECT
public:
    explicit CargasPage(AppContext &ctx, QWidget *parent = nullptr);
    ~CargasPage() override;

    db::Query *QCargas() const;
    db::Query *QColetas() const;
    int currentLoad() const;            // CAR_CODIGO of the current row, 0 when none

    maps::MapView *GMMap1() const;
    review::DataGrid *GridPedidos() const;
    review::DataGrid *sDBGrid2() const;
    QTabWidget *sPageControl1() const;  // inner pages "Cargas" / "Detalhes da Carga"
    QTabWidget *sPageControl3() const;  // "Lista de Coletas" / "Detalhamento da Coleta"
    QButtonGroup *listarCargas() const; // the options of "Listar Cargas"

    // Starts loading the collection map's page (does nothing when active).
    void activateMap();

    // Period and route of the filter row (applied by the next refresh).
    review::FiltroExtra filtroExtra() const;
    void setFiltroExtra(const review::FiltroExtra &filtro);
    // Moves the current load to that load in the open list (refreshing a
    // closed one first); false when the list does not hold it.
    bool irParaCarga(int carga);
    // Brings the load number search to the front with the focus in it.
    void focusBuscaCarga();

public slots:
    // Each throws db::DbError; the buttons run them under the error guard.
    void BtnAtualizarClick();
    void BtnPrimeiroClick();
    void BtnAnteriorClick();
    void BtnProximoClick();
    void BtnUltimoClick();
    void DSCargasDataChange();
    void BtnBuscaCargaClick();   // jumps to the load whose number is typed

    void BtnColetaPrimeiroClick();
    void BtnColetaAnteriorClick();
    void BtnColetaProximoClick();
    void BtnColetaUltimoClick();
    void DSColetasDataChange();
    void sBitBtn5Click();

    void GMMap1AfterPageLoaded(bool first);
    void WebBrowser1DownloadComplete();

private:
    void QCargasCalcFields(db::Query &q);
    void QColetasCalcFields(db::Query &q);
    // What opens each list again, as it stands, on another attachment (the
    // spreadsheet export's): statement, parameters, calculated fields.
    std::function<void(db::Query &)> reabreCargas() const;
    std::function<void(db::Query &)> reabreColetas() const;
    void buildTop();
    void buildFilterRow();
    void buildCargasPage(QWidget *page);
    void buildDetalhesPage(QWidget *page);
    QWidget *buildInformacoesCarga(QWidget *parent);
    QWidget *buildColetasDaCarga(QWidget *parent);
    void buildMapa(QWidget *parent);
    void buildBottom();
    void setNavigation(db::Query *q, QPushButton *first, QPushButton *prior, QPushButton *next, QPushButton *last,
                       bool maisAcima = false);
    void navegacaoCargas();
    bool atualizaLista(); // false when the filter was refused
    void abreLista(std::optional<int> ateCarga);
    int carregaAcima();
    int linhaDaCarga(int carga) const;
    void moveColetas(bool (*move)(db::Query &));
    void mostraMarcadores();
    void cargasClosed();
    QPushButton *button(const char *name, const QString &caption, QWidget *parent);

    struct Private;
    std::unique_ptr<Private> d;
    AppContext &m_ctx;
};
