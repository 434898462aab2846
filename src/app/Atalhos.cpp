/*
 * Installs the main window's keyboard shortcuts. The buttons they press are found once, by object
 * name, anywhere under the tab widget. Each shortcut acts only on a button that is visible within
 * the page in front and enabled, so a key does nothing where the mouse could not press it. F5
 * picks its button by the current tab and, on the second tab, by where the focus is. Ctrl+P works
 * on the first tab only. Ctrl+F switches to the first tab and focuses the load search.
 */
#include "Atalhos.h"

#include "platform/ui/RequireChild.h"
#include "review/CargasPage.h"

#include <QApplication>
#include <QPushButton>
#include <QShortcut>
#include <QTabWidget>

namespace {
bool clicar(QPushButton *b, QWidget *root)
{
    // isVisibleTo(root) looks at visibility within the given page only, so a button on a tab that
    // is not in front is not clicked. Returns whether the click happened.
    if (!b->isVisibleTo(root) || !b->isEnabled())
        return false;
    b->click();
    return true;
}

QPushButton *botao(QWidget *root, const char *name)
{
    // ui::requireChild looks the button up by its Latin-1 object name under root.
    return ui::requireChild<QPushButton>(root, QString::fromLatin1(name));
}

QShortcut *atalho(QWidget *window, const QKeySequence &keys, const char *name)
{
    auto *s = new QShortcut(keys, window);
    s->setObjectName(QString::fromLatin1(name));
    // WindowShortcut makes the key work while any widget of that window has focus, not only the
    // widget that owns the shortcut.
    s->setContext(Qt::WindowShortcut);
    return s;
}
} // namespace

void instalaAtalhos(QWidget *window, QTabWidget *pages, CargasPage *cargas)
{
    // Found once: a button missing from its page fails here.
    QPushButton *atualizar = botao(pages, "BtnAtualizar");
    QPushButton *imprimir = botao(pages, "BtnImprimirPedido");
    QPushButton *dispositivos = botao(pages, "BtnAtualizarComputadores");
    QPushButton *usuarios = botao(pages, "BtnAtualizarListaUsuarios");
    // Used only to test whether the keyboard focus is in the users grid.
    QWidget *gradeUsuarios = ui::requireChild<QWidget>(pages, QStringLiteral("sDBGrid1"));
    imprimir->setToolTip(QStringLiteral("Imprime o resumo da carga atual (Ctrl+P)"));
    dispositivos->setToolTip(QStringLiteral("Lê a lista de dispositivos de novo (F5)"));
    usuarios->setToolTip(QStringLiteral("Lê a lista de usuários de novo (F5)"));

    QObject::connect(atalho(window, QKeySequence(Qt::Key_F5), "AtalhoAtualizar"), &QShortcut::activated, window,
                     [=] {
                         QWidget *page = pages->currentWidget();
                         // The tab widget has no current page when it has no tabs.
                         if (!page)
                             return;
                         if (pages->currentIndex() == 0) {
                             clicar(atualizar, page);
                         } else if (pages->currentIndex() == 1) {
                             // The users list when it has the focus, else the devices list.
                             QWidget *focus = QApplication::focusWidget();
                             // A focused widget inside the grid, such as a cell editor, counts as
                             // the grid having focus.
                             if (focus && (focus == gradeUsuarios || gradeUsuarios->isAncestorOf(focus)))
                                 clicar(usuarios, page);
                             else
                                 clicar(dispositivos, page);
                         }
                     });
    QObject::connect(atalho(window, QKeySequence(Qt::CTRL | Qt::Key_P), "AtalhoImprimir"), &QShortcut::activated, window,
                     [=] {
                         if (pages->currentIndex() == 0)
                             clicar(imprimir, pages->currentWidget());
                     });
    QObject::connect(atalho(window, QKeySequence(Qt::CTRL | Qt::Key_F), "AtalhoBuscarCarga"), &QShortcut::activated, window,
                     [pages, cargas] {
                         // With no loads page, or its tab hidden, Ctrl+F does nothing.
                         if (!cargas || !pages->isTabVisible(0))
                             return;
                         pages->setCurrentIndex(0);
                         cargas->focusBuscaCarga();
                     });
}
