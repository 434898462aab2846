#pragma once

#include <memory>

class AppContext;
class TFrmPrincipal;
class TFrmLibera;
class TFrmConfirmaCarga;
class TFrmLogin;
class TFrmUsuarios;

// The windows of a run, created once in their fixed order and kept
// until the program ends.
struct Windows {
    Windows();
    ~Windows();

    // Declared first, so it goes last: the pages and dialogs that hold it go
    // with the main window before it.
    std::unique_ptr<AppContext> Context;
    std::unique_ptr<TFrmPrincipal> FrmPrincipal;
    TFrmLibera *FrmLibera = nullptr;
    TFrmConfirmaCarga *FrmConfirmaCarga = nullptr;
    TFrmLogin *FrmLogin = nullptr;
    TFrmUsuarios *FrmUsuarios = nullptr;
};
