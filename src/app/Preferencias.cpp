#include "Preferencias.h"

#include "platform/ini/Setting.h"
#include "platform/ui/LayoutMemory.h"
#include "platform/ui/UserSettings.h"
#include "review/CargasPage.h"
#include "review/DisplayBox.h"
#include "review/Relogio.h"

#include <QEvent>
#include <QHeaderView>
#include <QPointer>
#include <QTableView>

namespace {

// The period moves with the calendar: its start as days back from today.
constexpr ini::Setting<std::optional<int>> DiasPeriodo{"FiltroCargas", "DiasAtras"};
constexpr ini::Setting<std::optional<int>> Rota{"FiltroCargas", "Rota"};
// Fixed dates kept by earlier versions: an end kept as a date hid the loads
// of the days after; they are no longer read, and go at the next save.
const ini::Setting<QString> DatasAntigas[] = {{"FiltroCargas", "DataInicial"}, {"FiltroCargas", "DataFinal"}};

class Memoria : public QObject {
public:
    Memoria(QWidget *window, CargasPage *cargas) : QObject(window), m_window(window), m_cargas(cargas) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_window) {
            if (event->type() == QEvent::Show && !m_restored) {
                m_restored = true;
                restauraLayout(m_window, m_cargas);
            } else if (event->type() == QEvent::Close && m_restored) {
                gravaLayout(m_window, m_cargas);
            }
        }
        return false;
    }

private:
    QWidget *m_window;
    QPointer<CargasPage> m_cargas;
    bool m_restored = false;
};

} // namespace

void restauraLayout(QWidget *window, CargasPage *cargas)
{
    auto s = ui::userSettings();
    ui::layout::restore(window, *s);
    // Widths kept before the titles were measured may cut them.
    for (QTableView *v : window->findChildren<QTableView *>())
        if (!v->objectName().isEmpty())
            review::larguraDosTitulos(v);
    if (!cargas)
        return;
    // The option of "Listar Cargas" starts as "Não Confirmados" at every
    // start; only the period and route are the user's.
    review::FiltroExtra f;
    if (const std::optional<int> dias = DiasPeriodo.read(*s))
        f.dataInicial = review::hoje().addDays(-*dias);
    f.rota = Rota.read(*s);
    cargas->setFiltroExtra(f);
}

void gravaLayout(QWidget *window, CargasPage *cargas)
{
    auto s = ui::userSettings();
    ui::layout::save(window, *s);
    if (cargas) {
        const review::FiltroExtra f = cargas->filtroExtra();
        DiasPeriodo.write(*s, review::diasDoPeriodo(f, review::hoje()));
        for (const auto &antiga : DatasAntigas)
            antiga.remove(*s);
        Rota.write(*s, f.rota);
    }
}

void lembraLayout(QWidget *window, CargasPage *cargas)
{
    // Column order is the user's too: titles can be dragged to another place.
    for (QTableView *v : window->findChildren<QTableView *>())
        if (!v->objectName().isEmpty())
            v->horizontalHeader()->setSectionsMovable(true);
    window->installEventFilter(new Memoria(window, cargas));
}
