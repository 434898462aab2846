/*
 * A borderless, modal login dialog moved by its DragBar. It can close only by a successful login
 * or "Cancela": done, closeEvent and Escape all refuse while m_accepted is false. In integration
 * mode "Confirma" counts matching rows in the ERP user table. A count above zero logs the user in
 * and refreshes the load list; zero refuses. An error goes to falhaNaVerificacao, which either
 * returns to the user already logged in or explains what is left.
 */
#include "ULogin.h"

#include "data/AppContext.h"
#include "data/URotinas.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/ui/EnterNavigation.h"
#include "platform/ui/Guard.h"
#include "platform/ui/MessageBox.h"

#include <QCloseEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScopeGuard>
#include <QVBoxLayout>

DragBar::DragBar(const QString &caption, QWidget *parent) : QWidget(parent), m_caption(caption)
{
    // The height is fixed at 26. The caption is painted rather than held in a label, so it is also
    // set as the accessible name.
    setFixedHeight(26);
    setCursor(Qt::SizeAllCursor);
    setAccessibleName(caption);
}

void DragBar::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_dragging = true;
        // Keeps the grab point under the cursor. For example, a press at global (500,300) with the
        // frame at (400,280) stores (100,20); moving to (600,350) then puts the frame at
        // (500,330).
        m_offset = event->globalPosition().toPoint() - window()->frameGeometry().topLeft();
    }
}

void DragBar::mouseMoveEvent(QMouseEvent *event)
{
    // Moves only while the left button is still held.
    if (m_dragging && (event->buttons() & Qt::LeftButton))
        window()->move(event->globalPosition().toPoint() - m_offset);
}

void DragBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Highlight));
    p.setPen(palette().color(QPalette::HighlightedText));
    QFont f = font();
    f.setBold(true);
    p.setFont(f);
    p.drawText(rect().adjusted(8, 0, -8, 0), Qt::AlignVCenter | Qt::AlignLeft, m_caption);
}

TFrmLogin::TFrmLogin(AppContext &ctx, QWidget *parent) : QDialog(parent), m_ctx(ctx)
{
    setObjectName(QStringLiteral("FrmLogin"));
    setWindowTitle(QStringLiteral("Acesso ao Sistema"));
    // No system title bar, so DragBar is the only way to move the dialog.
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setFixedSize(293, 189);
    setModal(true);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    auto *bar = new DragBar(QStringLiteral("[Ordalya] - Acesso ao Sistema"), this);
    bar->setObjectName(QStringLiteral("sDragBar1"));
    layout->addWidget(bar);

    auto *form = new QFormLayout;
    form->setContentsMargins(16, 12, 16, 4);
    m_usuario = new QLineEdit(this);
    m_usuario->setObjectName(QStringLiteral("EdtUsuario"));
    m_senha = new QLineEdit(this);
    m_senha->setObjectName(QStringLiteral("EdtSenha"));
    m_senha->setEchoMode(QLineEdit::Password);
    m_senha->setStyleSheet(QStringLiteral("lineedit-password-character: 35"));
    auto *lu = new QLabel(QStringLiteral("Usuário"), this);
    lu->setBuddy(m_usuario);
    auto *ls = new QLabel(QStringLiteral("Senha"), this);
    ls->setBuddy(m_senha);
    form->addRow(lu, m_usuario);
    form->addRow(ls, m_senha);
    layout->addLayout(form);
    layout->addStretch(1);

    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("sPanel1"));
    auto *pl = new QHBoxLayout(panel);
    m_confirma = new QPushButton(QStringLiteral("Confirma"), panel);
    m_confirma->setObjectName(QStringLiteral("sBitBtn1"));
    m_cancela = new QPushButton(QStringLiteral("Cancela"), panel);
    m_cancela->setObjectName(QStringLiteral("sBitBtn2"));
    // With auto-default off, Return in a field does not press a button as the dialog's default.
    m_confirma->setAutoDefault(false);
    m_cancela->setAutoDefault(false);
    pl->addStretch(1);
    pl->addWidget(m_confirma);
    pl->addWidget(m_cancela);
    layout->addWidget(panel);

    setTabOrder(m_usuario, m_senha);
    setTabOrder(m_senha, m_confirma);
    setTabOrder(m_confirma, m_cancela);

    connect(m_confirma, &QPushButton::clicked, this, &TFrmLogin::sBitBtn1Click);
    connect(m_cancela, &QPushButton::clicked, this, &TFrmLogin::sBitBtn2Click);
    // The filter catches focus arriving on "Confirma" (see eventFilter).
    m_confirma->installEventFilter(this);
    ui::installEnterNavigation(this);
}

void TFrmLogin::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TFrmLogin::FormShow()
{
    // Every show starts from a clean state. m_podeVoltar records whether a user was already logged
    // in when the dialog opened.
    m_accepted = false;
    m_podeVoltar = !m_ctx.currentUserName().isEmpty();
    m_usuario->clear();
    m_senha->clear();
    m_usuario->setFocus();
}

