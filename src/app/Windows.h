#pragma once

#include <memory>

class TFrmPrincipal;
class TFrmPesquisa;
class TFrmLibera;
class TFrmConfirmaCarga;
class TFrmLogin;
class TFrmUsuarios;

// The six windows of a run, created once in their fixed order and kept
// until the program ends.
struct Windows {
    Windows();
    ~Windows();

    std::unique_ptr<TFrmPrincipal> FrmPrincipal;
    TFrmPesquisa *FrmPesquisa = nullptr;
    TFrmLibera *FrmLibera = nullptr;
    TFrmConfirmaCarga *FrmConfirmaCarga = nullptr;
    TFrmLogin *FrmLogin = nullptr;
    TFrmUsuarios *FrmUsuarios = nullptr;
};
