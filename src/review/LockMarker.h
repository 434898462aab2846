#pragma once

#include <QDateTime>
#include <QStyledItemDelegate>

namespace db { class DataSetModel; }

namespace review {

// The holder of a load's edit lock, as read in the load list's row:
// valid only while CAR_ALGUEMMECHENDO is "S".
struct DetentorBloqueio {
    bool bloqueada = false;
    QString usuario;
    QString computador;
    QDateTime desde;
};
DetentorBloqueio detentorDaLinha(const db::DataSetModel &model, int row);
QString dicaBloqueio(const DetentorBloqueio &d); // the marker's tooltip

// Draws a padlock in the load number's cell of a locked load, and shows
// the holder (user, computer, since when) as that cell's tooltip.
class LockMarkerDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit LockMarkerDelegate(QObject *parent = nullptr) : QStyledItemDelegate(parent) {}
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;
};

} // namespace review
