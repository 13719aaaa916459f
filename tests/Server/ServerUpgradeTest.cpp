// Upgrading an older account set to the template with the real program: the
// demo database with "/u", a listed one with "--upgrade NAME".
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>

#include "AES.h"
#include "qxBuildVersion.h"
#include "qxDBCompare.h"
#include "qxDBCrypt.h"
#include "qxFbStatement.h"
#include "qxBillTestClient.h"
#include "qxBillTypeTraitRows.h"
#include "qxServerTestRoot.h"
#include "qxText.h"

namespace qx::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Database work of the test runs in a child process, so this process never
// loads the embedded engine while the server program works on the same files.
std::string InChild(const std::function<std::string()>& work) {
    int fds[2];
    if (::pipe(fds) != 0) return "pipe failed";
    const pid_t pid = ::fork();
    if (pid == 0) {
        test::JoinOwnGroup();
        ::close(fds[0]);
        std::string out;
        try {
            out = work();
        } catch (const std::exception& e) {
            out = std::string("error: ") + e.what();
        }
        for (size_t at = 0; at < out.size();) {
            const ssize_t n = ::write(fds[1], out.data() + at, out.size() - at);
            if (n <= 0) break;
            at += static_cast<size_t>(n);
        }
        fb::ShutDownEngine();
        ::_exit(0);
    }
    test::StartedGroup(pid);
    ::close(fds[1]);
    std::string out;
    char buf[4096];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
    ::close(fds[0]);
    test::EndGroup(pid, 0, std::chrono::milliseconds(-1));
    return out;
}

// A run of reads of one database in one child process (see InChild): one engine start
// and one attachment answer every request until the reader goes, which lets go of the
// file. Nothing else may work on the file while a reader lives.
class Reader {
public:
    explicit Reader(const fs::path& db) {
        int fds[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            test::JoinOwnGroup();
            ::close(fds[0]);
            Serve(db, fds[1]);
            fb::ShutDownEngine();
            ::_exit(0);
        }
        test::StartedGroup(pid_);
        ::close(fds[1]);
        fd_ = fds[0];
    }
    ~Reader() {
        if (fd_ >= 0) ::close(fd_);  // the child sees the end, detaches and ends
        if (pid_ > 0) test::EndGroup(pid_, 0, std::chrono::milliseconds(-1));
    }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    // The first value of a query, as text ("error: ..." when it fails).
    std::string Value(const std::string& sql) { return Ask('Q', sql); }
    // Runs a statement in a transaction of its own; "" or "error: ...".
    std::string Exec(const std::string& sql) { return Ask('E', sql); }

private:
    pid_t pid_ = -1;
    int fd_ = -1;

    static bool Send(int fd, const std::string& text) {
        const uint32_t n = static_cast<uint32_t>(text.size());
        std::string out(reinterpret_cast<const char*>(&n), sizeof n);
        out += text;
        for (size_t at = 0; at < out.size();) {
            const ssize_t w = ::send(fd, out.data() + at, out.size() - at, MSG_NOSIGNAL);
            if (w <= 0) return false;
            at += static_cast<size_t>(w);
        }
        return true;
    }
    static bool Receive(int fd, std::string& text) {
        auto readAll = [fd](char* to, size_t size) {
            for (size_t at = 0; at < size;) {
                const ssize_t r = ::read(fd, to + at, size - at);
                if (r <= 0) return false;
                at += static_cast<size_t>(r);
            }
            return true;
        };
        uint32_t n = 0;
        if (!readAll(reinterpret_cast<char*>(&n), sizeof n)) return false;
        text.assign(n, '\0');
        return readAll(text.data(), n);
    }
    static void Serve(const fs::path& db, int fd) {
        std::unique_ptr<DatabaseFile> f;
        std::string failed;
        try {
            f = std::make_unique<DatabaseFile>(db);
        } catch (const std::exception& e) {
            failed = std::string("error: ") + e.what();
        }
        for (std::string request; Receive(fd, request);) {
            std::string answer = failed;
            if (f) {
                try {
                    if (request.at(0) == 'E') f->Exec(request.substr(1));
                    else answer = f->S(request.substr(1));
                } catch (const std::exception& e) {
                    answer = std::string("error: ") + e.what();
                }
            }
            if (!Send(fd, answer)) break;
        }
    }
    std::string Ask(char kind, const std::string& sql) {
        std::string answer;
        if (!Send(fd_, kind + sql) || !Receive(fd_, answer)) return "error: the reader ended";
        return answer;
    }
};

std::string Bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// An older account set made from the newest by DDL: a column missing, one
// extra, one of another type, an older procedure, an index missing, a shorter
// column with Chinese rows, an older version; its procedure sources enciphered
// with the older key.
void Downgrade(const fs::path& db, const std::vector<std::string>& more = {}) {
    const std::string r = InChild([&] {
    const auto texts = TqxDBCryptor::HiddenSources(db.string());
    {
    DatabaseFile f(db);
    for (const char* sql : {"ALTER TABLE PARTNER DROP BLCODE", "ALTER TABLE PARTNER ADD OLDNOTE VARCHAR(20)",
                            "ALTER TABLE PARTNER DROP ZIP", "ALTER TABLE PARTNER ADD ZIP INTEGER",
                            "ALTER TABLE PARTNER DROP LINKMAN", "ALTER TABLE PARTNER ADD LINKMAN VARCHAR(10)",
                            "DROP INDEX IX_USERPERMIT_USER", "ALTER PROCEDURE P_CLEAR_DUPLICATE_BILLCODE AS BEGIN END",
                            "UPDATE PARTNER SET LINKMAN = '联系人' || ID_, ZIP = 100080",
                            "UPDATE SYSCONFIG SET CURVALUE = '5.0.0.200' WHERE NAME_ = 'ProfileVersion'"})
        f.Exec(sql);
    for (const auto& sql : more) f.Exec(sql);
    }
    // as the program of that version left them
    TqxDBCryptor::EncryptWith(db.string(), texts);
    return std::string();
    });
    ASSERT_EQ(r, "");
}

std::string Rows(Reader& db) {
    return db.Value("SELECT LIST(ID_ || ':' || NAME_ || ':' || COALESCE(LINKMAN, '-'), ';') FROM "
                    "(SELECT ID_, NAME_, LINKMAN FROM PARTNER ORDER BY ID_)") +
           "|" + db.Value("SELECT COUNT(*) FROM GOODS") + "|" + db.Value("SELECT COUNT(*) FROM BILL");
}

std::string Rows(const fs::path& db) {
    Reader r(db);
    return Rows(r);
}

// The first value of a query, as text.
std::string Value(const fs::path& db, const std::string& sql) {
    return InChild([&] { return DatabaseFile(db).S(sql); });
}

// Statements of a second comparison beyond its header.
std::string Remaining(const fs::path& tpl, const fs::path& db) {
    return InChild([&] {
    std::string log, script;
    const bool ok = GetUpgradeScript(tpl.string(), db.string(), {}, log, script);
    if (!ok) return "failed: " + log;
    std::string r;
    static const std::regex change(R"(^\s*(ALTER|CREATE|DROP|UPDATE|INSERT|DELETE|GRANT|REVOKE|COMMENT|RECREATE)\b)",
                                   std::regex::icase);
    std::istringstream in(script);
    for (std::string line; std::getline(in, line);)
        if (std::regex_search(line, change)) r += line + "\n";
    return r;
    });
}

// The metadata isql extracts (-x) of a database, without the lines that name its file.
std::string IsqlMetadata(const fs::path& db, const fs::path& out) {
    const std::string cmd = "isql-fb -x -ch UTF8 -user SYSDBA '" + db.string() + "' > '" + out.string() + "' 2>&1";
    if (std::system(cmd.c_str()) != 0) return "isql failed: " + Bytes(out);
    std::string r;
    std::istringstream in(Bytes(out));
    for (std::string line; std::getline(in, line);)
        if (line.find(db.string()) == std::string::npos) r += line + "\n";
    return r;
}

// Safety copies and their journals in the folder.
std::vector<std::string> SafetyFiles(const fs::path& folder) {
    std::vector<std::string> r;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec))
        if (e.path().filename().string().find("_TempBack") != std::string::npos) r.push_back(e.path().filename());
    return r;
}

// Runs the test build of the program (qxServerKillPoints.cpp) with QX_UPGRADE_KILL_AT
// set: killed at that point of the upgrade.
int RunKilledAt(ServerRoot& r, long point, const std::vector<std::string>& args) {
    ::setenv("QX_UPGRADE_KILL_AT", std::to_string(point).c_str(), 1);
    r.program = QX_SERVER_KILL_POINTS_BIN;
    const int code = RunServer(r, args, 300s);
    r.program.clear();
    ::unsetenv("QX_UPGRADE_KILL_AT");
    return code;
}

