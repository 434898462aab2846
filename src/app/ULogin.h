#pragma once

#include <QDialog>
#include <functional>

class AppContext;
class QLineEdit;
class QPushButton;
class QLabel;

// Title bar of the borderless login dialog: dragging it moves the dialog.
class DragBar : public QWidget {
    Q_OBJECT
public:
    DragBar(const QString &caption, QWidget *parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_caption;
    QPoint m_offset;
    bool m_dragging = false;
};

class TFrmLogin : public QDialog {
    Q_OBJECT
public:
    explicit TFrmLogin(AppContext &ctx, QWidget *parent = nullptr);

    bool loginAccepted() const { return m_accepted; }

    // "Cancela": ends the program (the main window hands this in).
    std::function<void()> endProgram;

public slots:
    void sBitBtn1Click();
    void sBitBtn2Click();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

public:
    void done(int result) override;

private:
    void FormShow();
    void sBitBtn1Enter();
    void falhaNaVerificacao(const QString &erro);

    AppContext &m_ctx;
    bool m_accepted = false;
    bool m_checking = false;
    // Someone had logged in when the dialog was shown ("Muda Usuário", or a
    // new start-up after "Reconectar"): a check that cannot run goes back to them.
    bool m_podeVoltar = false;
    QLineEdit *m_usuario;
    QLineEdit *m_senha;
    QPushButton *m_confirma;
    QPushButton *m_cancela;
};
