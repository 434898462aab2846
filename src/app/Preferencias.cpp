#include "Preferencias.h"

#include "platform/ui/LayoutMemory.h"
#include "platform/ui/UserSettings.h"
#include "review/CargasPage.h"

#include <QEvent>
#include <QHeaderView>
#include <QPointer>
#include <QTableView>

namespace {

const QString KeyDataInicial = QStringLiteral("FiltroCargas/DataInicial");
const QString KeyDataFinal = QStringLiteral("FiltroCargas/DataFinal");
const QString KeyRota = QStringLiteral("FiltroCargas/Rota");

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
    if (!cargas)
        return;
    // The option of "Listar Cargas" starts as "Não Confirmados" at every
    // start; only the period and route are the user's.
    review::FiltroExtra f;
    f.dataInicial = s->value(KeyDataInicial).toDate();
    f.dataFinal = s->value(KeyDataFinal).toDate();
    if (s->contains(KeyRota))
        f.rota = s->value(KeyRota).toInt();
    cargas->setFiltroExtra(f);
}

void gravaLayout(QWidget *window, CargasPage *cargas)
{
    auto s = ui::userSettings();
    ui::layout::save(window, *s);
    if (cargas) {
        const review::FiltroExtra f = cargas->filtroExtra();
        auto put = [&](const QString &key, const QVariant &v, bool has) {
            if (has)
                s->setValue(key, v);
            else
                s->remove(key);
        };
        put(KeyDataInicial, f.dataInicial, f.dataInicial.isValid());
        put(KeyDataFinal, f.dataFinal, f.dataFinal.isValid());
        put(KeyRota, f.rota.value_or(0), f.rota.has_value());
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
