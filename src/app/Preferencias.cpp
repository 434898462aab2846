#include "Preferencias.h"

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
const QString KeyDiasPeriodo = QStringLiteral("FiltroCargas/DiasAtras");
const QString KeyRota = QStringLiteral("FiltroCargas/Rota");
// Fixed dates kept by earlier versions: an end kept as a date hid the loads
// of the days after; they are no longer read, and go at the next save.
const QString KeysAntigas[] = {QStringLiteral("FiltroCargas/DataInicial"), QStringLiteral("FiltroCargas/DataFinal")};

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
    bool ok = false;
    const int dias = s->value(KeyDiasPeriodo).toInt(&ok);
    if (ok)
        f.dataInicial = review::hoje().addDays(-dias);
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
        const std::optional<int> dias = review::diasDoPeriodo(f, review::hoje());
        put(KeyDiasPeriodo, dias.value_or(0), dias.has_value());
        for (const QString &k : KeysAntigas)
            s->remove(k);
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
