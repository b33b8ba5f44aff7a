#include "support/sqlitedatabase.h"
#include "common/testregistration.h"

#include <sqlite3.h>

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

using namespace quorlin;
using namespace std::chrono_literals;

Q_DECLARE_METATYPE(quorlin::SqliteDatabase::Mode)

// Databases come from outside: their schema is not trusted and no statement may run for ever.
class TestSqliteDatabase : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_path;

    static int configValue(SqliteDatabase &db, int option)
    {
        int value = -1;
        sqlite3_db_config(db.handle(), option, -1, &value);
        return value;
    }

private slots:
    void initTestCase()
    {
        m_path = m_dir.filePath(QStringLiteral("foreign.db"));
        SqliteDatabase db(m_path, SqliteDatabase::Mode::readWriteCreate);
        db.execute(
            QStringLiteral("CREATE TABLE t (x INTEGER); INSERT INTO t VALUES (1), (2), (3);"
                           "CREATE VIEW huge_blob AS SELECT zeroblob(100000000) AS x;"
                           "CREATE VIEW huge_text AS SELECT replace(printf('%.*c', 1000000, 'x'), 'x', "
                           "printf('%.*c', 100, 'y')) AS x;"
                           "CREATE VIEW huge_printf AS SELECT printf('%.*c', 100000000, 'x') AS x;"));
    }
    void cleanup() { SqliteDatabase::setStatementBudget(SqliteDatabase::defaultStatementBudget); }

    void budgetIsThirtySecondsUnlessChanged()
    {
        QCOMPARE(SqliteDatabase::statementBudget(), std::chrono::milliseconds(30s));
    }

    void foreignFilesAreOpenedDefensively_data()
    {
        QTest::addColumn<SqliteDatabase::Mode>("mode");
        QTest::newRow("read-only") << SqliteDatabase::Mode::readOnly;
        QTest::newRow("immutable") << SqliteDatabase::Mode::readOnlyImmutable;
        QTest::newRow("read-write") << SqliteDatabase::Mode::readWrite;
    }
    void foreignFilesAreOpenedDefensively()
    {
        QFETCH(SqliteDatabase::Mode, mode);
        SqliteDatabase db(m_path, mode);
        QCOMPARE(configValue(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA), 0);
        QCOMPARE(configValue(db, SQLITE_DBCONFIG_DEFENSIVE), 1);
        QCOMPARE(sqlite3_limit(db.handle(), SQLITE_LIMIT_LENGTH, -1), SqliteDatabase::foreignValueLimit);
    }

    // A value the schema computes may not outgrow the limit: the statement fails instead of
    // allocating a hundred megabytes, or, for printf, gives NULL. The program's own files keep
    // SQLite's default.
    void computedHugeValueFails_data() { foreignFilesAreOpenedDefensively_data(); }
    void computedHugeValueFails()
    {
        QFETCH(SqliteDatabase::Mode, mode);
        SqliteDatabase db(m_path, mode);
        for (const char *view : {"huge_blob", "huge_text"}) {
            SqliteStatement statement =
                db.prepare(QStringLiteral("SELECT length(x) AS n FROM %1").arg(QLatin1String(view)));
            try {
                static_cast<void>(statement.next());
                QFAIL(view);
            } catch (const DatabaseError &error) {
                QCOMPARE(error.code(), SQLITE_TOOBIG);
                QVERIFY2(error.description().contains(QLatin1String("too big")),
                         qPrintable(error.description()));
            }
        }
        SqliteStatement printed = db.prepare(QStringLiteral("SELECT x FROM huge_printf"));
        QVERIFY(printed.next());
        QVERIFY(printed.isNull("x"));
        SqliteDatabase own(m_path, SqliteDatabase::Mode::readWriteCreate);
        QVERIFY(sqlite3_limit(own.handle(), SQLITE_LIMIT_LENGTH, -1) > SqliteDatabase::foreignValueLimit);
    }

    void schemaCannotBeRewritten()
    {
        SqliteDatabase db(m_path, SqliteDatabase::Mode::readWrite);
        db.execute(QStringLiteral("PRAGMA writable_schema = ON"));
        QVERIFY_THROWS_EXCEPTION(
            DatabaseError, db.execute(QStringLiteral("UPDATE sqlite_master SET sql = 'CREATE TABLE t (y)'")));
    }

    // A query that never yields a row, and one that yields rows for ever: both stop at the budget.
    void runawayStatementIsStopped_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::newRow("no row ever") << QStringLiteral(
            "WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r) "
            "SELECT max(n) AS n FROM r");
        QTest::newRow("rows for ever") << QStringLiteral(
            "WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r) SELECT n FROM r");
    }
    void runawayStatementIsStopped()
    {
        QFETCH(QString, sql);
        SqliteDatabase::setStatementBudget(200ms);
        SqliteDatabase db(m_path, SqliteDatabase::Mode::readOnly, QStringLiteral("sms.db"));
        QElapsedTimer timer;
        timer.start();
        SqliteStatement statement = db.prepare(sql);
        try {
            while (statement.next()) {
            }
            QFAIL("the statement ended on its own");
        } catch (const DatabaseError &error) {
            QCOMPARE(error.code(), SQLITE_INTERRUPT);
            QVERIFY2(error.description().contains(QLatin1String("sms.db")), qPrintable(error.description()));
        }
        QVERIFY(timer.elapsed() < 10000);
        // The connection stays usable, and the budget counts per statement.
        SqliteStatement next = db.prepare(QStringLiteral("SELECT count(*) AS n FROM t"));
        QVERIFY(next.next());
        QCOMPARE(next.requiredInt("n"), 3);
        QVERIFY_THROWS_EXCEPTION(DatabaseError, db.execute(sql));
    }

    void errorNamesTheFileByDefault()
    {
        SqliteDatabase::setStatementBudget(100ms);
        SqliteDatabase db(m_path, SqliteDatabase::Mode::readOnly);
        try {
            db.execute(QStringLiteral("WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r) "
                                      "SELECT max(n) FROM r"));
            QFAIL("the statement ended on its own");
        } catch (const DatabaseError &error) {
            QVERIFY2(error.description().contains(QLatin1String("foreign.db")),
                     qPrintable(error.description()));
        }
    }
};

QUORLIN_TEST_GUILESS_MAIN(TestSqliteDatabase)
#include "tst_sqlitedatabase.moc"
