#pragma once

// A fresh embedded database in a temporary folder, for the data-access tests.

#include "platform/db/Database.h"
#include "platform/db/Query.h"

#include <QTemporaryDir>
#include <QTest>
#include <memory>

class DbFixture {
public:
    DbFixture()
    {
        QVERIFY2(dir.isValid(), "no temporary folder");
        path = dir.filePath(QStringLiteral("test.fdb"));
        db::Database::createDatabase(path);
        database = std::make_unique<db::Database>();
        database->setDatabaseName(path);
        database->open();
    }
    ~DbFixture()
    {
        // attachments must be gone before the folder is removed
        extra.clear();
        database.reset();
    }

    // A second attachment to the same file (same process: embedded engine).
    db::Database &secondAttachment()
    {
        extra.push_back(std::make_unique<db::Database>());
        extra.back()->setDatabaseName(path);
        extra.back()->open();
        return *extra.back();
    }

    void exec(const QString &sql, const QVariantMap &params = {}, db::Database *on = nullptr)
    {
        db::Query q(on ? on : database.get());
        q.setSql(sql);
        for (auto it = params.begin(); it != params.end(); ++it)
            q.setParam(it.key(), it.value());
        q.execSql();
        q.transaction()->commitRetaining();
    }

    // DDL is committed so that later statements see the new objects.
    void ddl(const QString &sql)
    {
        db::Query q(database.get());
        q.setSql(sql);
        q.execSql();
        database->defaultTransaction()->commit();
    }

    QVariant scalar(const QString &sql, const QVariantMap &params = {}, db::Database *on = nullptr)
    {
        db::Query q(on ? on : database.get());
        q.setSql(sql);
        for (auto it = params.begin(); it != params.end(); ++it)
            q.setParam(it.key(), it.value());
        q.open();
        return q.isEmpty() ? QVariant() : q.field(0).value();
    }

    QTemporaryDir dir;
    QString path;
    std::unique_ptr<db::Database> database;
    std::vector<std::unique_ptr<db::Database>> extra;
};
