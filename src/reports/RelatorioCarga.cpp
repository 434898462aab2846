#include "RelatorioCarga.h"

void RelatorioCarga(AppContext &, int) {}
