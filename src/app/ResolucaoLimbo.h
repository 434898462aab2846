#pragma once

class AppContext;
class QWidget;

namespace limbo {
struct Relatorio;
}

// The start-up's part, once both connections are up: resolves what
// confirmations left between the two phases of their commit and settles the
// loads whose confirmation was in doubt (limbo::resolver: widget-free, so a
// background start-up runs it with attachments of its own), then tells the
// operator what needs a word (avisarTransacoesEmLimbo, on the window's thread).
void resolverTransacoesEmLimbo(QWidget *parent, AppContext &ctx);
void avisarTransacoesEmLimbo(QWidget *parent, AppContext &ctx, const limbo::Relatorio &r);
