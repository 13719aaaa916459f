// The SQL Server 2000 catalogue family of the extractor: dbo.sysobjects,
// syscolumns, sysindexes, sysindexkeys, sysreferences, sysprotects, with source
// texts from syscomments. Keys, indexes and their columns are joined on ids,
// never on names alone.
#include <map>

#include "dbcMSSQLDatabaseExtract.h"
#include "dbcMsgMngr.h"

namespace qx::dbc {

namespace {
// A select-list fragment: it ends in a comma, so another column must follow it, and it needs the
// queried object to be aliased o. The row mappers read the value back under the name QI.
const char* const kQI = "objectproperty(o.id, 'ExecIsQuotedIdentOn') QI,";
// Starts with "and", so it can only follow an existing where condition, and it tests alias o. The
// isnull turns an unknown property into 1, so an object the server gives no answer for is left out
// like a shipped one.
const char* const kShipped = "and isnull(objectproperty(o.id, 'ISMSShipped'), 1) <> 1";
// The key columns of an index.
const char* const kKeyColumns =
    "select k.keyno, c.name,\r\n"
    "indexkey_property(k.id, k.indid, k.keyno, 'IsDescending') is_descending_key\r\n"
    "from sysindexkeys k\r\n"
    "join syscolumns c on c.id = k.id and c.colid = k.colid\r\n"
    "where k.id = :OID\r\n"
    "and k.indid = :IID\r\n"
    "order by k.keyno";
}  // namespace

// A long source text is spread over several syscomments rows, so the pieces are appended in colid
// order. The number column separates texts under one id: with the default 0 it finds the text of a
// view, trigger, rule or constraint, and with a column's id and the table's id it finds that
// computed column's expression. Without rows the result starts from an empty string.
std::string TMSSQLDBExtract::ObjHelpText(int id, int column) {
    std::string text;
    Run(Sql({"select c.text", "from syscomments c", "where c.id = :ID", "and c.number = :NUM", "order by c.colid"}),
        {{"ID", Variant(int64_t(id))}, {"NUM", Variant(int64_t(column))}}, [&](TDBCQuery& q) { text += Str(q, "text"); });
    // Trimming waits until the pieces are joined. Trimming each row instead would eat blanks that
    // happen to fall on a piece boundary and run two words together.
    return TrimSQLText(text);
}

// Serves two kinds through one query shape. Type D covers stand-alone defaults as well as default
// constraints, so ids listed in sysconstraints are filtered out here; those belong to
// ExtractChk2000. Rules need no such filter.
void TMSSQLDBExtract::ExtractRul2000(bool defaults) {
    TObjs* o = GetObjs();
    AddToLog(defaults ? "Extracting defaults..." : "Extracting rules...");
    Run(Sql({"select o.id, o.name, u.name as sch_name,", kQI, "objectproperty(o.id, 'ExecIsAnsiNullsOn') AN",
             "from dbo.sysobjects o", "left join dbo.sysusers u on u.uid = o.uid",
             defaults ? "where (o.xtype = 'D')" : "where o.xtype = 'R'",
             defaults ? "and o.id not in (select c.constid from sysconstraints c)" : "", "order by o.name"}),
        {}, [&](TDBCQuery& q) {
            auto r = RuleRow(q, defaults);
            // Runs a second query from inside the row callback, while the outer query is still on
            // this row. Run therefore has to stay usable when nested.
            r->Source = ObjHelpText(r->ObjId);
            if (defaults) r->Body = r->Source;
            o->AddObj(std::move(r));
        });
}

// Alias types are the systypes rows whose xtype differs from xusertype. The self-join finds the
// base type as the row of the same xtype where both are equal. The built-in sysname has the shape
// of an alias type too, hence its exclusion by name.
void TMSSQLDBExtract::ExtractTyp2000() {
    TObjs* o = GetObjs();
    AddToLog("Extracting user datatypes...");
    Run(Sql({"select u.name, u.xtype, u.xusertype, t.xtype type_xtype, t.name type_name,",
             "u.length, u.prec, u.scale, u.allownulls nullable, s.name as sch_name", "from dbo.systypes u",
             "left join dbo.systypes t on t.xtype = u.xtype and t.xtype=t.xusertype",
             "left join dbo.sysusers s on s.uid = u.uid", "where u.xtype <> u.xusertype and u.name <> 'sysname'",
             "order by u.name"}),
        {}, [&](TDBCQuery& q) {
            auto d = std::make_unique<TDmnData>(o);
            d->ObjId = static_cast<int>(Int(q, "xusertype"));
            d->SetObjName(Str(q, "name"));
            d->SetSchema(Str(q, "sch_name"));
            // The type field keeps a plain pointer to its owner. It stays valid after the move
            // into the model below, because moving a unique_ptr does not move the object itself.
            d->TypeField->OwnerObj = d.get();
            ColumnType(d->TypeField.get(), Str(q, "type_name"), static_cast<int>(Int(q, "length")),
                       static_cast<int>(Int(q, "prec")), static_cast<int>(Int(q, "scale")), Int(q, "nullable") != 0);
            // the sp_addtype form: the base type and its size
            const TFldData& f = *d->TypeField;
            d->TypeText = UpperCase(Str(q, "type_name"));
            // Precision and scale win for numeric and decimal, otherwise a non-zero character
            // length is used. Precision 10 and scale 2 give DECIMAL(10,2), a length of 50 gives
            // VARCHAR(50), a length of -1 gives (MAX), and a type with neither, such as INT, stays
            // bare.
            if ((f.FieldType == iftNumeric || f.FieldType == iftDecimal) && f.Precision != 0)
                d->TypeText += "(" + std::to_string(f.Precision) + "," + std::to_string(f.Scale) + ")";
            else if (f.CharLength != 0)
                d->TypeText += "(" + (f.CharLength == -1 ? std::string("MAX") : std::to_string(f.CharLength)) + ")";
            o->AddObj(std::move(d));
        });
}

// Works in two passes: the table list is read to its end first, then one column query runs per
// table. The column query text is built once and only its parameters change.
void TMSSQLDBExtract::ExtractTbl2000() {
    AddToLog("Extracting tables...");
    struct Row : TTableHead {
        bool rowGuid;
    };
    std::vector<Row> tables;
    Run(Sql({"Select o.id, o.name, u.name as schemaname, u.uid schema_id,", kQI,
             "objectproperty(o.id, 'ExecIsAnsiNullsOn') AN,", "objectproperty(o.id, 'TableHasRowGuidCol') RG",
             "from dbo.sysobjects o", "left join dbo.sysusers u on u.uid = o.uid", "where o.xtype = 'U '", kShipped,
             "order by o.name"}),
        {}, [&](TDBCQuery& q) {
            // The inner braces fill the TTableHead base in its declared order: id, name, schema,
            // qi, an. The outer value is rowGuid. Reordering the fields of TTableHead would
            // silently shift these values.
            tables.push_back({{static_cast<int>(Int(q, "id")), Str(q, "name"), Str(q, "schemaname"), Int(q, "QI") != 0,
                               Int(q, "AN") != 0},
                              Int(q, "RG") != 0});
        });
    // The type is joined on xusertype, so a column of an alias type gets the alias's row and not
    // its base type's. A column counts as computed when syscomments has a first text piece under
    // the table's id with the column's id as number; for other columns the subquery yields null.
    // The seed and increment functions need the same table name, bound under two parameter names.
    const std::string columns = Sql(
        {"select c.colid, c.name COLUMN_NAME, t.name TYPE_NAME, c.isnullable NULLABLE, c.length,",
         "collation_name = BCPCollationName(c.tdscollation, c.xtype),", "c.status, c.xprec, c.xscale, t.prec, t.scale,",
         "IDENT_SEED(:NAME1) SEED,", "IDENT_INCR(:NAME2) INCR, u.name as type_schema,",
         "c.prec cprec, c.scale cscale, t.xusertype as user_type_id, t.xtype as system_type_id,",
         "(select cast(1 as bit) where exists(select sc.colid from dbo.syscomments sc",
         "where sc.id = c.id and sc.colid = 1 and sc.number = c.colid)) as is_computed,",
         "(select r.name from sysobjects r where r.id = c.domain and r.xtype = 'R') rule_name", "from syscolumns c",
         "left join systypes t on t.xusertype=c.xusertype", "left join dbo.sysusers u on u.uid = t.uid",
         "where c.id = :ID", "order by c.colorder"});
    for (const Row& r : tables) {
        auto t = TableRow(r);
        // the identity functions take the table's name: the owner's, quoted
        const Variant qualified(QualifiedName(r.schema, r.name));
        Run(columns, {{"NAME1", qualified}, {"NAME2", qualified}, {"ID", Variant(int64_t(r.id))}}, [&](TDBCQuery& q) {
            // an alias type of SQL Server 2000 is named without its owner; the rule comes from syscolumns.domain,
            // which also holds a column CHECK's id (the query reads rules only)
            TFldData* f = ColumnRow(t.get(), q, (Int(q, "status") & 128) != 0);
            f->RowGuidCol = r.rowGuid && f->FieldType == iftUniqueIdent;
            // The expression is looked up by the table's id plus the column's id, the same pair
            // the is_computed subquery tested.
            if (Int(q, "is_computed") != 0) f->Body = DelDblParents(ObjHelpText(r.id, f->ObjId));
        });
        File(std::move(t));
        // Checked after the table is handed over, so a stop never leaves a half-read table in the
        // model. The table in progress is finished and the remaining ones are skipped.
        if (Stopped()) break;
    }
}

void TMSSQLDBExtract::ExtractViw2000() {
    AddToLog("Extracting views...");
    Run(Sql({"Select o.id, o.name, u.name as sch_name,", kQI, "objectproperty(o.id, 'ExecIsAnsiNullsOn') AN",
             "from dbo.sysobjects o", "left join dbo.sysusers u on u.uid = o.uid", "where o.xtype = 'V '", kShipped,
             "order by o.name"}),
        {}, [&](TDBCQuery& q) {
            // The callback has no way to end Run, so after a stop the remaining rows still arrive
            // and are passed over here, before the costly text query.
            if (Stopped()) return;
            auto v = ViewRow(q);
            v->Source = ObjHelpText(v->ObjId);
            File(std::move(v));
        });
}

// One catalogue row can become several model objects, because a numbered procedure group is a
// single sysobjects entry whose texts differ only by number.
void TMSSQLDBExtract::ExtractPrc2000() {
    AddToLog("Extracting procedures...");
    Run(Sql({"Select o.id, o.name, o.xtype as type, u.name as sch_name,", kQI,
             "objectproperty(o.id, 'ExecIsAnsiNullsOn') AN", "from dbo.sysobjects o",
             "left join dbo.sysusers u on u.uid = o.uid", "where o.xtype in ('P ','FN', 'TF', 'IF')", kShipped,
             "order by o.name"}),
        {}, [&](TDBCQuery& q) {
            const std::string type = Trim(Str(q, "type"));
            const int id = static_cast<int>(Int(q, "id"));
            // the procedures of a numbered group share the object: one text per number
            std::map<int64_t, std::string> texts;
            // Reads the whole group at once. Ordering by colid within each number matters, since
            // the pieces are appended as they come; the map then keeps the texts apart and in
            // number order.
            Run(Sql({"select c.number, c.text", "from syscomments c", "where c.id = :ID", "order by c.number, c.colid"}),
                {{"ID", Variant(int64_t(id))}}, [&](TDBCQuery& c) { texts[Int(c, "number")] += Str(c, "text"); });
            // Indexing creates an empty entry, so an object without any text row still reaches the
            // model, with an empty source, instead of vanishing from the comparison.
            if (texts.empty()) texts[0];
            for (const auto& [number, text] : texts) {
                // Each text needs its own object, so the outer row is mapped again on every turn.
                // A group with numbers 1 and 2 gives two objects with the same id and name, and
                // only the second gets a ProcNumber, 2.
                auto p = ProcedureRow(q, type);
                p->Source = TrimSQLText(text);
                if (type == "P" && number > 1) p->ProcNumber = static_cast<int>(number);
                Flags(p.get(), q);
                File(std::move(p));
            }
        });
}

// The schema comes from the owner of the trigger's table, not from the trigger's own uid, as the
// join on t.uid shows.
void TMSSQLDBExtract::ExtractTrg2000() {
    AddToLog("Extracting triggers...");
    Run(Sql({"select o.id, o.name TRG_NAME, t.name TBL_NAME, u.name sch_name,", kQI,
             "objectproperty(o.id, 'ExecIsAnsiNullsOn') AN,", "objectproperty(o.id, 'ExecIsTriggerNotForRepl') NR,",
             "objectproperty(o.id, 'ExecIsTriggerDisabled') DS", "from sysobjects o",
             "left join sysobjects t on t.id = o.parent_obj", "left join dbo.sysusers u on u.uid = t.uid",
             "where o.xtype = 'TR'", kShipped, "order by o.name"}),
        {}, [&](TDBCQuery& q) {
            auto t = TriggerRow(q);
            t->OwnName = UpperCaseIf(Str(q, "TBL_NAME"));
            t->NotForReplication = Int(q, "NR") != 0;
            // The catalogue reports the disabled state while the model keeps the enabled one, so
            // the value is inverted.
            t->Active = Int(q, "DS") == 0;
            t->Source = ObjHelpText(t->ObjId);
            File(std::move(t));
        });
}

// Indexes that carry a primary or unique key are left out by the not exists test, which looks for
// a constraint of the same name on the same table; ExtractKeys2000 reads those. The indid bounds
// drop the heap entry 0 and the text and image entry 255.
void TMSSQLDBExtract::ExtractIdx2000() {
    TObjs* o = GetObjs();
    AddToLog("Extracting indexes...");
    Run(Sql({"select i.name idx_name, o.name tbl_name,  u.name sch_name, o.id object_id,",
             "i.indid id, i.OrigFillFactor, (i.status & 2) as is_unique, o.type otype,", kQI,
             "objectproperty(o.id, 'ExecIsAnsiNullsOn') AN,", "IndexProperty(o.id, i.name, 'IsPadIndex') IsPadIndex,",
             "IndexProperty(o.id, i.name, 'IsStatistics') IsStatistics,",
             "IndexProperty(o.id, i.name, 'IsAutoStatistics') IsAutoStatistics,", "g.groupname FileGroupName",
             "from dbo.sysindexes i", "join dbo.sysobjects o on o.id = i.id and (o.xtype <> 'S')",
             "left join dbo.sysusers u on u.uid = o.uid", "left join dbo.sysfilegroups g on g.groupid = i.groupid",
             "where i.indid > 0 and i.indid < 255 and ((i.status & 64) = 0)",
             "and not exists (select c.name from sysobjects c",
             "where c.parent_obj = i.id and c.name = i.name and c.xtype in ('PK', 'UQ'))", kShipped,
             "order by o.name, i.name"}),
        {}, [&](TDBCQuery& q) {
            auto idx = IndexRow(q);
            const int id = idx->ObjId;
            Flags(idx.get(), q);
            // With file groups ignored the field keeps its initial value, so it cannot show up as
            // a difference.
            if (!MSSQLOptions(o->ServerOptions).MSSQLCompareOptions->IgnoreFileGroup)
                idx->FileGroup = UpperCase(Str(q, "FileGroupName"));
            // An indid is unique only within its table, so both ids are needed to find the
            // columns. This catalogue's query returns no included columns, hence the null
            // argument; the last one receives sort marks when a column is descending.
            KeyColumns(kKeyColumns, static_cast<int>(Int(q, "object_id")), id, idx->Fields, nullptr, &idx->FieldObjs);
            File(std::move(idx));
        });
}

// A key is an object of its own, but its columns are stored under its index. The join therefore
// goes through parent id and name to get the indid, which KeyRow needs to run the key column
// query. The shipped test is written out because it concerns the table t, while kShipped tests o.
void TMSSQLDBExtract::ExtractKeys2000(bool primary) {
    AddToLog(primary ? "Extracting primary keys..." : "Extracting unique constraints...");
    // the key's index is the one of its table with its name
    Run(Sql({"select o.id, t.name table_name, o.name pk_name, u.name sch_name, t.id table_id,",
             "i.OrigFillFactor, i.status, i.indid,", kQI, "objectproperty(o.id, 'ExecIsAnsiNullsOn') AN",
             "from dbo.sysobjects o", "join dbo.sysobjects t on t.id = o.parent_obj and t.xtype in ('U ', 'V ')",
             "left join dbo.sysusers u on u.uid = t.uid", "join dbo.sysindexes i on i.id = o.parent_obj and i.name = o.name",
             primary ? "where o.xtype = 'PK'" : "where o.xtype = 'UQ'",
             "and isnull(objectproperty(t.id, 'ISMSShipped'), 1) <> 1", "order by t.name, o.name"}),
        {}, [&](TDBCQuery& q) { FileConstraint(KeyRow(q, primary, kKeyColumns)); });
}

// The constraint and its two tables are found by id. The delete and update rules come from the
// INFORMATION_SCHEMA view, which has no ids, so they are matched by constraint name and schema.
void TMSSQLDBExtract::Extract_FK2000() {
    AddToLog("Extracting foreign keys...");
    Run(Sql({"select r.constid id, fk.name fk_name, ft.name ft_name, rt.name rt_name,", "rc.DELETE_RULE, rc.UPDATE_RULE,",
             "objectproperty(fk.id, 'ExecIsQuotedIdentOn') QI,", "objectproperty(fk.id, 'ExecIsAnsiNullsOn') AN,",
             "objectproperty(fk.id, 'CnstIsNotRepl') NR,", "fu.name as fk_schema, ru.name as fr_schema",
             "from sysreferences r", "left join sysobjects fk on fk.id = r.constid",
             "left join sysobjects ft on ft.id = r.fkeyid", "left join sysobjects rt on rt.id = r.rkeyid",
             "left join dbo.sysusers fu on fu.uid = ft.uid", "left join dbo.sysusers ru on ru.uid = rt.uid",
             "left join INFORMATION_SCHEMA.REFERENTIAL_CONSTRAINTS rc",
             "on rc.CONSTRAINT_NAME = fk.name and rc.CONSTRAINT_SCHEMA = fu.name",
             "where isnull(objectproperty(ft.id, 'ISMSShipped'), 1) <> 1", "order by ft.name, fk.name"}),
        {}, [&](TDBCQuery& q) {
            auto c = ForeignKeyRow(q);
            // Only CASCADE and SET NULL are told apart. Everything else becomes no action,
            // including the empty text of a row for which the left join found no rule.
            auto rule = [](const std::string& v) {
                const std::string u = UpperCase(Trim(v));
                return u == "CASCADE" ? udaCascade : u == "SET NULL" ? udaNull : udaNoAction;
            };
            c->UpdateRule = rule(Str(q, "UPDATE_RULE"));
            c->DeleteRule = rule(Str(q, "DELETE_RULE"));
            // Each row pairs one referencing column with the column it points to, and keyno keeps
            // the declared order. For (A, B) referencing (X, Y) the rows are A with X, then B with
            // Y.
            ForeignKeyColumns(c.get(), Sql({"select fk.constid, fk.fkeyid, fk.rkeyid, fk.fkey, fk.rkey,",
                                            "fk.keyno, fc.name fc_name, rc.name rc_name", "from sysforeignkeys fk",
                                            "join syscolumns fc on fc.id = fk.fkeyid and fc.colid = fk.fkey",
                                            "join syscolumns rc on rc.id = fk.rkeyid and rc.colid = fk.rkey",
                                            "where fk.constid = :ID", "order by fk.keyno"}));
            FileConstraint(std::move(c));
        });
}

// The two kinds come from different queries with different column names, for example tbl_name
// against table_name, so the same defaults flag must choose both the query and CheckRow's reading.
// Default constraints are picked by the low three bits of status compared as a number: 133 & 7 is
// 5 and matches, 4 does not.
void TMSSQLDBExtract::ExtractChk2000(bool defaults) {
    AddToLog(defaults ? "Extracting default constraints..." : "Extracting check constraints...");
    const std::string sql =
        defaults ? Sql({"select c.constid id, o.name ctr_name, t.name tbl_name,", "col.name col_name, u.name as sch_name,",
                        "ObjectProperty(c.constid, 'CnstIsNotTrusted') no_check,", kQI,
                        "objectproperty(o.id, 'ExecIsAnsiNullsOn') AN", "from sysconstraints c",
                        "left join sysobjects o on o.id = c.constid", "left join sysobjects t on t.id = c.id",
                        "left join syscolumns col on col.id = t.id and col.colid = c.colid",
                        "left join dbo.sysusers u on u.uid = t.uid", "where (c.status & 7) = 5",
                        "and isnull(objectproperty(t.id, 'ISMSShipped'), 1) <> 1", "order by t.name, o.name"})
                 : Sql({"select o.id, t.name table_name, o.name pk_name, u.name as sch_name,", kQI,
                        "objectproperty(o.id, 'ExecIsAnsiNullsOn') AN,", "objectproperty(o.id, 'CnstIsNotRepl') NR",
                        "from dbo.sysobjects o", "left join dbo.sysobjects t on t.id = o.parent_obj",
                        "left join dbo.sysusers u on u.uid = t.uid", "where o.xtype = 'C '",
                        "and isnull(objectproperty(t.id, 'ISMSShipped'), 1) <> 1", "order by t.name, o.name"});
    Run(sql, {}, [&](TDBCQuery& q) {
        auto c = CheckRow(q, defaults);
        const std::string text = ObjHelpText(c->ObjId);
        // A default's text is kept as stored, while a check's is brought to exactly one pair of
        // parentheses so that equal conditions compare equal.
        c->Body = defaults ? text : CheckBody(text);
        FileConstraint(std::move(c));
    });
}

void TMSSQLDBExtract::ExtractGnt2000() {
    TObjs* o = GetObjs();
    AddToLog("Extracting privileges...");
    // Maps the server's action codes to the model's privileges. A code missing here is not dropped
    // in silence: it reaches GrantRow as a null privilege and is reported there.
    static const std::map<int64_t, TGrantPrivilege> actions = {
        {26, gntReferences},      {178, gntCreateFunction}, {193, gntSelect},        {195, gntInsert},
        {196, gntDelete},         {197, gntUpdate},         {198, gntCreateTable},   {203, gntCreateDatabase},
        {207, gntCreateView},     {222, gntCreateProcedure}, {224, gntExecute},      {228, gntBackupDatabase},
        {233, gntCreateDefault},  {235, gntBackupLog},      {236, gntCreateRule}};
    // Shared by both queries below. The object columns may be read only when onObject is true,
    // because the database-level query does not select them.
    auto add = [&](TDBCQuery& q, bool onObject) {
        const int64_t action = Int(q, "action");
        const int64_t protect = Int(q, "protecttype");
        const std::string what = std::to_string(action) + (onObject ? " on " + Str(q, "obj_name") : std::string()) +
                                 " to " + Str(q, "user_name");
        auto it = actions.find(action);
        // 206 is DENY: not a grant; 204 grants with grant option
        auto gd = GrantRow(q, what, protect == 206, it == actions.end() ? nullptr : &it->second, protect == 204);
        if (!gd) return;
        if (onObject) {
            gd->GrantObjName = UpperCaseIf(Str(q, "obj_name"));
            gd->SetSchema(Str(q, "sch_name"));
            const std::string t = Trim(Str(q, "xtype"));
            // The object query admits only types U, V and P, so 5 is reached by procedures alone.
            gd->GrantObjType = t == "U" ? 0 : t == "V" ? 1 : 5;
            const std::string col = Str(q, "col_name");
            // A grant on the whole object has no column name and leaves the list empty. A grant on
            // two columns arrives as two rows, and each is passed on as a grant with one column.
            if (!col.empty()) gd->Columns.push_back(UpperCaseIf(col));
        }
        FileGrant(std::move(gd));
    };
    // a column grant clears bit 0 of the column map and sets the bit of each column: one row per column
    Run(Sql({"select o.id, p.action, p.protecttype,  o.xtype, o.name obj_name, u.name user_name,",
             "ou.name sch_name, c.name col_name", "from sysprotects p",
             "join sysobjects o on o.id = p.id and o.xtype in ('U ', 'P ','V ')",
             "left join sysusers ou on ou.uid = o.uid", "left join sysusers u on u.uid = p.uid",
             "left join syscolumns c on c.id = p.id and p.columns is not null",
             "and (convert(int, substring(p.columns, 1, 1)) & 1) = 0",
             "and (convert(int, substring(p.columns, c.colid / 8 + 1, 1)) & power(2, c.colid % 8)) <> 0",
             "where isnull(objectproperty(o.id, 'ISMSShipped'), 1) <> 1", "order by o.name, c.colid"}),
        {}, [&](TDBCQuery& q) { add(q, true); });
    // Rows without an object id are privileges on the database itself, such as creating tables.
    Run(Sql({"select p.action, p.protecttype, u.name user_name", "from sysprotects p",
             "left join sysusers u on u.uid = p.uid", "where (p.id is Null or p.id = 0)"}),
        {}, [&](TDBCQuery& q) { add(q, false); });
    // Sorted once, after both queries have added their grants.
    o->SortGrants();
}

// Must run after the objects are in the model, since both ends of a link are looked up there by
// id.
void TMSSQLDBExtract::ExtractDependencies2000() {
    TObjs* o = GetObjs();
    AddToLog("Extracting dependencies...");
    Run(Sql({"select d.id, d.depid, o1.xtype, o2.xtype, o1.name o1name, o2.name o2name", "from sysdepends d",
             "left join sysobjects o1 on o1.id = d.id", "left join sysobjects o2 on o2.id = d.depid",
             "where isnull(objectproperty(d.id, 'ISMSShipped'), 1) <> 1",
             "and isnull(objectproperty(d.depid, 'ISMSShipped'), 1) <> 1"}),
        {}, [&](TDBCQuery& q) {
            TDbObj* a = ObjByID(static_cast<int>(Int(q, "id")));
            TDbObj* b = ObjByID(static_cast<int>(Int(q, "depid")));
            // An end that was not extracted is null and its row is skipped. An object that refers
            // to itself, such as a recursive procedure, gets no link.
            if (a && b && a != b) o->LinkDepend(a, b, {}, 0, 0);
        });
}

}  // namespace qx::dbc
