#pragma once

class AppContext;

// Prints the summary of one load on the text-mode printer.
void RelatorioCarga(AppContext &ctx, int carCodigo);
