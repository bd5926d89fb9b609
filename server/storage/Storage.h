#pragma once

#include "storage/SqlDialect.h"

#include <QSqlQuery>
#include <QString>

#include <memory>

class QSqlError;

namespace prx::server {

// The server's database: a SQLite file (default) or a PostgreSQL URL
// ("postgresql://user[:password]@host:port/db[?schema=name]"). Everything
// that depends on the SQL dialect lives in SqlDialect; this class owns the
// connection.
// One Storage is one connection: two Storages on the same database behave
// like two users.
class Storage
{
public:
    virtual ~Storage();
    Storage(const Storage &) = delete;
    Storage &operator=(const Storage &) = delete;

    // Opens (and, for SQLite, creates) the database; nullptr and a Portuguese
    // message in *error when it cannot.
    static std::unique_ptr<Storage> open(const QString &fileOrUrl, QString *error);

    // Creates every table and index that does not exist yet.
    virtual void createSchema();

    // No single statement may run longer than this (PostgreSQL); the whole
    // call is bounded by CallDeadline on both databases.
    void limitStatementTime(int seconds);

    const SqlDialect &dialect() const { return m_dialect; }
    QString connectionName() const { return m_connectionName; }
    QSqlDatabase database() const;

    // How a query's rows come. Streamed: row by row as they are read; on
    // PostgreSQL nothing else may run on the connection until the last row
    // is read, or the driver drops the rest. Buffered: every row is fetched
    // at once (PostgreSQL), for a loop that writes while it reads.
    enum class Rows
    {
        Streamed,
        Buffered
    };
    // A forward-only prepared statement; throws ServerError when the text
    // does not prepare (a fault of ours, never of the caller's data).
    QSqlQuery prepare(const QString &sql, Rows rows = Rows::Streamed) const;
    // Runs a prepared statement; a database error becomes a ServerError with
    // a Portuguese message (constraint refusals get a readable one).
    void exec(QSqlQuery &query, const QString &doing) const;
    // Runs a statement without parameters (DDL, transaction control).
    void execDirect(const QString &sql) const;

    [[noreturn]] static void raise(const QSqlError &error, const QString &doing);

    // Wall-clock "now" as the database sees it.
    QDateTime now() const;

private:
    Storage(SqlDialect::Kind kind, QString connectionName);

    SqlDialect m_dialect;
    QString m_connectionName;
};

} // namespace prx::server
