// An airline's bookings in two versions, on the live servers: each version is
// the master of a target of the other holding rows, the script is run, the
// rows stay and a second comparison finds nothing to do. The versions differ
// in a function's result, a sequence that a column owns or not, deferrable
// keys, a serial's options, SET NULL of some columns, names holding dots and
// partitions (PostgreSQL); in table comments, JSON columns, the kind of a
// generated column and index options beside another database's foreign keys
// into the target (MariaDB).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LiveDriver.h"
#include "dbcMySQLDatabaseExtract.h"
#include "dbcPGDatabaseExtract.h"
#include "qxSqlServers.h"

using namespace qx;
using namespace qx::dbc;

namespace {

using Script = std::vector<std::string>;

// Gives the statements that build one of the two versions, in the order the server needs: a type
// before the columns that use it, a table before the keys that refer to it, a function before the
// views that call it. Where one version has nothing to do at a step, "SELECT 1" fills the place.
Script PgVersion(bool second) {
    // PostgreSQL can't change a function's result type with CREATE OR REPLACE, so the function has
    // to be dropped and made again. v_fares calls it and v_board reads v_fares, so both views
    // stand in the way of the drop and have to come back afterwards.
    const std::string fareResult = second ? "numeric(10,2)" : "integer";
    // The ticket sequence is created before its table in the first version, because the column
    // default names it, and after the table in the second, because OWNED BY needs the column to
    // exist. The two lounge tables are a trap for names joined without quotes: constraint c on
    // "lounge.access" and constraint "access.c" on lounge would both read public.lounge.access.c.
    // In crew_log the second version sets just pilot_id to null when a crew row is deleted, where
    // the first clears both columns of the key.
    return {
        "CREATE TYPE public.seat_class AS ENUM ('economy', 'business')",
        "CREATE TABLE public.airport (code char(3) PRIMARY KEY, name text NOT NULL, city text)",
        second ? "CREATE TABLE public.flight (id serial PRIMARY KEY, no varchar(8) NOT NULL, from_ap char(3) REFERENCES "
                 "public.airport, to_ap char(3) REFERENCES public.airport, departs timestamptz, seats integer DEFAULT 180)"
               : "CREATE TABLE public.flight (id serial PRIMARY KEY, no varchar(8) NOT NULL, from_ap char(3) REFERENCES "
                 "public.airport, to_ap char(3) REFERENCES public.airport, departs timestamptz)",
        second ? "ALTER SEQUENCE public.flight_id_seq INCREMENT BY 10 START WITH 1000 CACHE 5" : "SELECT 1",
        "CREATE FUNCTION public.fare(c public.seat_class) RETURNS " + fareResult +
            " LANGUAGE sql IMMUTABLE AS $$SELECT CASE c WHEN 'business' THEN 900 ELSE 300 END$$",
        "CREATE TABLE public.pilot (id integer PRIMARY KEY, name text)",
        // bookings by the day they were made, in partitions
        "CREATE TABLE public.booking (id integer NOT NULL, booked_on date NOT NULL, flight_id integer REFERENCES "
        "public.flight, class public.seat_class DEFAULT 'economy', PRIMARY KEY (id, booked_on)) PARTITION BY RANGE "
        "(booked_on)",
        "CREATE TABLE public.booking_2024 PARTITION OF public.booking FOR VALUES FROM ('2024-01-01') TO ('2025-01-01')",
        "CREATE TABLE public.booking_2025 PARTITION OF public.booking FOR VALUES FROM ('2025-01-01') TO ('2026-01-01')",
        // a plain table referencing the partitioned one: the server copies the key for each partition
        "CREATE TABLE public.payment (id integer PRIMARY KEY, booking_id integer, booked_on date, amount numeric(10,2), "
        "FOREIGN KEY (booking_id, booked_on) REFERENCES public.booking" +
            std::string(second ? " DEFERRABLE" : "") + ")",
        // the ticket numbers: a sequence of their own (a bigint one), owned by the column or standing alone
        second ? "CREATE TABLE public.ticket (no integer NOT NULL, booking_id integer, issued date)"
               : "CREATE SEQUENCE public.ticket_no_seq",
        second ? "CREATE SEQUENCE public.ticket_no_seq OWNED BY public.ticket.no"
               : "CREATE TABLE public.ticket (no integer NOT NULL DEFAULT nextval('public.ticket_no_seq'), booking_id "
                 "integer, issued date)",
        second ? "ALTER TABLE public.ticket ALTER no SET DEFAULT nextval('public.ticket_no_seq')" : "SELECT 1",
        "CREATE TABLE public.crew (flight_id integer, pilot_id integer, seat text, UNIQUE (flight_id, pilot_id))",
        "CREATE TABLE public.crew_log (id integer PRIMARY KEY, flight_id integer, pilot_id integer, CONSTRAINT "
        "crew_log_crew FOREIGN KEY (flight_id, pilot_id) REFERENCES public.crew (flight_id, pilot_id) ON DELETE SET NULL" +
            std::string(second ? " (pilot_id)" : "") + ")",
        "CREATE TABLE public.\"lounge.access\" (card text, level integer" +
            std::string(second ? ", CONSTRAINT c CHECK (level > 0)" : "") + ")",
        "CREATE TABLE public.lounge (card text, \"access.c\" integer" +
            std::string(second ? ", CONSTRAINT \"access.c\" CHECK (\"access.c\" < 10)" : "") + ")",
        "CREATE VIEW public.v_fares AS SELECT f.no, public.fare('business') AS business FROM public.flight f",
        "CREATE VIEW public.v_board AS SELECT no, business FROM public.v_fares",
        "COMMENT ON TABLE public.booking IS '" + std::string(second ? "订座" : "bookings") + "'",
    };
}

// These rows must load into either version, since either can be the target. The flight insert
// therefore names its columns, leaving out seats, and the lounge values 2 and 3 already satisfy
// the checks that the second version adds. There is one booking for each partition. The ticket
// inserts leave out the number, so the sequence hands out 1 and 2.
const Script kPgRows = {
    "INSERT INTO public.airport VALUES ('PEK', '首都', '北京'), ('SHA', '虹桥', '上海')",
    "INSERT INTO public.flight (id, no, from_ap, to_ap) VALUES (1, 'CA1501', 'PEK', 'SHA'), (2, 'MU5102', 'SHA', 'PEK')",
    "INSERT INTO public.pilot VALUES (1, '王'), (2, '李')",
    "INSERT INTO public.booking VALUES (1, '2024-05-01', 1, 'business'), (2, '2025-02-03', 2, 'economy')",
    "INSERT INTO public.payment VALUES (1, 1, '2024-05-01', 900)",
    "INSERT INTO public.ticket (booking_id, issued) VALUES (1, '2024-05-02'), (2, '2025-02-04')",
    "INSERT INTO public.crew VALUES (1, 1, 'L'), (1, 2, 'R')",
    "INSERT INTO public.crew_log VALUES (1, 1, 1)",
    "INSERT INTO public.\"lounge.access\" VALUES ('A1', 2)",
    "INSERT INTO public.lounge VALUES ('A1', 3)",
};

// The rows of every table (of a flight, the columns both versions have).
const char* const kPgTables[] = {"public.airport", "public.pilot", "public.booking", "public.payment", "public.ticket",
                                 "public.crew", "public.crew_log", "public.\"lounge.access\"", "public.lounge"};

// Turns the contents of the database into one text, so that two calls can be compared to see
// whether rows were lost or changed. Flight is handled apart from the table list, because a column
// that comes or goes would change a digest of its whole rows.
std::string PgDigest(const std::string& db) {
    std::string r;
    for (const char* t : kPgTables) r += std::string(t) + " " + live::PgRows(db, t) + "\n";
    // Sorting by id keeps the hash independent of the order in which the server stores the rows.
    // The columns joined here are all filled in kPgRows; a null among them would make the joined
    // text null, and string_agg would pass over that row.
    return r + live::Scalar(test::PostgreSQLServer().ConnectionString(db),
                            "SELECT count(*) || ' ' || md5(string_agg(id || no || from_ap || to_ap, '|' ORDER BY id)) "
                            "FROM public.flight");
}

// Builds one of the two MariaDB versions, each table after the one its foreign key refers to. Most
// differences lie in booking: the second version stores the tax column instead of computing it on
// reading, adds extras and sets a row format. The index comment on flight changes an index without
// changing its columns.
Script MyVersion(bool second) {
    return {
        "CREATE TABLE airport (code char(3) PRIMARY KEY, name varchar(40) NOT NULL) ENGINE=InnoDB COMMENT='" +
            std::string(second ? "机场" : "airports") + "'",
        "CREATE TABLE flight (id int AUTO_INCREMENT PRIMARY KEY, no varchar(8) NOT NULL, from_ap char(3), to_ap "
        "char(3), seats int DEFAULT 180, KEY ix_no (no)" +
            std::string(second ? " COMMENT '航班号'" : "") +
            ", CONSTRAINT fk_from FOREIGN KEY (from_ap) REFERENCES airport (code)) ENGINE=InnoDB",
        "CREATE TABLE booking (id int PRIMARY KEY, flight_id int, fare decimal(10,2), tax decimal(10,2) AS (fare * 0.06) " +
            std::string(second ? "PERSISTENT" : "VIRTUAL") + (second ? ", extras json" : "") +
            ", CONSTRAINT fk_flight FOREIGN KEY (flight_id) REFERENCES flight (id) ON DELETE CASCADE) ENGINE=InnoDB" +
            (second ? " ROW_FORMAT=DYNAMIC" : ""),
        "CREATE VIEW v_booking AS SELECT b.id, f.no FROM booking b JOIN flight f ON f.id = b.flight_id",
    };
}

// The booking insert names its columns because tax is generated and extras exists in one version
// alone. The flights get their ids from AUTO_INCREMENT, and the bookings count on these being 1
// and 2.
const Script kMyRows = {
    "INSERT INTO airport VALUES ('PEK', '首都'), ('SHA', '虹桥')",
    "INSERT INTO flight (no, from_ap, to_ap) VALUES ('CA1501', 'PEK', 'SHA'), ('MU5102', 'SHA', 'PEK')",
    "INSERT INTO booking (id, flight_id, fare) VALUES (1, 1, 900), (2, 2, 300)",
};

// Names columns that both versions have, so the text can stay equal across the change. Tax is
// among them: for a fare of 900 it must read 54.00 whether it is computed or stored.
std::string MyDigest(const std::string& db) {
    return live::MyRows(db, "airport", "code, name") + "\n" + live::MyRows(db, "flight", "id, no, from_ap") + "\n" +
           live::MyRows(db, "booking", "id, flight_id, fare, tax");
}

}  // namespace

