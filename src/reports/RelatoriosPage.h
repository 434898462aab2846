#pragma once

#include <QWidget>
#include <memory>

class AppContext;
class QGroupBox;
class QPushButton;
namespace ui {
class DateEdit;
class NumberEdit;
}
namespace periodreports { class PeriodReports; }

// The page "Relatórios": distance per route and loads of a route in a period.
class RelatoriosPage : public QWidget {
    Q_OBJECT
public:
    explicit RelatoriosPage(AppContext &ctx, QWidget *parent = nullptr);
    ~RelatoriosPage() override;

    // The page came to the front: both dates of "Km percorrida" become today.
    void pageActivated();

    periodreports::PeriodReports &reports() const { return *m_reports; }

public slots:
    void sBitBtn7Click();   // "Gerar" of "Km percorrida"
    void sBitBtn8Click();   // "Gerar" of "Cargas do Período por Rota"
    void sDateEdit5Enter();
    void sDateEdit6Enter();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    AppContext &m_ctx;
    std::unique_ptr<periodreports::PeriodReports> m_reports;
    ui::DateEdit *m_dateEdit2;
    ui::DateEdit *m_dateEdit3;
    QPushButton *m_bitBtn7;
    ui::NumberEdit *m_calcEdit1;
    ui::DateEdit *m_dateEdit5;
    ui::DateEdit *m_dateEdit6;
    QPushButton *m_bitBtn8;
};
