#pragma once

#include <QWidget>

class AppContext;
class QPushButton;
class QTableView;

namespace db { class Query; }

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

    // Starts loading the collection map's page (does nothing when active).
    void activateMap();

public slots:
    void BtnAtualizarClick();
    void BtnPrimeiroClick();
    void BtnAnteriorClick();
    void BtnProximoClick();
    void BtnUltimoClick();

private:
    struct Private;
    Private *d;
    AppContext &m_ctx;
};
