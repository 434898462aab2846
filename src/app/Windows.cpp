/*
 * Creates the context first, then the main window, then the four dialogs as its children, and
 * hands the dialogs to attachDialogs last. The default destructor deletes FrmPrincipal, and with
 * it the dialogs, before Context.
 */
#include "Windows.h"

#include "ULogin.h"
#include "UPrincipal.h"
#include "admin/ULiberaDispositivo.h"
#include "admin/UUsuarios.h"
#include "confirmation/UConfirmaCarga.h"
#include "data/AppContext.h"

Windows::Windows()
{
    Context = std::make_unique<AppContext>();
    AppContext &ctx = *Context;
    FrmPrincipal = std::make_unique<TFrmPrincipal>(ctx);
    // Dialogs are children of the main window, which deletes them last.
    FrmLibera = new TFrmLibera(ctx, FrmPrincipal.get());
    FrmConfirmaCarga = new TFrmConfirmaCarga(ctx, FrmPrincipal.get());
    FrmLogin = new TFrmLogin(ctx, FrmPrincipal.get());
    FrmUsuarios = new TFrmUsuarios(ctx, FrmPrincipal.get());
    FrmPrincipal->attachDialogs(FrmLibera, FrmConfirmaCarga, FrmLogin, FrmUsuarios);
}

Windows::~Windows() = default;
