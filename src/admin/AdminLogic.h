#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

// Logic of the users and devices administration, without windows.
namespace admin {

// ---- Users (USUARIOS) ----

QStringList usuariosListSql();   // the users list, by name
QString usuarioUpdateSql();
QString usuarioInsertSql();
QString usuarioExisteSql();        // the row of :USU_NOME, if there is one

constexpr int UsuarioNomeMax = 30; // USU_NOME

// Refusal of a new user whose name is taken.
QString usuarioJaExiste(const QString &nome);
// A database error while saving a user: a sentence, then the server's text.
QString falhaAoGravarUsuario(const QString &textoTecnico);

// "Sim" when the flag as text is "1", otherwise (null included) "Não".
QString flagSimNao(const QVariant &flag);

// What "Salvar" of the user dialog checks, in order; empty when valid.
enum class UsuarioInvalido { Nenhum, Nome, Senha };
UsuarioInvalido validaUsuario(const QString &nome, const QString &senha);

// Parameters of both user statements: name and password trimmed and in upper
// case, the flags 1/0.
QVariantMap usuarioParams(const QString &nome, const QString &senha, bool ativo, bool master);

// ---- Devices (DISPOSITIVOS) ----

QStringList dispositivosListSql(); // the devices list, oldest connection first

// The values "Salvar" of the device dialog writes.
struct DispositivoValores {
    QString id;
    QString nomeAmigavel;
    QString rotas;
    bool liberado = false;
    int tanques = 0;
    bool validaMedia = false;
    QVariant percentual;        // int, or null when the box is empty
    bool ignoraRota = false;
};

// The settings update. Every value travels as a parameter, so quotes,
// semicolons or SQL words typed into the name or the routes are stored as
// typed and change nothing else.
QString dispositivoUpdateSql();
QVariantMap dispositivoParams(const DispositivoValores &v);

// The number of tanks must be greater than 0.
bool tanquesValidos(int tanques);

} // namespace admin