// One start of the server on the install, stopped again once it serves.
void StartOnce(const ServerRoot& r) {
    ServerProcess server(r);
    ASSERT_TRUE(server.WaitListening()) << r.Log();
    EXPECT_EQ(server.Stop(), 0) << r.Log();
}

// Every table of the database, one line each: its columns (name, type, length,
// nullability; in name order) and a digest of its rows (sorted). Modification
// times (MD_), which the upgrade sets, are left out of the digest.
std::string Tables(const fs::path& db) {
    return InChild([&] {
        DatabaseFile f(db);
        fb::Transaction tr(f.att);
        // Every table's columns in one statement, tables and columns in name order.
        struct Table {
            std::string name, shape, columns;
        };
        std::vector<Table> tables;
        {
            fb::Statement st(tr, "SELECT TRIM(RF.RDB$RELATION_NAME), TRIM(RF.RDB$FIELD_NAME), F.RDB$FIELD_TYPE, "
                                 "COALESCE(F.RDB$CHARACTER_LENGTH, F.RDB$FIELD_LENGTH), COALESCE(RF.RDB$NULL_FLAG, 0) "
                                 "FROM RDB$RELATIONS R JOIN RDB$RELATION_FIELDS RF ON RF.RDB$RELATION_NAME = "
                                 "R.RDB$RELATION_NAME JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
                                 "WHERE COALESCE(R.RDB$SYSTEM_FLAG, 0) = 0 AND R.RDB$VIEW_BLR IS NULL ORDER BY 1, 2");
            st.Execute();
            while (st.Fetch()) {
                const std::string t = st.Get(0).AsStringDef(""), c = st.Get(1).AsStringDef("");
                if (tables.empty() || tables.back().name != t) tables.push_back({t, "", ""});
                Table& table = tables.back();
                table.shape += c + ":" + st.Get(2).AsStringDef("") + ":" + st.Get(3).AsStringDef("") + ":" +
                               st.Get(4).AsStringDef("") + ",";
                if (c == "MD_") continue;
                table.columns += (table.columns.empty() ? "\"" : ", \"") + c + "\"";
            }
        }
        std::string out;
        for (const Table& t : tables) {
            std::multiset<std::string> rows;
            {
                fb::Statement st(tr, "SELECT " + t.columns + " FROM \"" + t.name + "\"");
                st.Execute();
                while (st.Fetch()) {
                    std::string row;
                    for (int i = 0; i < st.ColumnCount(); ++i) row += st.Get(i).AsStringDef("<null>") + "\x1f";
                    rows.insert(row);
                }
            }
            std::string all;
            for (const auto& r : rows) all += r + "\x1e";
            out += t.name + " " + t.shape + " " + std::to_string(rows.size()) + " " +
                   std::to_string(std::hash<std::string>{}(all)) + "\n";
        }
        return out;
    });
}

// The lines of `a` that `b` lacks: what to show when two table lists differ.
std::string Missing(const std::string& a, const std::string& b) {
    std::set<std::string> in;
    std::istringstream bs(b);
    for (std::string l; std::getline(bs, l);) in.insert(l);
    std::string r;
    std::istringstream as(a);
    for (std::string l; std::getline(as, l);)
        if (!in.count(l)) r += l.substr(0, 300) + "\n";
    return r;
}

// A small template (this program's version) and an older account set of it:
// a narrower column that takes the copy road (IBCTEMP), a shorter and an
// integer column, a column missing and one extra, a missing index, foreign key
// and procedure text, rows in every table.
void MakeSmallPair(const fs::path& tpl, const fs::path& old) {
    const std::string r = InChild([&] {
        {
            fb::Attachment att;
            fb::ConnectionParams p;
            p.database = tpl.string();
            att.Create(p);
            for (const std::string sql : {
                     "CREATE DOMAIN T_KEYID AS BIGINT", "CREATE DOMAIN T_ID AS BIGINT",
                     "CREATE DOMAIN T_CREATETIME AS TIMESTAMP", "CREATE DOMAIN T_MONEY AS NUMERIC(18, 4)",
                     "CREATE SEQUENCE GEN_VELLIFORM_ID",
                     "CREATE TABLE SYSCONFIG (ID_ T_KEYID NOT NULL PRIMARY KEY, CD_ T_CREATETIME, MD_ T_CREATETIME, "
                     "NAME_ VARCHAR(40) NOT NULL, CURVALUE VARCHAR(100), SHOPID T_ID DEFAULT 2 NOT NULL, CONFIGTYPE SMALLINT)",
                     "CREATE TABLE BILL (ID_ T_KEYID NOT NULL PRIMARY KEY, CODE_ VARCHAR(60), TOTALMONEY T_MONEY)",
                     "CREATE TABLE RETAILPAYMENT (ID_ T_KEYID NOT NULL PRIMARY KEY, BILL_ID T_ID NOT NULL, RECEIVED T_MONEY)",
                     "CREATE TABLE PRINTSTYLES (ID_ T_KEYID NOT NULL PRIMARY KEY, CD_ T_CREATETIME, MD_ T_CREATETIME, OWNER "
                     "BIGINT, NAME_ VARCHAR(100), ISDEFAULT SMALLINT, OWNER_NAME VARCHAR(100), ISENDLESS SMALLINT, "
                     "PRINTBLANKLINE SMALLINT, PAGESUM SMALLINT, STYLE BLOB SUB_TYPE TEXT)",
                     "CREATE TABLE PROCEDURES_SOURCE (PROCEDURE_NAME VARCHAR(63) NOT NULL PRIMARY KEY, PROCEDURE_SOURCE "
                     "BLOB SUB_TYPE TEXT)",
                     "CREATE TABLE PARTNER (ID_ T_KEYID NOT NULL PRIMARY KEY, NAME_ VARCHAR(100), LINKMAN VARCHAR(100), "
                     "ZIP VARCHAR(20), BANKCODE VARCHAR(100), BLCODE VARCHAR(60), MONEY T_MONEY)",
                     "CREATE TABLE GOODS (ID_ T_KEYID NOT NULL PRIMARY KEY, PARTNER_ID T_ID, NAME_ VARCHAR(100), "
                     "CONSTRAINT FK_GOODS_PARTNER FOREIGN KEY (PARTNER_ID) REFERENCES PARTNER (ID_))",
                     "CREATE INDEX IX_PARTNER_NAME ON PARTNER (NAME_)",
                     "CREATE PROCEDURE UPDATEPROFILE (AVERSION VARCHAR(20)) AS BEGIN UPDATE SYSCONFIG SET CURVALUE = "
                     ":AVERSION, MD_ = CURRENT_TIMESTAMP WHERE NAME_ = 'ProfileVersion'; END",
                     "CREATE PROCEDURE P_PARTNERS RETURNS (N INTEGER) AS BEGIN SELECT COUNT(*) FROM PARTNER INTO :N; "
                     "SUSPEND; END"})
                att.ExecuteImmediate(sql);
            att.Detach();
        }
        DatabaseFile f(tpl);
        f.Exec(std::string("INSERT INTO SYSCONFIG (ID_, NAME_, CURVALUE, CONFIGTYPE) VALUES (1, 'ProfileVersion', '") +
               QX_VERSION_TEXT + "', 1)");
        f.Exec("INSERT INTO SYSCONFIG (ID_, NAME_, CURVALUE, CONFIGTYPE) VALUES (2, 'ProfileSeriesType', '1', 1)");
        f.Exec("INSERT INTO PRINTSTYLES (ID_, OWNER, NAME_, ISDEFAULT, OWNER_NAME, STYLE) VALUES (1, 7, '标准样式', 1, "
               "'损益表', 'new layout')");
        f.Exec("ALTER SEQUENCE GEN_VELLIFORM_ID RESTART WITH 100");
        return std::string();
    });
    ASSERT_EQ(r, "");
    fs::copy_file(tpl, old);
    const std::string d = InChild([&] {
        DatabaseFile f(old);
        for (const char* sql : {
                 "ALTER TABLE PARTNER DROP BANKCODE", "ALTER TABLE PARTNER ADD BANKCODE VARCHAR(200)",
                 "ALTER TABLE PARTNER DROP LINKMAN", "ALTER TABLE PARTNER ADD LINKMAN VARCHAR(10)",
                 "ALTER TABLE PARTNER DROP ZIP", "ALTER TABLE PARTNER ADD ZIP INTEGER",
                 "ALTER TABLE PARTNER DROP BLCODE", "ALTER TABLE PARTNER ADD OLDNOTE VARCHAR(20)",
                 "ALTER TABLE GOODS DROP CONSTRAINT FK_GOODS_PARTNER", "DROP INDEX IX_PARTNER_NAME",
                 "ALTER PROCEDURE P_PARTNERS RETURNS (N INTEGER) AS BEGIN N = 0; SUSPEND; END",
                 "UPDATE SYSCONFIG SET CURVALUE = '5.0.0.200' WHERE NAME_ = 'ProfileVersion'",
                 "UPDATE PRINTSTYLES SET STYLE = 'old layout'"})
            f.Exec(sql);
        for (int i = 1; i <= 3; ++i) {
            const std::string n = std::to_string(i);
            f.Exec("INSERT INTO PARTNER (ID_, NAME_, LINKMAN, ZIP, BANKCODE, OLDNOTE, MONEY) VALUES (" + n + ", '客户" + n +
                   "', '联系人" + n + "', 10008" + n + ", '6222 0000 " + n + "', '旧" + n + "', " + n + ".5)");
            f.Exec("INSERT INTO GOODS (ID_, PARTNER_ID, NAME_) VALUES (" + n + ", " + n + ", '商品" + n + "')");
            f.Exec("INSERT INTO BILL (ID_, CODE_, TOTALMONEY) VALUES (" + n + ", 'XS-" + n + "', " + n + "0)");
            f.Exec("INSERT INTO RETAILPAYMENT (ID_, BILL_ID, RECEIVED) VALUES (" + n + ", " + n + ", " + n + "0)");
        }
        return std::string();
    });
    ASSERT_EQ(d, "");
}

