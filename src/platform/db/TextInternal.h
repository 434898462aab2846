/*
 * Declares the two text decoders shared within the db layer.
 */
#pragma once

#include <QByteArray>
#include <QString>

namespace db {

QString decodeNoneCharset(const char *p, qsizetype n);
QString decodeCp1252(const char *p, qsizetype n);

} // namespace db
