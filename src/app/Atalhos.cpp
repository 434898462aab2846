#include "Atalhos.h"

#include "review/CargasPage.h"

#include <QApplication>
#include <QPushButton>
#include <QShortcut>
#include <QTabWidget>

namespace {
bool clicar(QWidget *root, const char *name)
{
    auto *b = root->findChild<QPushButton *>(QString::fromLatin1(name));
    if (!b || !b->isVisibleTo(root) || !b->isEnabled())
        return false;
    b->click();
    return true;
}

void dica(QWidget *root, const char *name, const QString &texto)
{
    if (auto *w = root->findChild<QWidget *>(QString::fromLatin1(name)))
        w->setToolTip(texto);
}

QShortcut *atalho(QWidget *window, const QKeySequence &keys, const char *name)
{
    auto *s = new QShortcut(keys, window);
    s->setObjectName(QString::fromLatin1(name));
    s->setContext(Qt::WindowShortcut);
    return s;
}
} // namespace

void instalaAtalhos(QWidget *window, QTabWidget *pages, CargasPage *cargas)
{
    dica(pages, "BtnImprimirPedido", QStringLiteral("Imprime o resumo da carga atual (Ctrl+P)"));
    dica(pages, "BtnAtualizarComputadores", QStringLiteral("Lê a lista de dispositivos de novo (F5)"));
    dica(pages, "BtnAtualizarListaUsuarios", QStringLiteral("Lê a lista de usuários de novo (F5)"));

    QObject::connect(atalho(window, QKeySequence(Qt::Key_F5), "AtalhoAtualizar"), &QShortcut::activated, window, [pages] {
        QWidget *page = pages->currentWidget();
        if (!page)
            return;
        if (pages->currentIndex() == 0) {
            clicar(page, "BtnAtualizar");
        } else if (pages->currentIndex() == 1) {
            // The users list when it has the focus, else the devices list.
            QWidget *focus = QApplication::focusWidget();
            QWidget *usuarios = page->findChild<QWidget *>(QStringLiteral("sDBGrid1"));
            if (focus && usuarios && (focus == usuarios || usuarios->isAncestorOf(focus)))
                clicar(page, "BtnAtualizarListaUsuarios");
            else
                clicar(page, "BtnAtualizarComputadores");
        }
    });
    QObject::connect(atalho(window, QKeySequence(Qt::CTRL | Qt::Key_P), "AtalhoImprimir"), &QShortcut::activated, window, [pages] {
        if (pages->currentIndex() == 0)
            clicar(pages->currentWidget(), "BtnImprimirPedido");
    });
    QObject::connect(atalho(window, QKeySequence(Qt::CTRL | Qt::Key_F), "AtalhoBuscarCarga"), &QShortcut::activated, window,
                     [pages, cargas] {
                         if (!cargas || !pages->isTabVisible(0))
                             return;
                         pages->setCurrentIndex(0);
                         cargas->focusBuscaCarga();
                     });
}