TEST(Airline, BookingsConvergeBothWaysOnPostgreSQL) {
    test::SqlServer& s = test::PostgreSQLServer();
    // Each pass works on databases of its own, so the second direction starts from a fresh target
    // and not from the result of the first.
    for (const bool toSecond : {true, false}) {
        SCOPED_TRACE(toSecond ? "first to second" : "second to first");
        const std::string masterDb = s.CreateDatabase("airm"), targetDb = s.CreateDatabase("airt");
        live::RunPg(masterDb, PgVersion(toSecond));
        live::RunPg(targetDb, PgVersion(!toSecond));
        // Rows go into the target alone; the master is needed for its structure.
        live::RunPg(targetDb, kPgRows);
        // Taken before the run, as afterwards there would be nothing left to compare with.
        const std::string rows = PgDigest(targetDb);
        live::DriverRun<TPGDBExtract> run(dbPostgreSQL, s.ConnectionString(masterDb), s.ConnectionString(targetDb));
        run.RoundTrip();
        EXPECT_EQ(PgDigest(targetDb), rows);
        const std::string t = s.ConnectionString(targetDb), m = s.ConnectionString(masterDb);
        // Asks both servers' catalogs the same questions, independently of the comparer's own
        // view. conparentid = 0 leaves out the copies of a key that the server makes for
        // partitions, and contype <> 'n' leaves out not-null constraints, which some server
        // versions list here. The flight sequence reads "10 1000 5" in the second version and "1 1
        // 1" in the first. A ticket sequence that no column owns gives null, shown as "none". The
        // type of business in v_board shows whether the outer view followed the function's new
        // result.
        for (const char* q : {"SELECT pg_get_function_result('public.fare(public.seat_class)'::regprocedure)",
                              "SELECT string_agg(conname || ' ' || pg_get_constraintdef(oid), '; ' ORDER BY conname) FROM "
                              "pg_constraint WHERE connamespace = 'public'::regnamespace AND conparentid = 0 AND "
                              "contype <> 'n'",
                              "SELECT seqincrement || ' ' || seqstart || ' ' || seqcache FROM pg_sequence WHERE seqrelid = "
                              "pg_get_serial_sequence('public.flight', 'id')::regclass",
                              "SELECT coalesce(pg_get_serial_sequence('public.ticket', 'no'), 'none')",
                              "SELECT format_type(atttypid, atttypmod) FROM pg_attribute WHERE attrelid = "
                              "'public.v_board'::regclass AND attname = 'business'"})
            EXPECT_EQ(live::Scalar(t, q), live::Scalar(m, q)) << q;
        // There is one line for each of the two flights, so the rebuilt views still work on the
        // old rows.
        EXPECT_EQ(live::Scalar(t, "SELECT count(*) FROM public.v_board"), "2");
        // the numbering goes on where it was
        live::RunPg(targetDb, {"INSERT INTO public.ticket (booking_id) VALUES (1)"});
        // The loaded tickets took 1 and 2. A sequence that had been dropped and made again would
        // hand out 1, and the highest number would stay 2.
        EXPECT_EQ(live::Scalar(t, "SELECT max(no) FROM public.ticket"), "3");
    }
}

