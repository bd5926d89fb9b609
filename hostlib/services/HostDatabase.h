#pragma once

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>

namespace prx {

// The host's own connection to the chain's database, used only for the local
// lookups of the screens: the server's SQLite file opened read-only, or the
// same PostgreSQL database in read-only transactions. Date-times are kept in
// the database as wall-clock values (SQLite: TEXT 'yyyy-MM-dd HH:mm:ss'), and
// are bound and read as such.
class HostDatabase
{
public:
    static constexpr const char *ConnectionName = "prx-host-local";

    // Opens (or reopens) the connection to a SQLite file or a
    // "postgresql://user[:password]@host[:port]/database" URL. False, with a
    // Portuguese message in *error, when it cannot be opened and read.
    static bool open(const QString &fileOrUrl, QString *error = nullptr);
    static void close();
    static bool isOpen();
    static bool isPostgres();
    static QString location(); // what open() was given; empty when closed

    // The connection; an invalid one when it is not open.
    static QSqlDatabase database();

    // A date-time as bound into a lookup: 'yyyy-MM-dd HH:mm:ss' of its wall
    // clock, so that neither driver shifts it by a time zone.
    static QString dateTimeText(const QDateTime &value);
    // Reads a stored date-time back: a 'yyyy-MM-dd[ HH:mm:ss[.zzz]]' text (or
    // with a 'T'), a date, or a date-time from the driver. Invalid when the
    // value is none of these.
    static QDateTime readDateTime(const QVariant &value);
};

} // namespace prx
