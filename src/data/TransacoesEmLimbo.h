#pragma once

class AppContext;
class QWidget;

// After both connections are up: resolves the transactions a workstation
// left half-committed (it stopped between the two phases of a confirmation)
// and tells the operator about any it could not resolve. Never throws.
void resolverTransacoesEmLimbo(QWidget *parent, AppContext &ctx);
