#pragma once

class AppContext;
class QWidget;

namespace limbo {
struct Relatorio;
}

// The start-up's part, once both connections are up: resolves what
// confirmations left between the two phases of their commit and settles the
// loads whose confirmation was in doubt (limbo::resolver, as a background
// job with attachments of its own to both databases, "Cancelar" included:
// the start-up then goes on without it), then tells the operator what needs
// a word (avisarTransacoesEmLimbo, on the window's thread).
void resolverTransacoesEmLimbo(QWidget *parent, AppContext &ctx);
void avisarTransacoesEmLimbo(QWidget *parent, AppContext &ctx, const limbo::Relatorio &r);
