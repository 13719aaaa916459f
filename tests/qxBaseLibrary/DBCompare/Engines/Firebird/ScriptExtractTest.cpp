// Script extractors: file name lists, several files into one model, failures.
#include <gtest/gtest.h>

#include "dbcIBScriptExtract.h"
#include "qxTestSupport.h"

using namespace qx;
using namespace qx::dbc;

// Quotes decide how the text is split: each quoted part becomes one name, while text without
// quotes is taken as a single name even if it holds a space.
TEST(ScriptExtract, FileNameLists) {
    struct Case {
        std::string text;
        TStrings want;
    };
    const std::vector<Case> cases = {
        {"\"C:\\my scripts\\a.sql\"", {"C:\\my scripts\\a.sql"}},
        {"\"a.sql\" \"b c.sql\"", {"a.sql", "b c.sql"}},
        {"plain name.sql", {"plain name.sql"}},
        {"", {}},
    };
    for (const auto& c : cases) {
        TStrings got;
        SpaceStrToText(c.text, got);
        EXPECT_EQ(got, c.want) << c.text;
    }
    // The way back quotes every name, also those without a space.
    EXPECT_EQ(TextToSpaceStr({"x.sql", "y.sql"}), "\"x.sql\" \"y.sql\"");
}

namespace {
// The error handler captures this, so a Fixture must stay where it was built and not be copied.
struct Fixture {
    Fixture() {
        structure.Objs = std::make_unique<TObjs>();
        extract.Name = "IBScriptExtract";
        extract.SetOnErrorMessage([this](TObjectBase*, const std::string& t) { errors.push_back(t); });
        extract.SetDBStructure(&structure);
    }
    // The cast holds because the constructor puts a TObjs into structure.Objs.
    TObjs& Objs() { return static_cast<TObjs&>(*structure.Objs); }
    test::TempDir dir;
    TCustomDBStructure structure;
    TIBScriptExtract extract;
    std::vector<std::string> errors;
};
}  // namespace

TEST(ScriptExtract, ScriptsAreReadInOrderIntoOneModelAndLinked) {
    Fixture f;
    test::WriteFile(f.dir / "a.sql", "SET SQL DIALECT 3;\nCREATE TABLE GOODS (ID INTEGER, NAME VARCHAR(40));\n");
    test::WriteFile(f.dir / "b.sql",
                    "SET SQL DIALECT 3;\nCREATE VIEW V (N) AS SELECT NAME FROM GOODS;\n");
    // The order matters: the view in b.sql selects from GOODS, which a.sql creates.
    f.extract.SetScriptFileNames({(f.dir / "a.sql").string(), (f.dir / "b.sql").string()});
    ASSERT_TRUE(f.extract.ExtractDatabase()) << (f.errors.empty() ? "" : f.errors[0]);
    EXPECT_EQ(f.Objs().ExtractFrom, efScript);
    ASSERT_NE(f.Objs().GetView("V"), nullptr);
    // A filled DependsOn shows that references were resolved across the two files, not just
    // parsed.
    EXPECT_FALSE(f.Objs().GetView("V")->DependsOn.empty());
}

TEST(ScriptExtract, AMissingFileFailsAndSkipsLinking) {
    Fixture f;
    test::WriteFile(f.dir / "a.sql", "CREATE TABLE GOODS (ID INTEGER);\n");
    f.extract.SetScriptFileNames({(f.dir / "a.sql").string(), (f.dir / "none.sql").string()});
    EXPECT_FALSE(f.extract.ExtractDatabase());
    // The table from a.sql stays in the model: a failing later file does not undo what was read
    // before it.
    EXPECT_NE(f.Objs().GetTable("GOODS"), nullptr);
    ASSERT_FALSE(f.errors.empty());
    EXPECT_EQ(f.errors.back(), "File not found: " + (f.dir / "none.sql").string());
    EXPECT_TRUE(f.extract.GetMsgManager()->GetIsErr());
    // a load handler that does not load gives its own message
    f.errors.clear();
    // No x.sql exists either, yet the message differs from "File not found", so with a handler set
    // its loaded flag decides the outcome.
    f.extract.OnLoadScript = [](TObjectBase*, const std::string&, TStrings&, bool& loaded) { loaded = false; };
    f.extract.SetScriptFileName("x.sql");
    EXPECT_FALSE(f.extract.ExtractDatabase());
    EXPECT_EQ(f.errors.back(), "Script not load: x.sql");
}
