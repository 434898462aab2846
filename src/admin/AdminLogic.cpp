/*
 * Supplies the SQL text, parameter maps, messages and checks that the users and devices
 * maintenance screens use, with no widgets involved. Each list statement comes as two strings, the
 * SELECT and then its ORDER BY. The user insert and update both bind the one map built by
 * usuarioParams, and the device update binds the map from dispositivoParams, so each statement's
 * placeholders and its map's keys must stay in step.
 */
#include "AdminLogic.h"

namespace admin {

QStringList usuariosListSql()
{
    return {QStringLiteral("SELECT * FROM USUARIOS"), QStringLiteral("ORDER BY USU_NOME")};
}

QString usuarioUpdateSql()
{
    return QStringLiteral("UPDATE USUARIOS SET USU_SENHA = :USU_SENHA, USU_ATIVO = :USU_ATIVO, USU_MASTER = :USU_MASTER WHERE USU_NOME = :USU_NOME;");
}

QString usuarioInsertSql()
{
    return QStringLiteral("INSERT INTO USUARIOS (USU_NOME, USU_SENHA, USU_ATIVO, USU_MASTER) VALUES(:USU_NOME, :USU_SENHA, :USU_ATIVO, :USU_MASTER);");
}

QString usuarioExisteSql()
{
    return QStringLiteral("SELECT USU_NOME FROM USUARIOS WHERE USU_NOME = :USU_NOME");
}

QString usuarioJaExiste(const QString &nome)
{
    return QStringLiteral("Já existe um usuário com o nome %1. Informe outro nome.").arg(nome);
}

QString falhaAoGravarUsuario(const QString &textoTecnico)
{
    return QStringLiteral("Não foi possível gravar o usuário.\r") + textoTecnico;
}

QString flagSimNao(const QVariant &flag)
{
    // An invalid or null variant gives "Não", as does any text other than "1". For example, int 1
    // or string "1" gives "Sim", while 0 or "S" gives "Não".
    if (!flag.isValid() || flag.isNull())
        return QStringLiteral("Não");
    return flag.toString() == QStringLiteral("1") ? QStringLiteral("Sim") : QStringLiteral("Não");
}

UsuarioInvalido validaUsuario(const QString &nome, const QString &senha)
{
    // The name is checked before the password, so when both are blank the result is Nome. Text
    // made only of spaces counts as blank.
    if (nome.trimmed().isEmpty())
        return UsuarioInvalido::Nome;
    if (senha.trimmed().isEmpty())
        return UsuarioInvalido::Senha;
    return UsuarioInvalido::Nenhum;
}

QVariantMap usuarioParams(const QString &nome, const QString &senha, bool ativo, bool master)
{
    // Values are trimmed and upper-cased here, so a name typed as " ana " is stored as "ANA". The
    // insert and the update both take this map, so it must carry all four keys.
    return {
        {QStringLiteral("USU_SENHA"), senha.trimmed().toUpper()},
        {QStringLiteral("USU_NOME"), nome.trimmed().toUpper()},
        {QStringLiteral("USU_MASTER"), master ? 1 : 0},
        {QStringLiteral("USU_ATIVO"), ativo ? 1 : 0},
    };
}

QStringList dispositivosListSql()
{
    return {QStringLiteral("SELECT * FROM DISPOSITIVOS"), QStringLiteral("ORDER BY DIS_DATAHORACONEXAO")};
}

QString dispositivoUpdateSql()
{
    return QStringLiteral("UPDATE DISPOSITIVOS SET DIS_LIBERADO = :DIS_LIBERADO ,DIS_ROTAS = :DIS_ROTAS"
                          ", DIS_NOMEAMIGAVEL = :DIS_NOMEAMIGAVEL, DIS_NROTANQUES = :DIS_NROTANQUES"
                          ", DIS_VALIDAMEDIA = :DIS_VALIDAMEDIA,DIS_PERCENTUALDIFERENCA = :DIS_PERCENTUALDIFERENCA"
                          ",DIS_IGNORAROTA = :DIS_IGNORAROTA  WHERE DIS_ID = :DIS_ID;");
}

QVariantMap dispositivoParams(const DispositivoValores &v)
{
    // liberado and ignoraRota travel as "S"/"N", but validaMedia travels as 1/0. percentual passes
    // through unchanged, so a null variant binds a null. Only the friendly name is upper-cased;
    // the routes go as typed.
    return {
        {QStringLiteral("DIS_LIBERADO"), v.liberado ? QStringLiteral("S") : QStringLiteral("N")},
        {QStringLiteral("DIS_ROTAS"), v.rotas},
        {QStringLiteral("DIS_NOMEAMIGAVEL"), v.nomeAmigavel.toUpper()},
        {QStringLiteral("DIS_NROTANQUES"), v.tanques},
        {QStringLiteral("DIS_VALIDAMEDIA"), v.validaMedia ? 1 : 0},
        {QStringLiteral("DIS_PERCENTUALDIFERENCA"), v.percentual},
        {QStringLiteral("DIS_IGNORAROTA"), v.ignoraRota ? QStringLiteral("S") : QStringLiteral("N")},
        {QStringLiteral("DIS_ID"), v.id},
    };
}

bool tanquesValidos(int tanques)
{
    // Zero and negative counts are refused; for example, 0 fails and 1 passes.
    return tanques > 0;
}

} // namespace admin
