/*
 * Reads the structure of a DB2 database from the SYSCAT catalog views and fills the object model
 * in DBStructure. ExtractDB drives it: each step queries one kind of object, builds model objects
 * from the rows and hands their ownership to the model. The order matters, because triggers look
 * up their table or view among objects added earlier. Views and triggers are stored with their SQL
 * as plain source text, which is parsed at the very end, when the model is filled.
 */
#include "dbcDB2DatabaseExtract.h"

#include "dbcComp_Prc.h"
#include "dbcCompObj.h"
#include "dbcTypes.h"

namespace qx::dbc {

TDB2DBExtract::TDB2DBExtract() { DatabaseType = dbDB2; }

// Builds a condition on the column expression passed in, to keep DB2's own schemas out. It is
// enclosed in parentheses, so callers can join it with "and": a table in APP passes, one in
// SYSTOOLS or SYSCAT does not. The expression is pasted into the SQL as is and must carry the
// alias used in that query.
std::string TDB2DBExtract::SchemaFilter(const std::string& c) {
    return " (" + c + " not like 'SYSCAT%' and " + " " + c +
           " not in ('QSYS2', 'SYSFUN', 'SYSIBM', 'SYSPROC', 'SYSSTAT', 'SYSTOOLS', 'SYSTEM', 'SQLJ'))";
}

// The header comes first, since the steps work on the connection and model it prepares. If
// RunSteps reports false the method gives up before parsing, leaving what was already extracted in
// the model with its texts unparsed.
bool TDB2DBExtract::ExtractDB() {
    ExtractHeader();
    // Entries with a bare number have no object type and no action. Tables (3) and views (4) must
    // stay ahead of triggers (6), as ExtractTrg searches both lists for the trigger's owner.
    // Primary keys and unique constraints share one method, told apart by its flag.
    if (!RunSteps({{1},
                   {2},
                   {3, coTable, [this] { ExtractTbl(); }},
                   {4, coView, [this] { ExtractViw(); }},
                   {5, coProcedure, [this] { ExtractPrc(); }},
                   {6, coTrigger, [this] { ExtractTrg(); }},
                   {7, coIndex, [this] { ExtractIdx(); }},
                   {8, coPrimaryKey, [this] { Extract_PK(false); }},
                   {9, coUnique, [this] { Extract_PK(true); }},
                   {10, coForeignKey, [this] { Extract_FK(); }},
                   {11},
                   {12},
                   {13}}))
        return false;
    ParseBodies();
    return true;
}

void TDB2DBExtract::ExtractHeader() {
    TakeConnection();
    // The password is copied separately, after TakeConnection, so the model's connection options
    // hold the one the live connection uses.
    DBStructure->Objs->ConnectionOptions->Password = DBCConnection->ConnectionOptions->Password;
}

// Translates a catalog type into the model's field type and sizes. Nullability is set before the
// lookup and so holds whatever the outcome. An unknown name is reported and gives false;
// ExtractTbl does not look at the result, so such a column still enters its table.
bool TDB2DBExtract::ColumnType(TFldData& f, const std::string& typeName, int length, int scale, bool nullable) {
    struct TType {
        const char* name;
        TDBFieldType type;
        int sizes;  // 1 length, 2 precision and scale
    };
    // the names SYSCAT.COLUMNS.TYPENAME holds, mapped as the DB2 parser maps them
    static const TType kTypes[] = {
        {"SMALLINT", iftSmallInt, 0},     {"INTEGER", iftInteger, 0},       {"BIGINT", iftBigInt, 0},
        {"DECIMAL", iftDecimal, 2},       {"NUMERIC", iftNumeric, 2},       {"REAL", iftReal, 0},
        {"DOUBLE", iftDouble, 0},         {"CHARACTER", iftChar, 1},        {"CHAR", iftChar, 1},
        {"VARCHAR", iftVarchar, 1},       {"LONG VARCHAR", iftLongVarchar, 0},
        {"GRAPHIC", iftGraphic, 1},       {"VARGRAPHIC", iftVarGraphic, 1}, {"LONG VARGRAPHIC", iftVarGraphic, 0},
        {"DATE", iftDate, 0},             {"TIME", iftTime, 0},             {"TIMESTAMP", iftTimeStamp, 0},
        {"BLOB", iftBlob, 1},             {"CLOB", iftClob, 1},             {"DBCLOB", iftDbClob, 1},
        {"XML", iftXml, 0},
    };
    // The table below is in upper case and compared for equality, so blanks around the name and
    // its letter case have to go first.
    const std::string up = UpperCase(Trim(typeName));
    f.Nullable = nullable;
    for (const TType& t : kTypes) {
        if (up != t.name) continue;
        f.FieldType = t.type;
        // What the catalog's length means depends on the type. VARCHAR with length 40 sets both
        // CharLength and FieldLength to 40; DECIMAL with length 10 and scale 2 sets Precision 10
        // and Scale 2; for INTEGER the length is ignored, as the type implies it.
        if (t.sizes == 1) f.CharLength = f.FieldLength = length;
        if (t.sizes == 2) {
            f.Precision = length;
            f.Scale = scale;
        }
        return true;
    }
    // A name outside the table may be a domain the model knows. The lookup belongs to TObjs, hence
    // the cast; if the model is of another class, the name is treated as unknown.
    auto* objs = dynamic_cast<TObjs*>(DBStructure->Objs.get());
    if (objs && objs->GetDomain(up)) {
        f.FieldType = iftDomain;
        f.DomainName = up;
        return true;
    }
    DoErrorMessage("Unknown datatype: " + typeName);
    return false;
}

void TDB2DBExtract::ExtractTbl() {
    AddToLog("Extracting tables...");
    TCustomObjs* objs = DBStructure->Objs.get();
    // Type 'T' restricts the list to ordinary tables; syscat.tables also lists views, which
    // ExtractViw reads with type 'V'.
    const auto tables = Rows("select o.tabschema, o.tabname\n from syscat.tables o\n where " +
                             SchemaFilter("o.tabschema") + "\nand o.type = 'T' ");
    // The identity attributes come through a left join, so columns without them still appear, with
    // those values empty. Ordering by colno gives the model the table's own column order.
    const std::string colSql =
        "select c.colno, c.colname, c.typename, c.nulls, c.length,\n"
        "c.scale, c.default, c.logged, c.compact, c.identity, c.generated, c.text,\n"
        "a.seqid, a.start, a.increment, a.minvalue, a.maxvalue, a.cycle, a.cache\n"
        "from syscat.columns c\n"
        "left join syscat.colidentattributes a on a.tabschema = c.tabschema and\n"
        "a.tabname = c.tabname and\n"
        "a.colname = c.colname\n"
        "where c.tabschema = :SCH and c.tabname = :TBL\n"
        "order by c.colno";
    for (const TRow& r : tables) {
        // The schema is trimmed here and wherever else it is stored, so that lookups by schema and
        // name find the same key. The trimmed value also feeds the column query.
        const std::string schema = Trim(r.at("TABSCHEMA")), name = r.at("TABNAME");
        auto t = std::make_unique<TTblData>(objs);
        t->SetObjName(name);
        t->SetSchema(schema);
        for (TRow& c : Rows(colSql, {{"SCH", schema}, {"TBL", name}})) {
            auto f = std::make_unique<TFldData>(objs);
            f->TableName = name;
            f->OwnerObj = t.get();
            f->SetObjName(c["COLNAME"]);
            // Three states: 1 for "Y", 0 for "N" and -1 when the catalog gives neither, so that
            // "not stated" stays distinct from "no". Compact below follows the same scheme.
            f->Logged = c["LOGGED"] == "Y" ? 1 : c["LOGGED"] == "N" ? 0 : -1;
            f->Compact = c["COMPACT"] == "Y" ? 1 : c["COMPACT"] == "N" ? 0 : -1;
            f->DefaultValue = c["DEFAULT"];
            ColumnType(*f, c["TYPENAME"], static_cast<int>(TextToInt64(c["LENGTH"])),
                       static_cast<int>(TextToInt64(c["SCALE"])), c["NULLS"] == "Y");
            f->Identity = c["IDENTITY"] == "Y";
            const std::string gen = c["GENERATED"];
            // An empty or blank flag means an ordinary column, and neither a generator nor an
            // expression is set. Otherwise the first character is kept: DB2 uses 'A' for GENERATED
            // ALWAYS and 'D' for BY DEFAULT.
            if (!gen.empty() && gen[0] != ' ') {
                f->Generated = gen[0];
                if (f->Identity) {
                    // An identity column owns its sequence settings in a generator object named
                    // after the column; other generated columns carry an expression instead.
                    f->Generator = std::make_unique<TGnrData>(objs);
                    TGnrData& g = *f->Generator;
                    g.SetObjName(f->GetObjName());
                    g.StartWith = c["START"];
                    g.IncrementBy = c["INCREMENT"];
                    g.MinValue = c["MINVALUE"];
                    g.SetMaxValue(c["MAXVALUE"]);
                    g.SetCache(c["CACHE"]);
                    g.Cycle = c["CYCLE"] == "Y";
                } else {
                    // The expression is stored bare, without keyword and outer parentheses: "AS
                    // (PRICE * QTY)" becomes "(PRICE * QTY)" and then "PRICE * QTY".
                    std::string text = Trim(c["TEXT"]);
                    if (text.size() >= 2 && UpperCase(text.substr(0, 2)) == "AS") text = Trim(text.substr(2));
                    f->GenerationExpr = text;
                    if (f->GenerationExpr.size() >= 2 && f->GenerationExpr.front() == '(' &&
                        f->GenerationExpr.back() == ')')
                        f->GenerationExpr = Trim(f->GenerationExpr.substr(1, f->GenerationExpr.size() - 2));
                }
            }
            const std::string fname = f->GetObjName();
            // The first row for a column name wins. A repeated one is dropped, and its field is
            // freed at the end of the pass.
            if (!FindField(t->Columns, fname)) t->Columns.push_back(std::move(f));
        }
        // Logging comes before AddObj because the move leaves t empty; reading the name through it
        // afterwards would dereference null.
        if (ShowFullLog) AddToLog("---" + t->GetObjName());
        objs->AddObj(std::move(t));
        ProcessMessages();
        // Checked after the table has been added, so a stop requested by the user leaves complete
        // tables in the model, just fewer of them.
        if (TerminateRunning) return;
    }
}

void TDB2DBExtract::ExtractViw() {
    AddToLog("Extracting views...");
    TCustomObjs* objs = DBStructure->Objs.get();
    // Name and schema come from syscat.tables, the defining text from syscat.views; the inner join
    // leaves out entries without a row in both.
    const auto views = Rows("select o.tabschema, o.tabname, v.text, v.func_path\n from syscat.tables o\n"
                            " join syscat.views v on v.viewschema = o.tabschema and v.viewname = o.tabname\n"
                            " where " + SchemaFilter("o.tabschema") + "\nand o.type = 'V'  ");
    const std::string colSql =
        "select c.colno, c.colname, c.typename, c.nulls, c.length,\nc.scale, c.default\nfrom syscat.columns c\n"
        "where c.tabschema = :SCH and c.tabname = :TBL\norder by c.colno";
    for (const TRow& r : views) {
        const std::string schema = Trim(r.at("TABSCHEMA")), name = r.at("TABNAME");
        auto v = std::make_unique<TViwData>(objs);
        v->SetObjName(name);
        v->SetSchema(schema);
        // Stored as text for now; ParseBodies parses it once the steps are done.
        v->Source = Trim(r.at("TEXT"));
        for (TRow& c : Rows(colSql, {{"SCH", schema}, {"TBL", name}})) {
            // AddField keeps ownership of the field and may return null, so the details are filled
            // in only when there is one.
            TFldData* f = v->AddField(c["COLNAME"]);
            if (f) {
                f->TableName = name;
                f->OwnerObj = v.get();
            }
        }
        objs->AddObj(std::move(v));
        if (ShowFullLog) AddToLog("---" + name);
        ProcessMessages();
        if (TerminateRunning) return;
    }
}

void TDB2DBExtract::ExtractPrc() {
    AddToLog("Extracting procedures...");
    TCustomObjs* objs = DBStructure->Objs.get();
    for (const TRow& r : Rows("Select o.procschema, o.procname\nfrom syscat.procedures o\nwhere " +
                              SchemaFilter("o.procschema"))) {
        auto p = std::make_unique<TPrcData>(objs);
        p->SetObjName(r.at("PROCNAME"));
        p->SetSchema(Trim(r.at("PROCSCHEMA")));
        if (ShowFullLog) AddToLog("---" + p->GetObjName());
        objs->AddObj(std::move(p));
        ProcessMessages();
    }
}

void TDB2DBExtract::ExtractTrg() {
    AddToLog("Extracting triggers...");
    TCustomObjs* objs = DBStructure->Objs.get();
    for (const TRow& r : Rows("select o.trigschema, o.trigname, o.tabschema, o.tabname, o.text,\n"
                              "o.trigtime, o.trigevent, o.remarks\nfrom syscat.triggers o\nwhere " +
                              SchemaFilter("o.trigschema"))) {
        auto t = std::make_unique<TTrgData>(objs);
        t->SetObjName(r.at("TRIGNAME"));
        t->SetSchema(Trim(r.at("TRIGSCHEMA")));
        t->OwnName = r.at("TABNAME");
        // Owners are found by a key of schema and name, among tables first and then views, since
        // DB2 allows INSTEAD OF triggers on views. OwnObj is a plain pointer to an object already
        // in the model, and stays null when neither list has the key; OwnName is kept either way.
        t->OwnObj = objs->Tables.Find(DB2ObjKey(Trim(r.at("TABSCHEMA")), t->OwnName));
        if (!t->OwnObj) t->OwnObj = objs->Views.Find(DB2ObjKey(Trim(r.at("TABSCHEMA")), t->OwnName));
        t->Source = r.at("TEXT");
        t->SetDescription(r.at("REMARKS"));
        if (ShowFullLog) AddToLog("---" + t->GetObjName());
        objs->AddObj(std::move(t));
        ProcessMessages();
    }
}

void TDB2DBExtract::ExtractIdx() {
    AddToLog("Extracting indexes...");
    TCustomObjs* objs = DBStructure->Objs.get();
    // indexes behind a primary key (uniquerule 'P') or named as a constraint are the constraints'
    const auto rows = Rows(
        "select i.indschema, i.indname, i.tabschema, i.tabname, i.colnames,\n"
        "i.colcount, i.unique_colcount, i.remarks, i.reverse_scans, i.uniquerule\n"
        "from syscat.indexes i\n"
        "left join syscat.tabconst c on c.constname = i.indname and\n"
        "c.tabschema = i.tabschema and\n"
        "c.tabname = i.tabname\n"
        "where " + SchemaFilter("i.indschema") + "\n and c.constname is null\n and i.uniquerule <> 'P'");
    for (const TRow& r : rows) {
        // The name test below looks for "SQL" followed by 15 more characters, 18 in all, the shape
        // of names DB2 generates. It applies to uniquerule 'U' alone, so a non-unique index with
        // such a name is kept.
        const std::string name = r.at("INDNAME");
        // a unique index the server named for a unique constraint
        if (r.at("UNIQUERULE") == "U" && name.size() == 18 && name.compare(0, 3, "SQL") == 0) continue;
        auto idx = std::make_unique<TIdxData>(objs);
        idx->SetObjName(name);
        idx->SetSchema(Trim(r.at("INDSCHEMA")));
        idx->TableName = r.at("TABNAME");
        idx->Unique = r.at("COLCOUNT") == r.at("UNIQUE_COLCOUNT");
        idx->AllowReverseScans = r.at("REVERSE_SCANS") == "Y";
        idx->SetDescription(r.at("REMARKS"));
        // "+A-B+C": each name after its sign, "-" for descending
        const std::string& cols = r.at("COLNAMES");
        // i stands on a sign and next on the following one. For "+A-B+C" the passes give A from 0
        // to 2 ascending, B from 2 to 4 descending, and C from 4 to the end, where next is npos
        // and the loop stops. An empty list, or one not starting with a sign, gives no columns.
        size_t i = 0;
        while (i < cols.size() && (cols[i] == '+' || cols[i] == '-')) {
            const bool desc = cols[i] == '-';
            const size_t next = cols.find_first_of("+-", i + 1);
            const std::string col = cols.substr(i + 1, (next == std::string::npos ? cols.size() : next) - i - 1);
            // Fields and FieldObjs grow together, so the same position in both describes the same
            // column; SortOrder 1 is ascending, 2 descending.
            idx->Fields.push_back(col);
            auto fo = std::make_unique<TFldData>(objs);
            fo->SetObjName(col);
            fo->SortOrder = desc ? 2 : 1;
            idx->FieldObjs.push_back(std::move(fo));
            if (next == std::string::npos) break;
            i = next;
        }
        if (ShowFullLog) AddToLog("---" + name);
        objs->AddObj(std::move(idx));
        ProcessMessages();
    }
}

// Serves both kinds of key: the flag picks the log text, the catalog type ('U' or 'P') and the
// model's constraint type, while the rest is common.
void TDB2DBExtract::Extract_PK(bool unique) {
    AddToLog(unique ? "Extracting unique constraints..." : "Extracting primary keys...");
    TCustomObjs* objs = DBStructure->Objs.get();
    const auto rows = Rows(std::string("select o.constname, o.tabschema, o.tabname,\no.remarks\nfrom syscat.tabconst o\n") +
                           (unique ? "where o.type = 'U' " : "where o.type = 'P' ") + "\nand " +
                           SchemaFilter("o.tabschema"));
    for (const TRow& r : rows) {
        auto c = std::make_unique<TCtrData>(objs);
        c->SetCtType(unique ? ctUnique : ctPKey);
        c->SetObjName(r.at("CONSTNAME"));
        c->SetTblName(r.at("TABNAME"));
        c->SetSchema(Trim(r.at("TABSCHEMA")));
        c->SetDescription(r.at("REMARKS"));
        // One query per constraint, ordered by colseq, because column order is part of a key: (A,
        // B) and (B, A) are different keys.
        for (TRow& k : Rows("select c.colname, c.colseq\nfrom syscat.keycoluse c\n"
                            "where c.constname = :CON and c.tabschema = :SCH and c.tabname = :TBL\n"
                            "order by c.colseq",
                            {{"CON", r.at("CONSTNAME")}, {"SCH", Trim(r.at("TABSCHEMA"))}, {"TBL", r.at("TABNAME")}}))
            c->Fields.push_back(k["COLNAME"]);
        // Called once name, table, schema and columns are in place, and before the constraint is
        // logged and handed over.
        c->CheckSysName();
        if (ShowFullLog) AddToLog("---" + c->Def());
        objs->AddObj(std::move(c));
        ProcessMessages();
    }
}

void TDB2DBExtract::Extract_FK() {
    AddToLog("Extracting foreign keys...");
    TCustomObjs* objs = DBStructure->Objs.get();
    const auto rows = Rows("select r.constname, r.tabschema, r.tabname,\nr.refkeyname, r.reftabschema, r.reftabname,\n"
                           "r.deleterule, r.updaterule\nfrom syscat.references r\nwhere " + SchemaFilter("r.tabschema"));
    // Pairs the columns of both sides by position: c1 is the referencing key, c2 the referenced
    // one, joined on equal colseq. A key (A, B) that refers to (X, Y) gives the rows A, X and B,
    // Y. Without the colseq condition each column would be matched with each, four rows here.
    const std::string pairSql =
        "select c1.colname col1, c2.colname col2, c1.colseq\n"
        "from syscat.references r\n"
        "join syscat.tabconst p on p.constname = r.refkeyname and\n"
        "p.tabschema = r.reftabschema and\n"
        "p.tabname = r.reftabname\n"
        "join syscat.keycoluse c1 on c1.constname = r.constname and\n"
        "c1.tabschema = r.tabschema and\n"
        "c1.tabname = r.tabname\n"
        "join syscat.keycoluse c2 on c2.constname = r.refkeyname and\n"
        "c2.tabschema = r.reftabschema and\n"
        "c2.tabname = r.reftabname and\n"
        "c2.colseq = c1.colseq\n"
        "where r.constname = :CON and r.tabname = :TBL and r.tabschema = :SCH\n"
        "order by c1.colseq";
    for (const TRow& r : rows) {
        auto c = std::make_unique<TCtrData>(objs);
        c->SetCtType(ctFKey);
        c->SetObjName(r.at("CONSTNAME"));
        c->SetTblName(r.at("TABNAME"));
        c->SetSchema(Trim(r.at("TABSCHEMA")));
        c->SetRefTblName(r.at("REFTABNAME"));
        // The catalog holds one-letter codes. Updates know two rules, as DB2 offers just NO ACTION
        // and RESTRICT there; deletes add cascade and set null. Any other letter leaves the
        // constraint's initial rule in place.
        const std::string upd = r.at("UPDATERULE"), del = r.at("DELETERULE");
        if (upd == "A") c->UpdateRule = udaNoAction;
        else if (upd == "R") c->UpdateRule = udaRestrict;
        if (del == "A") c->DeleteRule = udaNoAction;
        else if (del == "R") c->DeleteRule = udaRestrict;
        else if (del == "C") c->DeleteRule = udaCascade;
        else if (del == "N") c->DeleteRule = udaNull;
        // Both lists are filled from the same row, so Fields[i] refers to RefFields[i]; they must
        // keep equal length and order.
        for (TRow& k : Rows(pairSql, {{"CON", r.at("CONSTNAME")}, {"TBL", r.at("TABNAME")}, {"SCH", Trim(r.at("TABSCHEMA"))}})) {
            c->Fields.push_back(k["COL1"]);
            c->RefFields.push_back(k["COL2"]);
        }
        c->CheckSysName();
        if (ShowFullLog) AddToLog("---" + c->Def());
        objs->AddObj(std::move(c));
        ProcessMessages();
    }
}

// Runs after the last step, so that a body being parsed can refer to tables, views and other
// objects whatever the order in which they were read.
void TDB2DBExtract::ParseBodies() {
    TCustomObjs* objs = DBStructure->Objs.get();
    ParseStoredTexts<TDB2Parser>({&objs->Views, &objs->Procedures, &objs->Triggers});
}

}  // namespace qx::dbc