void TFrmLogin::sBitBtn1Click()
{
    // A fast double confirm (a click on top of the automatic one, or a click
    // queued behind the refusal's message) checks once: the second finds the
    // login done or still running.
    if (m_accepted || m_checking)
        return;
    // The scope guard clears m_checking on every way out, early returns included.
    m_checking = true;
    auto done = qScopeGuard([this] { m_checking = false; });
    bool accepted = false;
    if (m_ctx.integrationMode()) {
        bool refused = false;
        QString erro;
        try {
            db::Query q(m_ctx.DBQuorvel());
            q.setUnidirectional(true);
            q.setSql(QStringLiteral("SELECT COUNT(USUARIO) FROM DB_USUARIOS_ WHERE USUARIO = :USUARIO AND PASS = :PASS"));
            // Both the name and the password are upper-cased and then passed through
            // CodificaSenha, so the table must hold them encoded the same way.
            q.setParam(QStringLiteral("USUARIO"), CodificaSenha(m_usuario->text().toUpper()));
            q.setParam(QStringLiteral("PASS"), CodificaSenha(m_senha->text().toUpper()));
            q.open();
            // No row reads as a count of 0, that is, a refusal.
            const int count = q.eof() ? 0 : q.field(0).asInteger();
            q.close();
            if (count > 0)
                accepted = true;
            else
                refused = true;
        } catch (const db::DbError &e) {
            // A lost connection gets the connection's own message instead of the driver's text.
            erro = m_ctx.DBQuorvel()->isConnectionLost() ? m_ctx.DBQuorvel()->connectionLostMessage() : e.message();
        } catch (const std::exception &e) {
            erro = QString::fromUtf8(e.what());
        }
        if (!accepted && !refused && erro.isEmpty())
            erro = QStringLiteral("Erro desconhecido.");
        if (refused) {
            ui::MessageBox::information(this, QStringLiteral("Usuário ou senha inválido"));
            m_usuario->setFocus();
        } else if (!erro.isEmpty()) {
            falhaNaVerificacao(erro);
        }
    }
    if (!accepted)
        return;
    // Set before accept(), because done() refuses to close while it is false.
    m_accepted = true;
    m_ctx.setCurrentUserName(m_usuario->text().toUpper());
    accept();
    // Runs after the dialog has closed, guarded with the parent as the widget.
    if (m_ctx.refreshLoadList)
        ui::guard(parentWidget(), m_ctx.refreshLoadList);
}

// The check could not run: the operator learns why. Whoever was logged in
// stays (the dialog closes, as if "Muda Usuário" had not been pressed); with
// nobody logged in yet there is no way in without a check, and the message
// says what is left.
void TFrmLogin::falhaNaVerificacao(const QString &erro)
{
    const QString anterior = m_ctx.currentUserName();
    QString texto = QStringLiteral("Não foi possível verificar o usuário e a senha na base de dados do Quorvel.\r") + erro;
    if (m_podeVoltar && !anterior.isEmpty()) {
        texto += QStringLiteral("\rO usuário %1 continua conectado.").arg(anterior);
        ui::MessageBox::error(this, texto);
        // Set just long enough for reject() to get through done(), then cleared so loginAccepted()
        // does not report a login.
        m_accepted = true; // lets the dialog close; nobody new logged in
        reject();
        m_accepted = false;
        return;
    }
    if (m_ctx.DBQuorvel()->isConnectionLost()) {
        // Its "Reconectar" is out of reach behind this dialog: a new start is.
        texto = texto.section(QLatin1Char('\r'), 0, 1)
            + QStringLiteral("\rVerifique a rede e o servidor, clique em \"Cancela\" para encerrar o programa e abra-o de novo.");
    } else {
        texto += QStringLiteral("\rTente de novo, ou clique em \"Cancela\" para encerrar o programa.");
    }
    ui::MessageBox::error(this, texto);
    m_usuario->setFocus();
}

void TFrmLogin::sBitBtn1Enter()
{
    // Triggers only when both fields are non-blank after trimming.
    if (!m_usuario->text().trimmed().isEmpty() && !m_senha->text().trimmed().isEmpty())
        sBitBtn1Click();
}

void TFrmLogin::sBitBtn2Click()
{
    // No one logged in, but the dialog must be allowed to close before endProgram runs.
    m_accepted = true; // lets the dialog close; the program ends
    reject();
    if (endProgram)
        endProgram();
}

void TFrmLogin::done(int result)
{
    // accept, reject and Escape all end here, so this check alone keeps the dialog open.
    if (!m_accepted)
        return; // no way out but a login or "Cancela"
    QDialog::done(result);
}

void TFrmLogin::closeEvent(QCloseEvent *event)
{
    if (!m_accepted)
        event->ignore();
    else
        QDialog::closeEvent(event);
}

void TFrmLogin::keyPressEvent(QKeyEvent *event)
{
    // Escape is swallowed until closing is allowed.
    if (event->key() == Qt::Key_Escape && !m_accepted)
        return;
    QDialog::keyPressEvent(event);
}

bool TFrmLogin::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_confirma && event->type() == QEvent::FocusIn)
        QMetaObject::invokeMethod(this, [this] { sBitBtn1Enter(); }, Qt::QueuedConnection);
    return QDialog::eventFilter(watched, event);
}
