#pragma once

// Shared by the sources of the page "Cargas" only: its state, its filter's
// route box, and the limits of its calculated columns.

#include "CargasPage.h"
#include "DisplayBox.h"

#include "data/AppContext.h"
#include "platform/db/DataSetModel.h"
#include "platform/db/Database.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/Guard.h"

#include <QComboBox>
#include <QList>

#include <optional>

class QAction;
class QButtonGroup;
class QLineEdit;
class QVBoxLayout;

namespace ui { class DateEdit; }

namespace review {

inline const QString TituloLocalizacao = QStringLiteral("Atualização da Localização");

// Widths of the calculated text columns: a longer value is cut to them.
constexpr int TamRotDescricao = 60;
constexpr int TamProNome = 60;
constexpr int TamMotivo = 50;
// The calculated columns of the collection list, in their order.
constexpr const char *CamposCalculadosColetas[] = {"PRO_NOME", "TESTEACIDEZ", "Coletou", "Motivo"};
// A jump to a load reads the list on to it when it is at most this many
// rows past those read so far; farther, the list is opened at that load.
constexpr int JumpReadAhead = 200;
// A list opened part way down reads the loads above it this many at a time.
constexpr int PaginaAcima = 100;
// "Último" opens the list at the oldest loads, this many of them.
constexpr int JanelaUltimo = 200;

// The route box of the load filter: "Todas" and the routes, read from the
// database when the box first opens (and again at each opening).
class RotaCombo : public QComboBox {
public:
    RotaCombo(AppContext &ctx, QWidget *parent) : QComboBox(parent), m_ctx(ctx)
    {
        addItem(QStringLiteral("Todas"));
    }
    std::optional<int> rota() const
    {
        const QVariant v = currentData();
        return v.isValid() ? std::optional<int>(v.toInt()) : std::nullopt;
    }
    void setRota(std::optional<int> rota)
    {
        if (!rota) {
            setCurrentIndex(0);
            return;
        }
        int i = findData(*rota);
        if (i < 0) {
            addItem(QString::number(*rota), *rota);
            i = count() - 1;
        }
        setCurrentIndex(i);
    }
    void showPopup() override
    {
        ui::guard(this, [this] { carregar(); });
        QComboBox::showPopup();
    }
    void carregar()
    {
        if (!m_ctx.DBColetas()->isOpen())
            return;
        const std::optional<int> atual = rota();
        const auto lista = review::rotas(*m_ctx.DBColetas());
        clear();
        addItem(QStringLiteral("Todas"));
        for (const auto &r : lista)
            addItem(QStringLiteral("%1 - %2").arg(r.first).arg(r.second), r.first);
        setRota(atual);
        m_carregada = true;
    }
    // The routes once, for a route chosen before they were read (the one
    // remembered from the last run shows "2 - Linha Sul", not a bare "2").
    void carregaUmaVez()
    {
        if (!m_carregada && rota())
            carregar();
    }

private:
    AppContext &m_ctx;
    bool m_carregada = false;
};

} // namespace review

struct CargasPage::Private {
    db::Query *cargas = nullptr;
    db::Query *coletas = nullptr;
    review::ListModel *cargasModel = nullptr;
    review::ListModel *coletasModel = nullptr;
    QVBoxLayout *layout = nullptr; // the page's rows, top to bottom

    // Lookups remembered for one refresh of the load list / one opening of
    // the collection list (routes, producers and reasons do not change then).
    review::RowLookup rotas{QStringLiteral("ROTAS"), QStringLiteral("ROT_DESCRICAO"), QStringLiteral("ROT_CODIGO")};
    review::RowLookup produtores{QStringLiteral("PRODUTORES"), QStringLiteral("CLI_RAZAO"), QStringLiteral("PRO_CLIFOR")};
    review::RowLookup motivos{QStringLiteral("MOTIVO_NAOCOLETA"), QStringLiteral("MOT_DESCRICAO"), QStringLiteral("MOT_ID")};
    int idxRota = -1;
    int idxProdutor = -1, idxTesteAcidez = -1, idxColetou = -1, idxMotivo = -1;

    QButtonGroup *filtro = nullptr;
    ui::DateEdit *dataInicial = nullptr, *dataFinal = nullptr;
    review::RotaCombo *rota = nullptr;
    QLineEdit *buscaCarga = nullptr;
    // The filters the open list was built with (a jump looks in that list).
    int filtroAberto = 0;
    review::FiltroExtra extraAberto;
    // The list was opened part way down and the loads above its first row
    // are still to be read.
    bool maisAcima = false;
    QPushButton *liberar = nullptr;
    QAction *actLiberar = nullptr;
    QTabWidget *paginas = nullptr;    // sPageControl1
    QWidget *tabCargas = nullptr;
    QWidget *tabDetalhes = nullptr;
    QTabWidget *subPaginas = nullptr; // sPageControl3
    QWidget *tabLista = nullptr;
    review::DataGrid *gridCargas = nullptr;
    review::DataGrid *gridColetas = nullptr;
    maps::MapView *map = nullptr;
    // The map does not show the current collection yet: it changed while the
    // map was not ready or "Detalhes da Carga" was not in front.
    bool marcadoresPendentes = true;
    QWidget *acoesCarga = nullptr; // "Confirmar Carga" … "Liberar Carga"

    QList<review::DisplayBox *> caixasCarga;
    ui::DateEdit *caixaData = nullptr;
    QList<review::DisplayBox *> caixasColeta;

    QPushButton *primeiro = nullptr, *anterior = nullptr, *proximo = nullptr, *ultimo = nullptr;
    QPushButton *colPrimeiro = nullptr, *colAnterior = nullptr, *colProximo = nullptr, *colUltimo = nullptr;
};