TEST(Airline, BookingsConvergeBothWaysOnMariaDB) {
    test::SqlServer& s = test::MariaDBServer();
    for (const bool toSecond : {true, false}) {
        SCOPED_TRACE(toSecond ? "first to second" : "second to first");
        const std::string masterDb = s.CreateDatabase("airm"), targetDb = s.CreateDatabase("airt");
        // This database's table is made after the target has its rows, since its key needs the
        // flight table and its row needs flight 1. InnoDB normally refuses to drop a table that
        // such a key refers to, so the key stands in the way of a script that would rebuild
        // flight.
        const std::string loyalty = s.CreateDatabase("airloyal");
        live::RunMy(masterDb, MyVersion(toSecond));
        live::RunMy(targetDb, MyVersion(!toSecond));
        live::RunMy(targetDb, kMyRows);
        // another database's foreign key into the target, beside what changes
        live::RunMy(loyalty, {"CREATE TABLE member_flight (member int, flight_id int, FOREIGN KEY (flight_id) "
                              "REFERENCES `" + targetDb + "`.flight (id)) ENGINE=InnoDB",
                              "INSERT INTO member_flight VALUES (7, 1)"});
        const std::string rows = MyDigest(targetDb);
        live::DriverRun<TMySQLDBExtract> run(dbMySQL, s.ConnectionString(masterDb), s.ConnectionString(targetDb));
        run.RoundTrip();
        EXPECT_EQ(MyDigest(targetDb), rows);
        const std::string t = s.ConnectionString(targetDb), m = s.ConnectionString(masterDb);
        // database() names the database of the connection, so the same text can be put to master
        // and target. The extra column tells a stored generated column from a virtual one, and
        // sorting by ordinal_position makes the order of the columns count as well.
        for (const char* q :
             {"SELECT group_concat(table_name, ':', table_comment ORDER BY table_name) FROM information_schema.tables "
              "WHERE table_schema = database()",
              "SELECT group_concat(column_name, ' ', column_type, ' ', extra ORDER BY table_name, ordinal_position) FROM "
              "information_schema.columns WHERE table_schema = database() AND table_name = 'booking'",
              "SELECT group_concat(index_name, ' ', index_comment ORDER BY index_name) FROM information_schema.statistics "
              "WHERE table_schema = database() AND table_name = 'flight'"})
            EXPECT_EQ(live::Scalar(t, q), live::Scalar(m, q)) << q;
        // The foreign key from outside must still be there after the script has run.
        EXPECT_EQ(live::Scalar(s.ConnectionString(loyalty), "SELECT count(*) FROM information_schema.referential_constraints "
                                                            "WHERE constraint_schema = database()"),
                  "1");
    }
}