struct UpgradeRoot : ServerRoot {
    UpgradeRoot() {
        CopyTemplate();
        fs::copy_file(fs::path(QX_DB_OUT) / "Template" / "ClearDuplicateBillCode.sql",
                      server / "Template" / "ClearDuplicateBillCode.sql");
        fs::copy_file(fs::path(QX_DB_OUT) / "Template" / "afterupgrade.sql", server / "Template" / "afterupgrade.sql");
    }
    fs::path Template() const { return server / "Template" / "Template.qdb"; }
};

TEST(QxServerUpgrade, OlderDemoSetIsUpgradedByTheCommandLineAndComparesEqualAfterwards) {
    UpgradeRoot r;
    const fs::path demo = r.server / "Data" / "Demo.QDB";
    // stock layers from before the open flag: no flag, no trigger keeping it, no descending index;
    // posting procedures of older bodies and parameters (the stock lines chose their work by a
    // number, the open money took no bill type), called with those by procedures named before them;
    // extended-property names under the old kinds (7 goods, 8 partners, 9 storehouses, 18 logistics),
    // some set by the user, and rows of the new kinds a newer client added beside them;
    // bill-type traits of an older program (rows missing, a family since changed) and routines
    // that did not read them; a bill's lines without the key they are read along, and the
    // goods' effects with a key one column shorter
    const std::string posts = " RETURNS (ERRORTEXT VARCHAR(200)) AS BEGIN EXIT; END";
    const std::string audit = "ALTER PROCEDURE P_AUDITBILL_EX (ABILLID BIGINT, ISREDWORD SMALLINT, BILLCODE VARCHAR(60), "
                              "AUDITOR_ID BIGINT, IGNOROVERCREDIT SMALLINT) RETURNS (ERRORTEXT VARCHAR(200)) AS BEGIN ";
    std::vector<std::string> older;
    for (const char* caller : {"P_POST_SALEBILL (ABILLID BIGINT, ACODE VARCHAR(60), ASIGN SMALLINT, AAUDITORID BIGINT, "
                               "ACHECKCREDIT SMALLINT, AALLOWNEGATIVE SMALLINT)",
                               "P_POST_RETAILBILL (ABILLID BIGINT, ASIGN SMALLINT, AAUDITORID BIGINT, AALLOWNEGATIVE SMALLINT)",
                               "P_POST_PURCHASEBILL (ABILLID BIGINT, ACODE VARCHAR(60), ASIGN SMALLINT, ACHECKCREDIT "
                               "SMALLINT, AALLOWNEGATIVE SMALLINT)",
                               "P_POST_REPAIR (ABILLID BIGINT, ACODE VARCHAR(60), ACHECKCREDIT SMALLINT, AALLOWNEGATIVE SMALLINT)"})
        older.push_back(std::string("ALTER PROCEDURE ") + caller + posts);
    older.push_back("ALTER PROCEDURE P_POST_STOCKBILL (ABILLID BIGINT, ACODE VARCHAR(60), AALLOWNEGATIVE SMALLINT)" + posts);
    older.push_back(audit + "ERRORTEXT = ''; END");
    for (const char* sql :
         {"ALTER PROCEDURE P_POST_STOCKLINES (ABILLID BIGINT, AMODE SMALLINT, AKEEPCOST SMALLINT, "
          "AALLOWNEGATIVE SMALLINT) RETURNS (COSTOUT NUMERIC(18,4), COSTIN NUMERIC(18,4), GAIN "
          "NUMERIC(18,4), LOSS NUMERIC(18,4), ERRORTEXT VARCHAR(200)) AS BEGIN ERRORTEXT = ''; END",
          "ALTER PROCEDURE P_POST_STOCKBILL (ABILLID BIGINT, ACODE VARCHAR(60), AALLOWNEGATIVE SMALLINT) RETURNS "
          "(ERRORTEXT VARCHAR(200)) AS DECLARE C NUMERIC(18,4); BEGIN EXECUTE PROCEDURE P_POST_STOCKLINES(:ABILLID, "
          "IIF(:ACODE = 'MOVEGOODS', 1, 0), 0, :AALLOWNEGATIVE) RETURNING_VALUES :C, :C, :C, :C, :ERRORTEXT; END",
          "ALTER PROCEDURE P_POST_OPENMONEY (ABILLID BIGINT) AS BEGIN UPDATE BILL SET LEFTMONEY = TOTALMONEY WHERE "
          "ID_ = :ABILLID; END"})
        older.push_back(sql);
    older.push_back(audit + "ERRORTEXT = ''; EXECUTE PROCEDURE P_POST_OPENMONEY(:ABILLID); END");
    for (const char* sql :
         {"ALTER TRIGGER TBIU_STOCK_BATCH_OPEN INACTIVE", "UPDATE STOCK_BATCH SET ISOPEN = NULL",
          "DROP INDEX IX_STOCK_BATCH_GOODS_DESC", "DROP INDEX IX_BILLDETAIL_BILL", "DROP INDEX IX_POSTEFFECT_OBJECT",
          "CREATE INDEX IX_POSTEFFECT_OBJECT ON POSTEFFECT (OBJECT_ID, KIND)",
          "UPDATE BASEINFOEXPPROPERTIES SET BASEINFOTYPE = DECODE(BASEINFOTYPE, 0, 7, 1, 8, 3, 9, 4, 18, BASEINFOTYPE)",
          "UPDATE BASEINFOEXPPROPERTIES SET PROPERTYNAME1 = '产地' WHERE BASEINFOTYPE = 7",
          "UPDATE BASEINFOEXPPROPERTIES SET PROPERTYNAME2 = '区域' WHERE BASEINFOTYPE = 8",
          "UPDATE BASEINFOEXPPROPERTIES SET PROPERTYNAME1 = '面积' WHERE BASEINFOTYPE = 9",
          "INSERT INTO BASEINFOEXPPROPERTIES (ID_, BASEINFOTYPE, PROPERTYNAME1, PROPERTYNAME2, PROPERTYNAME3, "
          "PROPERTYNAME4) VALUES (106, 1, '扩展属性一', '扩展属性二', '扩展属性三', NULL)",
          "INSERT INTO BASEINFOEXPPROPERTIES (ID_, BASEINFOTYPE, PROPERTYNAME1, PROPERTYNAME2) VALUES (107, 3, '库管', "
          "'扩展属性二')"})
        older.push_back(sql);
    for (const char* sql :
         {"ALTER PROCEDURE P_POST_FAMILYOF (ACODE VARCHAR(60)) RETURNS (FAMILY VARCHAR(20), MONEYSIGN SMALLINT) AS "
          "BEGIN FAMILY = IIF(ACODE = 'PURCHASE', 'PURCHASE', NULL); MONEYSIGN = 1; END",
          "ALTER FUNCTION F_BILLLINEDIRECTION (ATYPEID BIGINT) RETURNS SMALLINT AS BEGIN RETURN "
          "IIF(ATYPEID = 41, 1, 0); END",
          "DELETE FROM BILLTYPETRAIT WHERE BILLTYPE_ID > 1600", "UPDATE BILLTYPETRAIT SET FAMILY = 'STOCK', "
          "NEEDSCOST = 0 WHERE BILLTYPE_ID = 110"})
        older.push_back(sql);
    // reports that counted a line's own cost: the sales' work rows and the company's profit
    older.push_back("ALTER PROCEDURE P_RPT_FILLSALE (ASESSION BIGINT, STARTDATE TIMESTAMP, ENDDATE TIMESTAMP, "
                    "INCLUDESALEBILL SMALLINT, INCLUDESALERETURNBILL SMALLINT, INCLUDERETAILBILL SMALLINT, "
                    "INCLUDERETAILRETURNBILL SMALLINT, SHOPID BIGINT, EMPLOYEE_ID BIGINT, STOREHOUSE_ID BIGINT, "
                    "PARTNER_ID BIGINT, ADIM CHAR(1), ARETURNS SMALLINT) AS BEGIN INSERT INTO RPT_SUM (SESSION_ID, "
                    "OBJECTID, M5) SELECT :ASESSION, D.BASEGOODSID, SUM(-D.INOUT * ABS(D.COSTSUM)) FROM BILLDETAIL D "
                    "GROUP BY D.BASEGOODSID; END");
    older.push_back("ALTER PROCEDURE P_COMPANYREPORT RETURNS (EMPLOYEETOTAL INTEGER, PARTNERTOTAL INTEGER, "
                    "STOREHOUSETOTAL INTEGER, GOODSTOTAL INTEGER, CASHTOTAL NUMERIC(18,4), CASHBANKTOTAL NUMERIC(18,4), "
                    "RECEIVETOTAL NUMERIC(18,4), PAYTOTAL NUMERIC(18,4), COSTTOTAL NUMERIC(18,4), PROFITTOTAL "
                    "NUMERIC(18,4)) AS BEGIN SELECT SUM(-D.INOUT * (D.TOTALMONEY - ABS(D.COSTSUM))) FROM BILLDETAIL D "
                    "INTO :PROFITTOTAL; SUSPEND; END");
    // a type the template has since added (the purchase order, with its print captions), and
    // a trade-in the account set took as a type of its own
    for (const char* sql : {"DELETE FROM REPORT_ALIASES WHERE ACTION_ID = 106", "DELETE FROM BILLTYPETRAIT WHERE "
                            "BILLTYPE_ID = 106", "DELETE FROM BILLTYPE WHERE ID_ = 106"})
        older.push_back(sql);
    for (const std::string& sql : TradeInRows()) older.push_back(sql);
    const char* traitRows = "SELECT COUNT(*) || ':' || LIST(BILLTYPE_ID || CODE_ || COALESCE(FAMILY, '-') || MONEYSIGN || "
                            "LINEDIRECTION || COALESCE(COSTFROM, '-') || MOVESSTOCK || KEEPSCOST || RECOSTED || "
                            "WRITESCOST || NEEDSCOST || PRICESIDE, ';') FROM (SELECT * FROM BILLTYPETRAIT WHERE "
                            "BILLTYPE_ID <> 1700 ORDER BY BILLTYPE_ID)";
    const char* orderType = "SELECT B.NAME_ || B.CODE_ || B.PREFIX || B.INOUT || ':' || (SELECT COUNT(*) FROM "
                            "REPORT_ALIASES A WHERE A.ACTION_ID = 106) FROM BILLTYPE B WHERE B.ID_ = 106";
    std::string traits, order;
    {
        Reader db(demo);
        traits = db.Value(traitRows);
        order = db.Value(orderType);
    }
    ASSERT_EQ(order, "采购订单PurchaseOrderCD1:38");
    Downgrade(demo, older);
    const std::string rows = Rows(demo);
    const std::string templateBytes = Bytes(r.Template());
    r.WriteConfig({{"SaveSQL", "True"}});
    ASSERT_EQ(RunServer(r, {"/u", "--root", r.server.string()}, 300s), 0) << r.Log();
    // The operator keeps the two change scripts.
    EXPECT_NE(Bytes(r.server / "upgrade.sql").find("ALTER TABLE"), std::string::npos);
    EXPECT_TRUE(fs::exists(r.server / "upgradeFk.sql"));
    {
        Reader db(demo);
        EXPECT_EQ(Rows(db), rows);
        EXPECT_EQ(db.Value("SELECT CURVALUE FROM SYSCONFIG WHERE NAME_ = 'ProfileVersion'"), QX_VERSION_TEXT);
        // Enciphered again, under the newer key: no text in the catalogue.
        EXPECT_EQ(db.Value("SELECT COUNT(*) FROM RDB$PROCEDURES WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 AND "
                           "RDB$PROCEDURE_SOURCE IS NOT NULL"),
                  "0");
        EXPECT_EQ(db.Value("SELECT COUNT(*) FROM PROCEDURES_SOURCE"),
                  db.Value("SELECT COUNT(*) FROM RDB$PROCEDURES WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0"));
        EXPECT_EQ(db.Value("SELECT F.RDB$CHARACTER_LENGTH FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON "
                           "F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE WHERE RF.RDB$RELATION_NAME = 'PARTNER' AND "
                           "RF.RDB$FIELD_NAME = 'LINKMAN'"),
                  "100");
    }
    EXPECT_EQ(Bytes(r.Template()), templateBytes) << "the template is never written";
    EXPECT_TRUE(SafetyFiles(r.server / "Data").empty());
    EXPECT_EQ(Remaining(r.Template(), demo), "");
    // isql reads the upgraded set as it reads the template
    const std::string want = IsqlMetadata(r.Template(), r.dir / "template.x"), got = IsqlMetadata(demo, r.dir / "demo.x");
    EXPECT_NE(want.find("PROCESSDESCRIPT VARCHAR(400) CHARACTER SET GB_2312 DEFAULT NULL"), std::string::npos) << want.substr(0, 2000);
    EXPECT_TRUE(got == want) << "lines of the template isql -x gives otherwise:\n" << Missing(want, got)
                             << "lines of the set it gives otherwise:\n" << Missing(got, want);
    // the bill types' traits as the program's seed records them
    const RecordedTraitRows recorded = ReadRecordedTraitRows();
    EXPECT_EQ(InChild([&] {
                  DatabaseFile f(demo);
                  return TraitRowsOf(f.att, recorded.columns, "BILLTYPE_ID <> 1700");
              }),
              recorded.rows);
    {
        Reader db(demo);
        EXPECT_EQ(db.Value("SELECT COUNT(*) FROM STOCK_BATCH WHERE ISOPEN IS DISTINCT FROM IIF(QTY > 0.000001, 1, 0)"),
                  "0");
        EXPECT_NE(db.Value("SELECT COUNT(*) FROM STOCK_BATCH WHERE ISOPEN = 1"), "0");
        // the keys as the template has them, columns in order
        const char* keyColumns = "SELECT LIST(TRIM(RDB$INDEX_NAME) || ' ' || RDB$FIELD_POSITION || ' ' || TRIM(RDB$FIELD_NAME), "
                                 "';') FROM (SELECT * FROM RDB$INDEX_SEGMENTS WHERE RDB$INDEX_NAME IN ('IX_BILLDETAIL_BILL', "
                                 "'IX_POSTEFFECT_OBJECT') ORDER BY RDB$INDEX_NAME, RDB$FIELD_POSITION)";
        EXPECT_EQ(db.Value(keyColumns), "IX_BILLDETAIL_BILL 0 BILL_ID;IX_BILLDETAIL_BILL 1 ID_;IX_POSTEFFECT_OBJECT 0 "
                                        "OBJECT_ID;IX_POSTEFFECT_OBJECT 1 KIND;IX_POSTEFFECT_OBJECT 2 ID_");
        // the bill types' traits, as the template holds them; the type it added with its row and
        // captions; the account set's own type as it was
        EXPECT_EQ(db.Value(traitRows), traits);
        EXPECT_EQ(db.Value(orderType), order);
        EXPECT_NE(r.Log().find("模板账套新增了单据类型“采购订单”（编号 106，编码 PurchaseOrder）：请在菜单中加入它，并在"
                               "职员信息的“权限”中给使用它的职员授权。"),
                  std::string::npos)
            << r.Log();
        EXPECT_EQ(db.Value("SELECT B.NAME_ || T.FAMILY || T.LINEDIRECTION || T.RIGHTID || ':' || (SELECT COUNT(*) FROM "
                           "REPORT_ALIASES A WHERE A.ACTION_ID = 1700) FROM BILLTYPE B JOIN BILLTYPETRAIT T ON "
                           "T.BILLTYPE_ID = B.ID_ WHERE B.ID_ = 1700"),
                  "以旧换新单SALE21700:38");
        EXPECT_EQ(db.Value("SELECT F_BILLLINEDIRECTION(110) || F_BILLLINEDIRECTION(1622) FROM RDB$DATABASE"), "1-1");
        EXPECT_NE(DecryptString(db.Value("SELECT PROCEDURE_SOURCE FROM PROCEDURES_SOURCE WHERE PROCEDURE_NAME = "
                                         "'P_POST_STOCKLINES'"),
                                CipherKeys().procedureSourceKey)
                      .find("P_POST_STOCKOUT"),
                  std::string::npos)
            << "the template's text of the procedure";
        for (const auto& [procedure, reads] : {std::pair{"P_RPT_FILLSALE", "STOCKMOVE"}, {"P_COMPANYREPORT", "CREDENCE"}})
            EXPECT_NE(DecryptString(db.Value(std::string("SELECT PROCEDURE_SOURCE FROM PROCEDURES_SOURCE WHERE "
                                                         "PROCEDURE_NAME = '") + procedure + "'"),
                                    CipherKeys().procedureSourceKey)
                          .find(reads),
                      std::string::npos)
                << procedure << " as the template has it";
        // Every kind under its new number with the user's names; a storehouse row the user named
        // under the new kind wins and the old one stays untouched.
        EXPECT_EQ(db.Value("SELECT LIST(BASEINFOTYPE || ':' || PROPERTYNAME1 || ',' || PROPERTYNAME2, ';') FROM "
                           "(SELECT BASEINFOTYPE, COALESCE(PROPERTYNAME1, '-') PROPERTYNAME1, PROPERTYNAME2 "
                           "FROM BASEINFOEXPPROPERTIES ORDER BY BASEINFOTYPE, ID_)"),
                  "0:产地,扩展属性二;1:扩展属性一,区域;2:扩展属性一,扩展属性二;3:库管,扩展属性二;4:扩展属性一,扩展属性二;9:面积,扩展属性二");
    }
    // Nothing left to do: a second run says so and leaves the database the same file
    // (reading its version is all it does), with nothing beside it.
    struct stat before {}, after {};
    ASSERT_EQ(::stat(demo.c_str(), &before), 0);
    EXPECT_EQ(RunServer(r, {"/u", "--root", r.server.string()}, 120s), 0);
    EXPECT_NE(r.Log().find("已经是最新账套，不能升级！"), std::string::npos);
    ASSERT_EQ(::stat(demo.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_size, before.st_size);
    EXPECT_TRUE(SafetyFiles(r.server / "Data").empty());
    EXPECT_EQ(Remaining(r.Template(), demo), "");
    // The account set's own bills still save, post and red-word.
    ServerProcess server(r);
    ASSERT_TRUE(server.WaitListening()) << r.Log();
    Client clerk(server.Port(), 10002, "123");
    const Saved tradeIn = SaveTradeIn(clerk);
    EXPECT_EQ(Post(clerk, tradeIn.id, "TradeIn"), "");
    EXPECT_EQ(Post(clerk, tradeIn.id, "TradeIn", true), "");
    EXPECT_EQ(server.Stop(), 0);
}

// An account set with keys and a check the server named (INTEG_n) that the template
// lacks, and a procedure redefined by hand after its sources were enciphered (its
// new text in the catalogue, the old cipher in PROCEDURES_SOURCE): the keys are
// dropped by those names, the procedure is taken as it stands, and the set upgrades.
// An upgrade that fails puts the safety copy back through <database>.restoring, made
// afresh: a link someone left at that name is removed, never followed; a folder there
// stops the put-back with a message that names the file and the cause, and the copy
// stays (the next start puts it back).
TEST(QxServerUpgrade, AFailedUpgradePutsTheCopyBackWhateverWasLeftAtTheRestoringName) {
    struct Case {
        const char* name;
        bool folder;  // a folder with a file in it, else a link to a file outside
        int exit;
        std::string logged;
    };
    const std::vector<Case> cases{
        {"a link", false, 1, "升级账套发生了错误，错误信息：“x”不是有效的账套类型！"},
        {"a folder", true, 1, "恢复备份账套文件失败，请恢复最近一次备份！不能建立 "}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UpgradeRoot r;
        const fs::path demo = r.server / "Data" / "Demo.QDB", restoring = r.server / "Data" / "Demo.QDB.restoring";
        // A series that is no number fails the upgrade after the copy was taken.
        ASSERT_EQ(InChild([&] {
                      DatabaseFile f(demo);
                      f.Exec("UPDATE SYSCONFIG SET CURVALUE = 'x' WHERE NAME_ = 'ProfileSeriesType'");
                      return std::string();
                  }),
                  "");
        const std::string before = Bytes(demo);
        TempDir outside;
        WriteFile(outside / "target", "keep");
        if (c.folder) {
            fs::create_directory(restoring);
            WriteFile(restoring / "inside", "x");
        } else {
            fs::create_symlink(outside / "target", restoring);
        }
        EXPECT_EQ(RunServer(r, {"/u", "--root", r.server.string()}, 120s), c.exit) << r.Log();
        EXPECT_NE(r.Log().find(c.logged), std::string::npos) << r.Log();
        EXPECT_EQ(ReadFile(outside / "target"), "keep");
        if (c.folder) {
            EXPECT_NE(r.Log().find(restoring.string() + "：是目录（错误码 21）"), std::string::npos) << r.Log();
            EXPECT_EQ(SafetyFiles(r.server / "Data").size(), 2u) << "the copy and its journal stay";
        } else {
            EXPECT_FALSE(fs::exists(fs::symlink_status(restoring)));
            EXPECT_TRUE(SafetyFiles(r.server / "Data").empty());
            EXPECT_TRUE(Bytes(demo) == before) << "the database is put back byte for byte";
        }
    }
}

TEST(QxServerUpgrade, UnnamedConstraintsAndAProcedureRedefinedAfterEncipheringUpgrade) {
    UpgradeRoot r;
    const fs::path demo = r.server / "Data" / "Demo.QDB";
    Downgrade(demo, {"ALTER TABLE SYSCONFIG ADD UNIQUE (NAME_, SHOPID, ID_)",
                     "ALTER TABLE SYSCONFIG ADD CHECK (CONFIGTYPE >= 0)",
                     "ALTER TABLE SYSCONFIG ADD FOREIGN KEY (ID_) REFERENCES SYSCONFIG (ID_)"});
    ASSERT_EQ(InChild([&] {
                  DatabaseFile(demo).Exec("ALTER PROCEDURE P_GETPREDISCS (AGOODSID BIGINT, AUSERID BIGINT) RETURNS "
                                          "(DISCNAME VARCHAR(100), DISCID BIGINT, DISCRATE DOUBLE PRECISION) AS BEGIN "
                                          "DISCNAME = '手改'; SUSPEND; END");
                  return std::string();
              }),
              "");
    const char* serverNamed = "SELECT COUNT(*) FROM RDB$RELATION_CONSTRAINTS WHERE RDB$RELATION_NAME = 'SYSCONFIG' AND "
                              "RDB$CONSTRAINT_NAME STARTING 'INTEG_' AND RDB$CONSTRAINT_TYPE IN ('UNIQUE', 'CHECK', "
                              "'FOREIGN KEY')";
    std::string rows;
    {
        Reader db(demo);
        ASSERT_EQ(db.Value(serverNamed), "3");
        rows = Rows(db);
    }
    ASSERT_EQ(RunServer(r, {"/u", "--root", r.server.string()}, 300s), 0) << r.Log();
    EXPECT_EQ(r.Log().find("不能解密"), std::string::npos) << r.Log();
    {
        Reader db(demo);
        EXPECT_EQ(db.Value(serverNamed), "0");
        EXPECT_EQ(Rows(db), rows);
        EXPECT_EQ(db.Value("SELECT CURVALUE FROM SYSCONFIG WHERE NAME_ = 'ProfileVersion'"), QX_VERSION_TEXT);
        // the template's procedure, enciphered with the others
        EXPECT_EQ(db.Value("SELECT COUNT(*) FROM RDB$PROCEDURE_PARAMETERS WHERE RDB$PROCEDURE_NAME = 'P_GETPREDISCS' "
                           "AND RDB$PARAMETER_TYPE = 0"),
                  "3");
        EXPECT_EQ(db.Value("SELECT COUNT(*) FROM RDB$PROCEDURES WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 AND "
                           "RDB$PROCEDURE_SOURCE IS NOT NULL"),
                  "0");
        EXPECT_NE(DecryptString(db.Value("SELECT PROCEDURE_SOURCE FROM PROCEDURES_SOURCE WHERE PROCEDURE_NAME = "
                                         "'P_GETPREDISCS'"),
                                CipherKeys().procedureSourceKey)
                      .find("ASHOPID"),
                  std::string::npos);
    }
    EXPECT_EQ(Remaining(r.Template(), demo), "");
}

// A new install over an earlier one (scripts/install.sh, as run.sh does it) keeps
// the demo account set a user worked in and brings it up to the build's template.
TEST(QxServerUpgrade, InstallKeepsTheDemoSetAUserWorkedInAndUpgradesIt) {
    TempDir dir;
    const fs::path root = dir / "install", log = dir / "install.log";
    auto install = [&] {
        const std::string cmd = std::string("bash '") + QX_SOURCE_DIR + "/scripts/install.sh' '" + QX_BUILD_DIR + "' '" +
                                root.string() + "' >'" + log.string() + "' 2>&1";
        return std::system(cmd.c_str());
    };
    ASSERT_EQ(install(), 0) << Bytes(log);
    const fs::path demo = root / "Server/Data/Demo.QDB";
    ASSERT_TRUE(fs::exists(demo));
    EXPECT_EQ(Bytes(log).find("保留已有的演示账套"), std::string::npos) << "a first install lays the demo set out";
    const char* readable = "SELECT COUNT(*) FROM RDB$PROCEDURES WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 AND "
                           "RDB$PROCEDURE_SOURCE IS NOT NULL";
    EXPECT_EQ(Value(demo, readable), "0") << "the demo set is laid out enciphered";
    Downgrade(demo, {"UPDATE COMPANY SET NAME_ = '我的小店'"});
    ASSERT_EQ(install(), 0) << Bytes(log);
    EXPECT_NE(Bytes(log).find("保留已有的演示账套"), std::string::npos) << Bytes(log);
    {
        Reader db(demo);
        EXPECT_EQ(db.Value("SELECT NAME_ FROM COMPANY"), "我的小店");
        EXPECT_EQ(db.Value("SELECT CURVALUE FROM SYSCONFIG WHERE NAME_ = 'ProfileVersion'"), QX_VERSION_TEXT);
        EXPECT_EQ(db.Value("SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = 'PARTNER' AND "
                           "RDB$FIELD_NAME = 'BLCODE'"),
                  "1")
            << "the column the older set lacked";
        EXPECT_EQ(db.Value(readable), "0") << "the upgraded demo set is enciphered";
    }
    // Once more: the set is current, which the script says in its own words.
    ASSERT_EQ(install(), 0) << Bytes(log);
    EXPECT_NE(Bytes(log).find("无需升级，没有作任何改动"), std::string::npos) << Bytes(log);
    EXPECT_EQ(Bytes(log).find("不能升级"), std::string::npos) << Bytes(log);
    EXPECT_EQ(Value(demo, "SELECT NAME_ FROM COMPANY"), "我的小店");
}

// A shop's own table that holds rows is its data: "/u" keeps it with what
// belongs to it (its keys, its index, its trigger, a view that reads only it)
// and what they use (its domain, the generator its trigger numbers rows by),
// drops the shop's other
// objects, and its output names each object dropped or kept; a row added
// afterwards is numbered by its trigger. A
// descending key of the index's own name and an exception message with blanks
// around it come out of the template as they stand.
TEST(QxServerUpgrade, AShopsOwnTableWithRowsIsKeptAndEveryObjectDroppedOrKeptIsNamed) {
    UpgradeRoot r;
    const fs::path demo = r.server / "Data" / "Demo.QDB";
    fs::remove(r.Template());
    fs::remove(r.server / "Template" / "afterupgrade.sql");  // the small pair has no stock layers
    fs::remove(demo);
    MakeSmallPair(r.Template(), demo);
    ASSERT_EQ(InChild([&] {
                  DatabaseFile tpl(r.Template());
                  for (const char* sql : {"CREATE TABLE SHOPKEY (ID INTEGER NOT NULL, CONSTRAINT PK_SHOPKEY PRIMARY "
                                          "KEY (ID) USING DESC INDEX PK_SHOPKEY)",
                                          "CREATE EXCEPTION E_PAD '  前后留空  '"})
                      tpl.Exec(sql);
                  DatabaseFile f(demo);
                  for (const char* sql :
                       {"CREATE TABLE SHOPKEY (ID INTEGER NOT NULL, CONSTRAINT PK_SHOPKEY PRIMARY KEY (ID))",
                        "INSERT INTO SHOPKEY VALUES (1)", "CREATE EXCEPTION E_PAD 'x'",
                        "CREATE DOMAIN D_SHOPNOTE AS VARCHAR(40)",
                        "CREATE TABLE SHOP_NOTE (ID T_KEYID NOT NULL PRIMARY KEY, NOTE D_SHOPNOTE, PARTNER_ID BIGINT, "
                        "CONSTRAINT FK_SHOP_NOTE_PARTNER FOREIGN KEY (PARTNER_ID) REFERENCES PARTNER (ID_))",
                        "CREATE INDEX IX_SHOP_NOTE ON SHOP_NOTE (NOTE)", "CREATE TABLE SHOP_EMPTY (ID INTEGER)",
                        "CREATE VIEW V_SHOP_NOTE AS SELECT ID, NOTE FROM SHOP_NOTE",
                        "CREATE VIEW V_SHOP_PARTNER AS SELECT N.ID, P.ID_ FROM SHOP_NOTE N JOIN PARTNER P ON P.ID_ = "
                        "N.PARTNER_ID",
                        "CREATE GENERATOR GEN_SHOP_NOTE",
                        "CREATE EXCEPTION E_SHOP '店内'",
                        "CREATE TRIGGER TBI_SHOP_NOTE FOR SHOP_NOTE BEFORE INSERT AS BEGIN IF (NEW.ID IS NULL) THEN "
                        "NEW.ID = GEN_ID(GEN_SHOP_NOTE, 1); END",
                        "CREATE PROCEDURE P_SHOP_COUNT RETURNS (N INTEGER) AS BEGIN SELECT COUNT(*) FROM SHOP_NOTE INTO "
                        ":N; SUSPEND; END",
                        "INSERT INTO SHOP_NOTE VALUES (1, '甲', 1)", "INSERT INTO SHOP_NOTE VALUES (2, '乙', NULL)",
                        "ALTER SEQUENCE GEN_SHOP_NOTE RESTART WITH 2"})
                      f.Exec(sql);
                  return std::string();
              }),
              "");
    ASSERT_EQ(RunServer(r, {"/u", "--root", r.server.string()}, 300s), 0) << r.Log();
    const std::string log = r.Log();
    for (const char* line : {"保留了表 SHOP_NOTE：它有 2 行数据，模板账套没有这个表。",
                             "保留了域 D_SHOPNOTE：保留的表 SHOP_NOTE 用到它。",
                             "保留了表 SHOP_NOTE 的索引 IX_SHOP_NOTE：它属于保留的表 SHOP_NOTE。",
                             "保留了表 SHOP_NOTE 的外键 FK_SHOP_NOTE_PARTNER：它属于保留的表 SHOP_NOTE。",
                             "删除了表 SHOP_EMPTY（模板账套没有它）", "保留了视图 V_SHOP_NOTE：它只读取保留的表 SHOP_NOTE。",
                             "删除了视图 V_SHOP_PARTNER（模板账套没有它）",
                             "保留了表 SHOP_NOTE 的触发器 TBI_SHOP_NOTE：它属于保留的表 SHOP_NOTE。",
                             "保留了生成器 GEN_SHOP_NOTE：保留的表 SHOP_NOTE 的触发器 TBI_SHOP_NOTE 用到它。",
                             "删除了存储过程 P_SHOP_COUNT（模板账套没有它）",
                             "删除了异常 E_SHOP（模板账套没有它）",
                             "删除了表 PARTNER 的字段 OLDNOTE（模板账套没有它；表中有 3 行数据）", "演示账套升级成功完成！"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    {
        Reader db(demo);
        EXPECT_EQ(db.Value("SELECT LIST(ID || NOTE, ',') FROM (SELECT ID, NOTE FROM SHOP_NOTE ORDER BY ID)"), "1甲,2乙");
        EXPECT_EQ(db.Value("SELECT (SELECT COUNT(*) FROM RDB$INDICES WHERE RDB$INDEX_NAME = 'IX_SHOP_NOTE') || "
                           "(SELECT COUNT(*) FROM RDB$RELATION_CONSTRAINTS WHERE RDB$CONSTRAINT_NAME = "
                           "'FK_SHOP_NOTE_PARTNER') || (SELECT COUNT(*) FROM RDB$FIELDS WHERE RDB$FIELD_NAME = "
                           "'D_SHOPNOTE') FROM RDB$DATABASE"),
                  "111");
        EXPECT_EQ(db.Value("SELECT LIST(ID || NOTE, ',') FROM (SELECT ID, NOTE FROM V_SHOP_NOTE ORDER BY ID)"), "1甲,2乙");
        EXPECT_EQ(db.Value("SELECT (SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME IN ('SHOP_EMPTY', "
                           "'V_SHOP_PARTNER')) + (SELECT COUNT(*) FROM RDB$EXCEPTIONS WHERE RDB$EXCEPTION_NAME = 'E_SHOP') "
                           "+ (SELECT COUNT(*) FROM RDB$PROCEDURES WHERE RDB$PROCEDURE_NAME = 'P_SHOP_COUNT') FROM "
                           "RDB$DATABASE"),
                  "0");
        ASSERT_EQ(db.Exec("INSERT INTO SHOP_NOTE (NOTE) VALUES ('丙')"), "");
        EXPECT_EQ(db.Value("SELECT ID FROM SHOP_NOTE WHERE NOTE = '丙'"), "3");
        EXPECT_EQ(db.Value("SELECT RDB$INDEX_TYPE FROM RDB$INDICES WHERE RDB$INDEX_NAME = 'PK_SHOPKEY'"), "1");
        EXPECT_EQ(db.Value("SELECT '[' || RDB$MESSAGE || ']' FROM RDB$EXCEPTIONS WHERE RDB$EXCEPTION_NAME = 'E_PAD'"),
                  "[  前后留空  ]");
    }
    EXPECT_EQ(Remaining(r.Template(), demo), "");
}

// Text where the template has a number: the new-column road would stop at its
// UPDATE. The comparison converts each value on the set first: the upgrade
// stops before any change, naming the table, the column, the rows and the
// value the engine refuses, and the set stays as it was.
TEST(QxServerUpgrade, AConversionTheRowsRefuseStopsTheUpgradeBeforeAnyChangeNamingItsColumn) {
    UpgradeRoot r;
    const fs::path demo = r.server / "Data" / "Demo.QDB";
    Downgrade(demo, {"ALTER TABLE PARTNER DROP POSINDEX", "ALTER TABLE PARTNER ADD POSINDEX VARCHAR(20)",
                     "UPDATE PARTNER SET POSINDEX = '第' || ID_"});
    const std::string rows = Value(demo, "SELECT COUNT(*) FROM PARTNER");
    const std::string first = Value(demo, "SELECT MIN(POSINDEX) FROM PARTNER");
    const std::string at = Value(demo, "SELECT ID_ FROM PARTNER WHERE POSINDEX = (SELECT MIN(POSINDEX) FROM PARTNER)");
    const std::string before = Bytes(demo);
    EXPECT_EQ(RunServer(r, {"/u", "--root", r.server.string()}, 300s), 1);
    EXPECT_TRUE(Bytes(demo) == before) << "not byte-identical";
    EXPECT_TRUE(SafetyFiles(r.server / "Data").empty());
    EXPECT_NE(r.Log().find("比较账套文件发生错误！"), std::string::npos) << r.Log();
    EXPECT_NE(r.Log().find("Cannot be done: column PARTNER.POSINDEX is converted (VARCHAR(20) -> T_RATE) and rows hold "
                           "values it refuses: table PARTNER, column POSINDEX, " + rows + " rows (POSINDEX = '" + first +
                           "' at ID_ = " + at + "): conversion error from string \"" + first +
                           "\": the changes of table PARTNER are not written."),
              std::string::npos)
        << r.Log();
}

// A text column the template makes shorter: the engine checks bytes only, so
// the upgrade counts characters before it changes anything.
TEST(QxServerUpgrade, ValuesLongerThanANarrowedColumnStopTheUpgradeBeforeAnyChange) {
    const std::pair<const char*, const char*> cases[] = {{"LPAD('', 150, 'a')", "ASCII"}, {"LPAD('', 150, '长')", "Chinese"}};
    for (const auto& [value, what] : cases) {
        UpgradeRoot r;
        const fs::path demo = r.server / "Data" / "Demo.QDB";
        Downgrade(demo, {"ALTER TABLE PARTNER DROP EMAIL", "ALTER TABLE PARTNER ADD EMAIL VARCHAR(200)",
                         std::string("UPDATE PARTNER SET EMAIL = ") + value + " WHERE ID_ IN (SELECT FIRST 2 ID_ FROM PARTNER ORDER BY ID_)"});
        const std::string before = Bytes(demo);
        EXPECT_EQ(RunServer(r, {"/u", "--root", r.server.string()}, 300s), 1) << what;
        EXPECT_TRUE(Bytes(demo) == before) << what << ": not byte-identical\n" << r.Log()
                                           << ::testing::PrintToString(SafetyFiles(r.server / "Data"));
        EXPECT_NE(r.Log().find("升级账套失败！表 PARTNER 的字段 EMAIL 有 2 行超过新的长度 100 个字符"), std::string::npos)
            << what << "\n" << r.Log();
    }
}

// A type of the account set's own that shares its id or its code with a type of
// the template (here the purchase order the set lacks) is another type: the
// upgrade stops before any change, naming both, and the set stays as it was.
TEST(QxServerUpgrade, AnOwnTypeAtATemplatesIdOrCodeStopsTheUpgradeBeforeAnyChange) {
    struct Case {
        const char* id;
        const char* code;
        const char* logged;
    };
    const Case cases[] = {
        {"106", "TradeIn",
         "升级账套失败！账套自己的单据类型“以旧换新单”（编号 106，编码 TradeIn）与模板账套的单据类型“采购订单”（编号 106，"
         "编码 PurchaseOrder）的编号相同，它们不是同一种单据，不能合并。账套没有作任何改动。"},
        {"1700", "PurchaseOrder",
         "升级账套失败！账套自己的单据类型“以旧换新单”（编号 1700，编码 PurchaseOrder）与模板账套的单据类型“采购订单”（编号 "
         "106，编码 PurchaseOrder）的编码相同，请先修改它的编码再升级。账套没有作任何改动。"}};
    auto replaced = [](std::string sql, const std::string& from, const std::string& to) {
        for (size_t at = sql.find(from); at != std::string::npos; at = sql.find(from, at + to.size()))
            sql.replace(at, from.size(), to);
        return sql;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        UpgradeRoot r;
        const fs::path demo = r.server / "Data" / "Demo.QDB";
        std::vector<std::string> own = {"DELETE FROM REPORT_ALIASES WHERE ACTION_ID = 106",
                                        "DELETE FROM BILLTYPETRAIT WHERE BILLTYPE_ID = 106",
                                        "DELETE FROM BILLTYPE WHERE ID_ = 106"};
        // the trade-in of the account set's own, at the id and under the code of the case
        for (const std::string& sql : TradeInRows())
            own.push_back(replaced(replaced(replaced(sql, "1700", c.id), "'TradeIn'", std::string("'") + c.code + "'"),
                                   "'TRADEIN'", "UPPER('" + std::string(c.code) + "')"));
        Downgrade(demo, own);
        ASSERT_EQ(Value(demo, std::string("SELECT B.CODE_ || T.CODE_ FROM BILLTYPE B JOIN BILLTYPETRAIT T ON "
                                          "T.BILLTYPE_ID = B.ID_ WHERE B.ID_ = ") + c.id),
                  std::string(c.code) + text::UpperAscii(c.code));
        const std::string before = Bytes(demo);
        EXPECT_EQ(RunServer(r, {"/u", "--root", r.server.string()}, 300s), 1);
        EXPECT_TRUE(Bytes(demo) == before) << "not byte-identical\n" << r.Log();
        EXPECT_TRUE(SafetyFiles(r.server / "Data").empty());
        EXPECT_NE(r.Log().find(c.logged), std::string::npos) << r.Log();
    }
}

TEST(QxServerUpgrade, ListedSetByNameAndRefusalsWhileAServerRuns) {
    UpgradeRoot r;
    const fs::path old = r.server / "Data" / "old.qdb";
    fs::copy_file(r.server / "Data" / "Demo.QDB", old);
    Downgrade(old);
    r.AddProfile("旧账套", old);
    {
        ServerProcess server(r);
        ASSERT_TRUE(server.WaitListening());
        EXPECT_EQ(RunServer(r, {"/u", "--root", r.server.string()}, 60s), 1);
        EXPECT_EQ(RunServer(r, {"--root", r.server.string(), "--upgrade", "旧账套"}, 60s), 1);
        EXPECT_NE(r.Log().find("服务器正在运行，不能升级账套"), std::string::npos);
    }
    ASSERT_EQ(RunServer(r, {"--root", r.server.string(), "--upgrade", "旧账套"}, 300s), 0) << r.Log();
    EXPECT_EQ(Value(old, "SELECT CURVALUE FROM SYSCONFIG WHERE NAME_ = 'ProfileVersion'"), QX_VERSION_TEXT);
    // what it dropped follows the answer
    const std::string log = r.Log();
    const size_t done = log.find("账套<旧账套>升级成功完成！\n");
    ASSERT_NE(done, std::string::npos) << log;
    EXPECT_NE(log.find("删除了表 PARTNER 的字段 OLDNOTE（模板账套没有它；表中有", done), std::string::npos) << log;
    EXPECT_EQ(RunServer(r, {"--root", r.server.string(), "--upgrade", "没有的账套"}, 60s), 1);
}

// "/u" killed halfway: the copy carries the account set's name, a second run
// leaves it alone, and the next start puts it back although the half-changed
// database opens.
TEST(QxServerUpgradeKilled, CopyOfAKilledUpgradeIsKeptAndPutBackAtTheNextStart) {
    UpgradeRoot r;
    const fs::path data = r.server / "Data", demo = data / "Demo.QDB", older = r.dir / "older.qdb";
    Downgrade(demo);
    fs::copy_file(demo, older);
    const std::string old = Tables(demo);
    const std::vector<std::string> args{"/u", "--root", r.server.string()};
    // A point whose kill leaves a changed database: 2, 4, 8 ... (each run compares the
    // whole demo set before its first change).
    for (long point = 2;; point *= 2) {
        ASSERT_LT(point, 400) << "no kill point changed the database";
        for (const auto& f : SafetyFiles(data)) fs::remove(data / f);
        fs::copy_file(older, demo, fs::copy_options::overwrite_existing);
        ASSERT_EQ(RunKilledAt(r, point, args), 128 + SIGKILL) << r.Log();
        if (Tables(demo) != old) break;
    }
    const fs::path copy = data / "演示账套_TempBack!@#$!!!!.QDB";
    ASSERT_TRUE(fs::exists(copy)) << ::testing::PrintToString(SafetyFiles(data));
    const std::string copyBytes = Bytes(copy);
    EXPECT_EQ(RunServer(r, args, 120s), 1);
    EXPECT_NE(r.Log().find("不能再创建安全副本"), std::string::npos) << r.Log();
    EXPECT_TRUE(Bytes(copy) == copyBytes) << "the second run replaced the copy";

    StartOnce(r);
    EXPECT_NE(r.Log().find("账套<演示账套>的升级没有完成（进程中断），已从升级前的安全副本"), std::string::npos) << r.Log();
    EXPECT_TRUE(SafetyFiles(data).empty()) << ::testing::PrintToString(SafetyFiles(data));
    const std::string now = Tables(demo);
    EXPECT_TRUE(now == old) << Missing(now, old);
    ASSERT_EQ(RunServer(r, args, 300s), 0) << r.Log();
    EXPECT_EQ(Value(demo, "SELECT CURVALUE FROM SYSCONFIG WHERE NAME_ = 'ProfileVersion'"), QX_VERSION_TEXT);
}

// Killed at every point of an upgrade of a listed account set, one start
// later the set is whole: the old tables or the upgraded ones, never a mix.
// The points are shared out over a few tests by their remainder, so that each
// test stays short on a slow machine; every point is killed once, and the share
// holding the last point also checks that its kill leaves the upgraded set and
// that an upgrade from that state ends.
constexpr long kKillShards = 6;

// What every share starts from: the small template and its older account set, the
// number of points the whole upgrade passes and the tables before and after it.
struct KillPointsBase {
    fs::path folder;  // Template.qdb, old.qdb, points, before, after
    long points = 0;
    std::string before, after;
};

// Makes the base in folder: the small pair, and the whole upgrade of a copy of the
// older set once, by the test build of the program that counts the points.
void MakeKillPointsBase(const fs::path& folder) {
    UpgradeRoot r;
    const fs::path data = r.server / "Data", old = data / "old.qdb", ref = data / "ref.qdb";
    fs::remove(r.Template());
    fs::remove(r.server / "Template" / "afterupgrade.sql");  // the small pair has no stock layers
    MakeSmallPair(r.Template(), old);
    if (::testing::Test::HasFatalFailure()) return;
    fs::copy_file(old, ref);
    r.AddProfile("参照", ref);
    const fs::path counted = r.dir / "kill-points";
    ::setenv("QX_UPGRADE_KILL_COUNT", counted.c_str(), 1);
    r.program = QX_SERVER_KILL_POINTS_BIN;
    const int refCode = RunServer(r, {"--root", r.server.string(), "--upgrade", "参照"}, 300s);
    r.program.clear();
    ::unsetenv("QX_UPGRADE_KILL_COUNT");
    ASSERT_EQ(refCode, 0) << r.Log();
    fs::create_directories(folder);
    fs::copy_file(r.Template(), folder / "Template.qdb");
    fs::copy_file(old, folder / "old.qdb");
    fs::copy_file(counted, folder / "points");
    WriteFile(folder / "before", Tables(old));
    WriteFile(folder / "after", Tables(ref));
}

// The base, made once for the test run where QX_TEST_CACHE names a folder of it (by the
// first share that comes, the others waiting on its lock), else by this share in `scratch`.
KillPointsBase KillPoints(const fs::path& scratch) {
    KillPointsBase base;
    const char* cache = std::getenv("QX_TEST_CACHE");
    if (!cache || !*cache) {
        base.folder = scratch / "kill-points-base";
        MakeKillPointsBase(base.folder);
    } else {
        base.folder = fs::path(cache) / "upgrade-kill-points";
        const int lock = ::open((fs::path(cache) / "upgrade-kill-points.lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0644);
        EXPECT_GE(lock, 0);
        if (lock < 0 || ::flock(lock, LOCK_EX) != 0) return base;
        if (!fs::exists(base.folder / "ready")) {
            fs::remove_all(base.folder);  // what a failed attempt left
            MakeKillPointsBase(base.folder);
            if (!::testing::Test::HasFailure()) WriteFile(base.folder / "ready", "");
        }
        ::close(lock);
    }
    if (::testing::Test::HasFailure() || !fs::exists(base.folder / "after")) return base;
    base.points = std::stol("0" + ReadFile(base.folder / "points"));
    base.before = ReadFile(base.folder / "before");
    base.after = ReadFile(base.folder / "after");
    return base;
}

class QxServerUpgradeKilledShare : public ::testing::TestWithParam<long> {};

TEST_P(QxServerUpgradeKilledShare, EveryKillPointLeavesTheOldOrTheNewAccountSetAfterOneStart) {
    const long shard = GetParam();
    UpgradeRoot r;
    const KillPointsBase base = KillPoints(r.dir.path());
    ASSERT_FALSE(HasFailure());
    const fs::path data = r.server / "Data", old = data / "old.qdb", db = data / "set.qdb";
    fs::remove(r.server / "Template" / "afterupgrade.sql");
    fs::copy_file(base.folder / "Template.qdb", r.Template(), fs::copy_options::overwrite_existing);
    fs::copy_file(base.folder / "old.qdb", old);
    r.AddProfile("旧账套", db);
    const long points = base.points;
    ASSERT_GT(points, 5 * kKillShards) << "too few kill points";
    ASSERT_LT(points, 400) << "no end of the kill points";
    const std::string &before = base.before, &after = base.after;
    ASSERT_NE(before, after);
    if (shard == 0) std::cout << "changed by the upgrade:\n" << Missing(after, before);
    const std::vector<std::string> args{"--root", r.server.string(), "--upgrade", "旧账套"};
    auto killAt = [&](long point) {
        fs::remove(db);
        fs::copy_file(old, db);
        fs::remove(r.LogFile());
        return RunKilledAt(r, point, args);
    };
    int olds = 0, news = 0;
    std::vector<long> mixed;  // points whose kill left a half-changed database (looked for until one is seen)
    // Killed at the point and started once: the old set or the new one.
    long last = 0;
    for (long point = 1 + shard; point <= points; point += kKillShards) {
        ASSERT_EQ(killAt(point), 128 + SIGKILL) << "point " << point << "\n" << r.Log();
        if (mixed.empty()) {
            const std::string killed = Tables(db);
            if (killed != before && killed != after) mixed.push_back(point);
        }
        StartOnce(r);
        EXPECT_TRUE(SafetyFiles(data).empty()) << "point " << point;
        const std::string now = Tables(db);
        if (now == before) ++olds;
        else if (now == after) ++news;
        else
            ADD_FAILURE() << "point " << point << ": a mixed account set\nnot old:\n" << Missing(now, before)
                          << "not new:\n" << Missing(now, after) << r.Log();
        if (HasFailure()) return;
        last = point;
    }
    std::cout << "kill points " << 1 + shard << ", " << 1 + shard + kKillShards << " ... " << last << " of " << points
              << " (old " << olds << ", new " << news << "), the first left half-changed before the start: "
              << ::testing::PrintToString(mixed) << "\n";
    EXPECT_FALSE(mixed.empty());
    EXPECT_GT(olds, 5);
    if (last != points) return;
    // The upgrade's very last point: killed there, the start found the upgraded
    // set, and the upgrade run again from that state ends.
    EXPECT_TRUE(Tables(db) == after) << "the last point " << points;
    EXPECT_GE(news, 1);
    ASSERT_EQ(RunServer(r, args, 300s), 0) << r.Log();
    EXPECT_TRUE(Tables(db) == after);
    EXPECT_TRUE(SafetyFiles(data).empty());
}

INSTANTIATE_TEST_SUITE_P(QxServerUpgradeKilled, QxServerUpgradeKilledShare, ::testing::Range(0L, kKillShards));

TEST(QxDBCryptor, KeyFollowsTheVersionAsANumber) {
    const TCipherKeys keys = CipherKeys();
    const std::pair<const char*, std::string> cases[] = {
        {"5.0.0.30", keys.menuKey}, {"5.0.0.210", keys.menuKey}, {"5.0.0.211", keys.procedureSourceKey},
        {"", keys.menuKey}, {"5.0.1.0", keys.procedureSourceKey}};
    for (const auto& [version, key] : cases) EXPECT_EQ(TqxDBCryptor::KeyForVersion(version), key) << version;
}

}  // namespace
}  // namespace qx::test
