/*
 * Reads the schema of the connected Oracle user from the sys.user_ dictionary views into the
 * collections of DBStructure->Objs. ExtractDB runs one step per kind of object, and each step
 * turns the rows of a query into model objects and hands their ownership to the collections.
 * Sequences, indexes and constraints are filled straight from dictionary columns, while types,
 * tables, views, procedures, packages and triggers also keep their text in Source. ParseBodies
 * works on those texts, so it has to come after the steps that load them.
 */
#include "dbcOracleDatabaseExtract.h"

#include "dbcCompObj.h"
#include "dbcTypes.h"

namespace qx::dbc {

namespace {
// Splitting into lines and joining again gives every text the same line ends, however the server
// broke them.
std::string CRLFText(const std::string& s) { return JoinLines(SplitLines(s)); }
}  // namespace

TOracleDBExtract::TOracleDBExtract() { DatabaseType = dbOracle; }

bool TOracleDBExtract::ExtractDB() {
    // The options are copied before the first step, so the model carries the settings of the
    // connection it is read through.
    DBStructure->Objs->ConnectionOptions->Assign(*DBCConnection->ConnectionOptions);
    // Each entry gives a step number, the kind of object it belongs to and the work to do; steps
    // 11 to 13 have neither kind nor work. When RunSteps returns false, the method stops here and
    // no text is parsed.
    if (!RunSteps({{1, coDomain, [this] { ExtractTyp(); }},
                   {2, coGenerator, [this] { ExtractSeq(); }},
                   {3, coTable, [this] { ExtractTbl(); }},
                   {4, coView, [this] { ExtractViw(); }},
                   {5, coProcedure, [this] {
                        // Procedures and packages share step 5, so both are read under
                        // coProcedure.
                        ExtractPrc();
                        ExtractPkg();
                    }},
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

void TOracleDBExtract::ExtractTyp() {
    DoLogNextLine("Extracting user datatypes...");
    TCustomObjs* objs = DBStructure->Objs.get();
    // User types are stored as domains. Oracle folds unquoted aliases to upper case, which is why
    // the alias ddl is read back as DDL.
    for (const TRow& r : Rows("select type_name, dbms_metadata.get_ddl('TYPE', type_name) as ddl\nfrom sys.user_types")) {
        auto d = std::make_unique<TDmnData>(objs);
        d->SetObjName(r.at("TYPE_NAME"));
        d->Source = Trim(CRLFText(r.at("DDL")));
        objs->AddObj(std::move(d));
        ProcessMessages();
    }
}

void TOracleDBExtract::ExtractSeq() {
    DoLogNextLine("Extracting sequences...");
    TCustomObjs* objs = DBStructure->Objs.get();
    // The numbers are cast to text because a sequence limit can have up to 28 digits, more than a
    // 64-bit integer holds.
    for (const TRow& r : Rows("select s.sequence_name,\ncast(s.min_value as varchar2(100)) min_value,\n"
                              "Cast(s.max_value as varchar2(100)) max_value,\n"
                              "cast(s.increment_by as varchar2(100)) increment_by,\n"
                              "cast(s.last_number as varchar2(100)) last_number,\ns.cycle_flag, s.order_flag,\n"
                              "s.cache_size\nfrom sys.user_sequences s\norder by s.sequence_name")) {
        auto g = std::make_unique<TGnrData>(objs);
        const std::string name = r.at("SEQUENCE_NAME");
        g->SetObjName(name);
        g->MinValue = r.at("MIN_VALUE");
        g->SetMaxValue(r.at("MAX_VALUE"));
        g->IncrementBy = r.at("INCREMENT_BY");
        // LAST_NUMBER is the number last saved by the server, not the last one handed out. A
        // sequence from 1 by 1 with a cache of 20 shows 21 after its first NEXTVAL, so StartWith
        // becomes 21 and a sequence made from it repeats no number.
        g->StartWith = r.at("LAST_NUMBER");
        g->SetCache(r.at("CACHE_SIZE"));
        g->Order = r.at("ORDER_FLAG") == "Y";
        g->Cycle = r.at("CYCLE_FLAG") == "Y";
        if (ShowFullLog) DoLogNextLine("---" + name);
        // Generators.Add gets a named base-class pointer, so ownership moves from g to obj first.
        // From here on g is null and must not be used.
        std::unique_ptr<TDbObj> obj(g.release());
        objs->Generators.Add(name, obj);
        ProcessMessages();
    }
}

void TOracleDBExtract::ExtractTbl() {
    DoLogNextLine("Extracting tables...");
    TCustomObjs* objs = DBStructure->Objs.get();
    // No columns are queried here: the table's whole DDL goes into Source and is left to
    // ParseBodies.
    for (const TRow& r : Rows("Select t.table_name, t.tablespace_name,\n"
                              "dbms_metadata.get_ddl('TABLE', t.table_name) as DDL\nfrom sys.user_tables t")) {
        auto t = std::make_unique<TTblData>(objs);
        t->SetObjName(r.at("TABLE_NAME"));
        t->TableSpaceName = r.at("TABLESPACE_NAME");
        t->Source = Trim(CRLFText(r.at("DDL")));
        if (ShowFullLog) DoLogNextLine("---" + t->GetObjName());
        objs->AddObj(std::move(t));
        ProcessMessages();
        // The flag is tested after ProcessMessages, so a stop takes effect between two tables,
        // once the current one has been added. Nothing is returned, so the caller can't tell from
        // this method that the list is incomplete.
        if (TerminateRunning) return;
    }
}

void TOracleDBExtract::ExtractViw() {
    DoLogNextLine("Extracting views...");
    TCustomObjs* objs = DBStructure->Objs.get();
    for (const TRow& r : Rows("Select v.view_name, v.text,\nDBMS_METADATA.GET_DDL('VIEW', v.view_name) as DDL\n"
                              "from sys.user_views v")) {
        auto v = std::make_unique<TViwData>(objs);
        v->SetObjName(r.at("VIEW_NAME"));
        // The body holds just the view's query, while Source below holds the full CREATE
        // statement.
        v->SetBody(r.at("TEXT"));
        v->Source = Trim(CRLFText(r.at("DDL")));
        if (ShowFullLog) DoLogNextLine("---" + v->GetObjName());
        objs->AddObj(std::move(v));
        ProcessMessages();
        if (TerminateRunning) return;
    }
}

void TOracleDBExtract::ExtractPrc() {
    DoLogNextLine("Extracting procedures...");
    TCustomObjs* objs = DBStructure->Objs.get();
    // a stand-alone procedure has no PROCEDURE_NAME in USER_PROCEDURES
    const auto rows = Rows("Select p.object_name, p.procedure_name\nfrom sys.user_procedures p\n"
                           "where p.object_type = 'PROCEDURE'\norder by p.object_name");
    // One query object serves all procedures; it is closed before its SQL is replaced for the next
    // name.
    std::unique_ptr<TDBCQuery> src = DBCConnection->CreateQuery();
    for (const TRow& r : rows) {
        const std::string name = r.at("OBJECT_NAME");
        auto p = std::make_unique<TPrcData>(objs);
        p->SetObjName(name);
        src->Close();
        src->SetSQL("select name, type, line, text\nfrom user_source where type = 'PROCEDURE' \nand Name = " +
                    QuotedStr(name) + "\norder by Line");
        src->SetParamCheck(false);
        src->Open();
        std::string text;
        // USER_SOURCE has one row per source line, and each text brings its own line break, so the
        // rows are joined with no separator. The order by Line in the query is what keeps the code
        // in sequence.
        for (src->First(); !src->GetEof(); src->Next())
            if (const TDBCField* f = src->FieldByName("TEXT")) text += f->AsString();
        src->Close();
        p->Source = text;
        if (ShowFullLog) DoLogNextLine("---" + name);
        objs->AddObj(std::move(p));
        ProcessMessages();
    }
}

void TOracleDBExtract::ExtractPkg() {
    DoLogNextLine("Extracting packages...");
    TCustomObjs* objs = DBStructure->Objs.get();
    // For the type PACKAGE, get_ddl returns the specification together with the body, so one
    // Source holds both.
    for (const TRow& r : Rows("Select t.object_name,\ndbms_metadata.get_ddl('PACKAGE', t.object_name) as DDL\n"
                              "from sys.user_objects t\nwhere object_type = 'PACKAGE' ")) {
        auto p = std::make_unique<TPkgData>(objs);
        p->SetObjName(r.at("OBJECT_NAME"));
        p->Source = CRLFText(r.at("DDL"));
        if (ShowFullLog) DoLogNextLine("---" + p->GetObjName());
        objs->AddObj(std::move(p));
        ProcessMessages();
        if (TerminateRunning) return;
    }
}

void TOracleDBExtract::ExtractTrg() {
    DoLogNextLine("Extracting triggers...");
    TCustomObjs* objs = DBStructure->Objs.get();
    for (const TRow& r : Rows("select t.trigger_name, t.table_name, t.trigger_type,\n"
                              "t.triggering_event, t.base_object_type, t.column_name,\n"
                              "t.referencing_names, t.when_clause, t.status,\nt.description, t.trigger_body,\n"
                              "DBMS_METADATA.GET_DDL('TRIGGER', t.trigger_name) as DDL\nfrom sys.user_triggers t\n"
                              "order by t.trigger_name")) {
        auto t = std::make_unique<TTrgData>(objs);
        t->SetObjName(r.at("TRIGGER_NAME"));
        t->SetOwnName(r.at("TABLE_NAME"));
        t->SetBody(CRLFText(r.at("TRIGGER_BODY")));
        t->SetDescription(CRLFText(r.at("DESCRIPTION")));
        // Any status other than DISABLED counts as active.
        t->Active = r.at("STATUS") != "DISABLED";
        t->Source = Trim(CRLFText(r.at("DDL")));
        if (ShowFullLog) DoLogNextLine("---" + t->GetObjName());
        objs->AddObj(std::move(t));
        ProcessMessages();
    }
}

void TOracleDBExtract::ExtractIdx() {
    DoLogNextLine("Extracting indexes...");
    TCustomObjs* objs = DBStructure->Objs.get();
    // generated = 'N': the names the server made are left out, user names starting with SYS are not
    const auto rows = Rows("select i.index_name, i.index_type, i.table_owner, i.table_name,\n"
                           "i.table_type, i.uniqueness, i.compression, i.tablespace_name,\ni.logging\n"
                           "from sys.user_indexes i\nwhere i.table_type = 'TABLE' and i.generated = 'N' \n"
                           "and not exists (select c.constraint_name from sys.user_constraints c\n"
                           "where c.index_name = i.index_name and c.constraint_type in ('P', 'U') )\n"
                           "order by i.index_name");
    for (const TRow& r : rows) {
        auto idx = std::make_unique<TIdxData>(objs);
        const std::string name = r.at("INDEX_NAME");
        idx->SetObjName(name);
        idx->TableName = r.at("TABLE_NAME");
        idx->Unique = r.at("UNIQUENESS") == "UNIQUE";
        // Ordering by column_position keeps the key order, which is part of what an index means.
        // Fields and FieldObjs grow together, so the same position in both refers to the same
        // column.
        for (TRow& c : Rows("select c.index_name, c.table_name, c.column_name,\nc.column_position, c.descend\n"
                            "from sys.user_ind_columns c\nwhere c.index_name = " + QuotedStr(name) +
                            "\norder by c.column_position")) {
            idx->Fields.push_back(c["COLUMN_NAME"]);
            auto fo = std::make_unique<TFldData>(objs);
            fo->SetObjName(c["COLUMN_NAME"]);
            // 2 marks a descending column and 1 an ascending one.
            fo->SortOrder = c["DESCEND"] == "DESC" ? 2 : 1;
            idx->FieldObjs.push_back(std::move(fo));
        }
        if (ShowFullLog) DoLogNextLine("---" + name);
        objs->AddObj(std::move(idx));
        ProcessMessages();
    }
}

// Serves both steps 8 and 9: the flag picks the constraint type in the query as well as the type
// set on the object.
void TOracleDBExtract::Extract_PK(bool unique) {
    DoLogNextLine(unique ? "Extracting unique constraints..." : "Extracting primary keys...");
    TCustomObjs* objs = DBStructure->Objs.get();
    const auto rows = Rows(std::string("select c.constraint_name, c.table_name, c.constraint_type\n"
                                       "from sys.user_constraints c\n") +
                           (unique ? "where c.constraint_type = 'U' " : "where c.constraint_type = 'P' ") +
                           "\norder by c.table_name, c.constraint_name");
    for (const TRow& r : rows) {
        auto c = std::make_unique<TCtrData>(objs);
        c->SetCtType(unique ? ctUnique : ctPKey);
        const std::string name = r.at("CONSTRAINT_NAME"), table = r.at("TABLE_NAME");
        // A name starting with SYS_ is kept apart in SysName and the object name stays unset,
        // because names the server generates differ between databases. SYS_C0071 goes to SysName,
        // PK_ORDERS becomes the object name.
        if (name.compare(0, 4, "SYS_") == 0) c->SysName = name;
        else c->SetObjName(name);
        c->SetTblName(table);
        for (TRow& k : Rows("select c.column_name, c.position\nfrom sys.user_cons_columns c\n"
                            "where c.constraint_name = " + QuotedStr(name) + "\nand c.table_name = " +
                            QuotedStr(table) + "\norder by c.position"))
            c->Fields.push_back(k["COLUMN_NAME"]);
        // Def() is logged only after the columns are filled in, and before the move empties c.
        if (ShowFullLog) DoLogNextLine("---" + c->Def());
        objs->AddObj(std::move(c));
        ProcessMessages();
    }
}

void TOracleDBExtract::Extract_FK() {
    DoLogNextLine("Extracting foreign keys...");
    TCustomObjs* objs = DBStructure->Objs.get();
    // A foreign key row names only the constraint it references; the self-join finds the table
    // which that constraint belongs to.
    const auto rows = Rows("select c.constraint_name, c.table_name, c.constraint_type,\n"
                           "c.delete_rule, c.r_constraint_name, c1.table_name r_table_name\n"
                           "from sys.user_constraints c\n"
                           "join sys.user_constraints c1 on c1.constraint_name = c.r_constraint_name\n"
                           "where c.constraint_type = 'R' \norder by c.table_name, c.constraint_name");
    for (const TRow& r : rows) {
        auto c = std::make_unique<TCtrData>(objs);
        c->SetCtType(ctFKey);
        const std::string name = r.at("CONSTRAINT_NAME"), table = r.at("TABLE_NAME");
        if (name.compare(0, 4, "SYS_") == 0) c->SysName = name;
        else c->SetObjName(name);
        c->SetTblName(table);
        c->SetRefTblName(r.at("R_TABLE_NAME"));
        const std::string rule = r.at("DELETE_RULE");
        if (rule == "NO ACTION") c->DeleteRule = udaNoAction;
        else if (rule == "CASCADE") c->DeleteRule = udaCascade;
        else if (rule == "SET NULL") c->DeleteRule = udaNull;
        // Columns are paired by position. For a key (A, B) referencing (X, Y) the rows are A with
        // X and B with Y, so Fields[i] always matches RefFields[i]. Without the position condition
        // the join would give four rows instead of two.
        for (TRow& k : Rows("select c.column_name, c.position, c2.column_name r_column_name\n"
                            "from sys.user_cons_columns c\n"
                            "join sys.user_constraints c1 on c1.constraint_name = c.constraint_name\n"
                            "join sys.user_cons_columns c2 on c2.constraint_name = c1.r_constraint_name\n"
                            "                             and c2.position = c.position\n"
                            "where c.constraint_name = " + QuotedStr(name) + "\nand c.table_name = " +
                            QuotedStr(table) + "\norder by c.position")) {
            c->Fields.push_back(k["COLUMN_NAME"]);
            c->RefFields.push_back(k["R_COLUMN_NAME"]);
        }
        if (ShowFullLog) DoLogNextLine("---" + c->Def());
        objs->AddObj(std::move(c));
        ProcessMessages();
    }
}

// Parses the collections whose objects had Source filled. Generators, indexes and constraints are
// not listed, as their steps took everything from columns. A new step that stores text for parsing
// has to add its collection here.
void TOracleDBExtract::ParseBodies() {
    TCustomObjs* objs = DBStructure->Objs.get();
    ParseStoredTexts<TOracleParser>(
        {&objs->Domains, &objs->Tables, &objs->Views, &objs->Procedures, &objs->Triggers, &objs->Packages});
}

}  // namespace qx::dbc
