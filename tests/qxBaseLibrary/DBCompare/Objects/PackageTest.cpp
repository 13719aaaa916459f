// Oracle packages in the model and the compare run's package steps.
#include <gtest/gtest.h>

#include "dbcCompObj.h"
#include "dbcDBComparer.h"
#include "dbcKinds.h"

using namespace qx::dbc;

namespace {

// Both sides of the comparer get one of these. ExtractDatabase reports success and touches
// nothing, so the run compares the models exactly as the test filled them.
class NoExtract : public TCustomExtract {
public:
    NoExtract() { DatabaseType = dbOracle; }
    bool ExtractDatabase() override { return true; }
};

// The comparer holds plain addresses of the models and extractors beside it. cmp is declared last
// so that it is destroyed first, while those objects still exist; keep that order.
struct PkgRun {
    PkgRun() {
        master.SetDatabaseType(dbOracle);
        target.SetDatabaseType(dbOracle);
        cmp.SetDBMaster(&master);
        cmp.SetDBTarget(&target);
        cmp.SetExtractorMaster(&mext);
        cmp.SetExtractorTarget(&text);
        cmp.DatabaseType = dbOracle;
    }
    // Files a package in the given model, which takes ownership; the returned pointer is for
    // access and must not be deleted.
    static TPkgData* Pkg(TDBStructure& s, const std::string& name, const std::string& header, const std::string& body) {
        auto p = std::make_unique<TPkgData>(s.Objs.get());
        p->SetObjName(name);
        p->HeaderText = header;
        p->BodyText = body;
        return static_cast<TPkgData*>(s.Objs->AddObj(std::move(p)));
    }
    // The script's statements and comments, each with its terminator.
    std::vector<std::string> Script() {
        // This runs the whole comparison, so both models must be filled before the call.
        cmp.ExtractAndCompareDatabases();
        std::vector<std::string> r;
        for (const auto& s : cmp.GetSQLExec()->Statements) {
            const std::string t = s->Text() + s->Terminator;
            // "ackage" catches the step comments in either case of the first letter, and "PACKAGE"
            // catches the statements. Whatever else the run writes is left out.
            if (t.find("ackage") != std::string::npos || t.find("PACKAGE") != std::string::npos) r.push_back(t);
        }
        return r;
    }
    NoExtract mext, text;
    TDBStructure master, target;
    TDBComparer cmp;
};

}  // namespace

TEST(OraclePackages, TextsQuoteTheName) {
    TObjs objs;
    objs.SetDatabaseType(dbOracle);
    TPkgData p(&objs);
    p.SetObjName("Sales Pkg");
    p.HeaderText = "AS\r\n  PROCEDURE PkgRun;\r\nEND;";
    EXPECT_EQ(p.Def(), "CREATE OR REPLACE PACKAGE \"Sales Pkg\"\r\nAS\r\n  PROCEDURE PkgRun;\r\nEND;");
    p.BodyText = "AS\r\n  PROCEDURE PkgRun IS BEGIN NULL; END;\r\nEND;";
    EXPECT_EQ(p.Def(), p.HeaderDef() + "\r\n/\r\n\r\n" + p.BodyDef());
    // The prefix is 44 characters: 31 up to the space after BODY, 11 for the quoted name and 2 for
    // the line break.
    EXPECT_EQ(p.BodyDef().substr(0, 44), "CREATE OR REPLACE PACKAGE BODY \"Sales Pkg\"\r\n");
    EXPECT_EQ(p.DropDef(), "DROP PACKAGE \"Sales Pkg\"");
    p.SetObjName("BILLING");
    EXPECT_EQ(p.DropDef(), "DROP PACKAGE BILLING");
}

TEST(OraclePackages, StepsCreateReplaceAndDrop) {
    PkgRun r;
    PkgRun::Pkg(r.master, "NEW1", "AS\r\n  X NUMBER;\r\nEND;", "");
    PkgRun::Pkg(r.master, "NEW2", "AS\r\n  PROCEDURE P;\r\nEND;", "AS\r\n  PROCEDURE P IS BEGIN NULL; END;\r\nEND;");
    PkgRun::Pkg(r.master, "SAME", "AS END;", "AS BEGIN NULL; END;");
    PkgRun::Pkg(r.target, "SAME", "AS END;", "AS BEGIN NULL; END;");
    PkgRun::Pkg(r.master, "BODYONLY", "AS END;", "AS BEGIN X := 2; END;");
    PkgRun::Pkg(r.target, "BODYONLY", "AS END;", "AS BEGIN X := 1; END;");
    // The specification differs and the bodies match, yet both statements are expected,
    // specification first. BODYONLY above differs in its body and gets the body statement alone.
    PkgRun::Pkg(r.master, "SPEC", "AS Y NUMBER; END;", "AS BEGIN NULL; END;");
    PkgRun::Pkg(r.target, "SPEC", "AS END;", "AS BEGIN NULL; END;");
    PkgRun::Pkg(r.target, "GONE", "AS END;", "");
    // Drops come first, then alters, then creates, and SAME adds nothing. The two NEW2 literals
    // have no comma between them: a new package is one statement with an inner "/" line, while
    // SPEC takes two entries.
    const std::vector<std::string> expected = {
        "/* Drop package... */",
        "DROP PACKAGE GONE;\r\n",
        "/* Alter package... */",
        "CREATE OR REPLACE PACKAGE BODY BODYONLY\r\nAS BEGIN X := 2; END;\r\n/\r\n",
        "CREATE OR REPLACE PACKAGE SPEC\r\nAS Y NUMBER; END;\r\n/\r\n",
        "CREATE OR REPLACE PACKAGE BODY SPEC\r\nAS BEGIN NULL; END;\r\n/\r\n",
        "/* Create package... */",
        "CREATE OR REPLACE PACKAGE NEW1\r\nAS\r\n  X NUMBER;\r\nEND;\r\n/\r\n",
        "CREATE OR REPLACE PACKAGE NEW2\r\nAS\r\n  PROCEDURE P;\r\nEND;\r\n/\r\n\r\n"
        "CREATE OR REPLACE PACKAGE BODY NEW2\r\nAS\r\n  PROCEDURE P IS BEGIN NULL; END;\r\nEND;\r\n/\r\n",
    };
    EXPECT_EQ(r.Script(), expected);
}
