// Transact-SQL statements that put objects into the model.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>

#include "dbcMSSQLParser.h"
#include "dbcMSSQLWriter.h"

namespace qx::dbc {

namespace {
// The cast to unsigned char matters: std::tolower is undefined for a negative char, which a letter
// outside ASCII can be. ParseExec relies on this folding, so "SP_AddType" and "sp_addtype" reach
// the same branch.
std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Answers iftUnknown for a word that is no built-in type, and callers build on that: ParseDataType
// then takes the word as the name of a user type instead of reporting it. A new built-in type must
// therefore be entered here, or its columns turn into domains.
TDBFieldType TypeOfWord(const std::string& word) {
    // The table is built once, at the first call. Keys are in upper case because the word is
    // folded before the search. Several spellings share one value (DEC and DECIMAL, ROWVERSION and
    // TIMESTAMP), so scripts that differ just in the spelling give the same column type.
    static const std::map<std::string, TDBFieldType> m = {
        {"INT", iftInteger}, {"INTEGER", iftInteger}, {"BIGINT", iftBigInt}, {"SMALLINT", iftSmallInt},
        {"TINYINT", iftTinyInt}, {"BIT", iftBit}, {"DECIMAL", iftDecimal}, {"DEC", iftDecimal},
        {"NUMERIC", iftNumeric}, {"MONEY", iftMoney}, {"SMALLMONEY", iftSmallMoney}, {"FLOAT", iftFloat},
        {"DOUBLE", iftDouble}, {"REAL", iftReal}, {"DATE", iftDate}, {"DATETIME", iftDateTime},
        {"SMALLDATETIME", iftSmallDateTime}, {"CHAR", iftChar}, {"CHARACTER", iftChar}, {"VARCHAR", iftVarchar},
        {"TEXT", iftText}, {"NCHAR", iftNChar}, {"NCHARACTER", iftNChar}, {"NVARCHAR", iftNVarChar},
        {"NTEXT", iftNText}, {"BINARY", iftBinary}, {"VARBINARY", iftVarBinary}, {"IMAGE", iftImage},
        {"TIMESTAMP", iftTimeStamp}, {"UNIQUEIDENTIFIER", iftUniqueIdent}, {"SYSNAME", iftSysName},
        {"SQL_VARIANT", iftSqlVariant}, {"CURSOR", iftCursor}, {"TABLE", iftTable}, {"XML", iftXml},
        {"TIME", iftTime}, {"DATETIME2", iftDateTime2}, {"DATETIMEOFFSET", iftTimeStampTZ},
        {"ROWVERSION", iftTimeStamp}, {"HIERARCHYID", iftHierarchyId}, {"GEOGRAPHY", iftGeography},
        {"GEOMETRY", iftGeometry}};
    auto it = m.find(UpperCase(word));
    return it == m.end() ? iftUnknown : it->second;
}

// The types of Sybase ASE that SQL Server does not have.
TDBFieldType AseTypeOfWord(const std::string& word) {
    // Holds just the additional words; a word not found here is looked up again by TypeOfWord, so
    // under the ASE grammar both sets are known and this one is asked first.
    static const std::map<std::string, TDBFieldType> m = {
        {"UNICHAR", iftUniChar}, {"UNIVARCHAR", iftUniVarChar}, {"UNITEXT", iftUniText},
        {"BIGDATETIME", iftBigDateTime}, {"BIGTIME", iftBigTime}};
    auto it = m.find(UpperCase(word));
    return it == m.end() ? TypeOfWord(word) : it->second;
}
}  // namespace

// ---------------------------------------------------------------- CREATE

void TMSSQLParser::StatementCreate(TDbObj* obj) {
    // Entered with the word after CREATE as the current symbol. Words with a symbol code of their
    // own are dealt with in the switch, those that arrive as plain identifiers by the IsWord tests
    // below it. The object parsers are given nullptr, which tells them to make a new object and
    // hand it to the model themselves.
    switch (Sy) {
        case msRULE: ParseRule(nullptr); return;
        case msDEFAULT: ParseDefault(nullptr); return;
        // A non-null obj means the statement stands inside a routine's body. The table is then
        // read for its syntax, but neither it nor its constraints enter the model.
        case msTABLE: ParseTable(nullptr, obj != nullptr); return;
        // CREATE PRIMARY can lead to nothing but PRIMARY XML INDEX here; ParseXmlIndex takes the
        // word PRIMARY itself and so must find it still unread.
        case msPRIMARY: ParseXmlIndex(); return;
        case msUNIQUE: {
            GetSy();
            // With neither word written the index counts as nonclustered.
            bool clustered = false;
            if (Sy == msCLUSTERED || Sy == msNONCLUSTERED) {
                clustered = Sy == msCLUSTERED;
                GetSy();
            }
            ParseIndex(true, clustered);
            return;
        }
        case msCLUSTERED: case msNONCLUSTERED: {
            // Noted before GetSy moves on, since the word is gone afterwards and still has to be
            // passed to ParseIndex.
            const bool clustered = Sy == msCLUSTERED;
            GetSy();
            if (IsWord("COLUMNSTORE")) StatementColumnstoreIndex();
            else ParseIndex(false, clustered);
            return;
        }
        case msINDEX: ParseIndex(false, false); return;
        case msOR:  // CREATE OR ALTER: an object of that name takes the new text
            GetSy();
            // The three parsers behind StatementAlter look the object up in the model and fall
            // back to making a new one, so CREATE OR ALTER works whether or not the object was
            // seen before. The list of kinds is checked here because StatementAlter would also
            // accept TABLE, DATABASE and others.
            TestAndGetSy(msALTER);
            if (Sy == msVIEW || Sy == msPROCEDURE || Sy == msFUNCTION || Sy == msTRIGGER) StatementAlter(obj);
            else ErrMsg("Must be: VIEW / PROCEDURE / FUNCTION / TRIGGER");
            return;
        case msVIEW: ParseView(nullptr); return;
        case msPROCEDURE: ParseProcFunc(nullptr, false, false); return;
        case msFUNCTION: ParseProcFunc(nullptr, true, false); return;
        case msTRIGGER: ParseTrigger(nullptr, false); return;
        case msDATABASE: StatementCreateDatabase(); return;
        case msSCHEMA: StatementCreateSchema(); return;
        default: break;
    }
    if (IsWord("TYPE")) return StatementCreateType();
    if (IsWord("COLUMNSTORE")) return StatementColumnstoreIndex();
    if (IsWord("SEQUENCE")) {
        GetSy();
        return StatementLeftOut("Sequence");
    }
    if (IsWord("FULLTEXT")) {  // CATALOG | INDEX | STOPLIST
        GetSy();
        // INDEX is a keyword and has its own symbol, whereas CATALOG and STOPLIST come as
        // identifiers; hence the two sources for the word. It ends up in the warning, for example
        // "Full-text catalog ... is left out."
        const std::string kind = Sy == msINDEX ? std::string("index") : Lower(Ident);
        GetSy();
        return StatementLeftOut("Full-text " + kind);
    }
    // Under the ASE grammar this branch is not taken.
    if (IsWord("ROLE") && !AseGrammar()) {  // CREATE ROLE name [AUTHORIZATION owner]
        GetSy();
        // The name is copied before TestAndGetSy steps past it. If no identifier stands there,
        // nothing is added. The owner after AUTHORIZATION is read and not kept.
        const std::string name = Up(RawIdent());
        if (!TestAndGetSy(syIdent)) return;
        if (Sy == msAUTHORIZATION) {
            GetSy();
            TestAndGetSy(syIdent);
        }
        AddRole(name);
        return;
    }
    if (IsWord("XML")) {
        GetSy();
        if (IsWord("SCHEMA")) return StatementCreateXml();
        if (Sy == msINDEX) {
            ParseXmlIndex();
            return;
        }
        ErrMsg("Must be: SCHEMA COLLECTION / INDEX");
        return;
    }
    if (IsWord("LOGIN")) return StatementLogin(false);
    if (Sy == msUSER) return StatementForm("USER", false, obj);
    // These kinds are checked for syntax by StatementForm and put nothing into the model.
    for (const char* kind : {"MESSAGE", "CONTRACT", "QUEUE"})
        if (IsWord(kind)) return StatementForm(kind, false, obj);
    if (Sy == msSTATISTICS) {  // STATISTICS name ON table (columns) [WITH FULLSCAN | NORECOMPUTE ...]
        GetSy();
        TestAndGetSy(syIdent);
        TestAndGetSy(msON);
        Obj_Ident(dboTable, true);
        // The null list makes FieldsSeq read the columns without collecting them; statistics are
        // read past and leave no trace in the model.
        FieldsSeq(nullptr, true);
        if (Sy == msWITH) {
            GetSy();
            while (IsWord("FULLSCAN") || IsWord("NORECOMPUTE") || Sy == syComma) GetSy();
        }
        return;
    }
    // Read part by part so that a malformed statement is noticed, but none of the names is stored.
    if (IsWord("SERVICE")) {  // SERVICE name [AUTHORIZATION owner] ON QUEUE queue [( contracts | DEFAULT )]
        GetSy();
        Obj_IdentName();
        if (Sy == msAUTHORIZATION) {
            GetSy();
            TestAndGetSy(syIdent);
        }
        TestAndGetSy(msON);
        TestAndGetWord("QUEUE");
        Obj_IdentName();
        if (Sy == syLParent) {
            GetSy();
            for (;;) {
                // DEFAULT is a keyword and would not be accepted as a name, so it gets its own
                // step beside the contract names.
                if (Sy == msDEFAULT) GetSy();
                else Obj_IdentName();
                if (Sy != syComma) break;
                GetSy();
            }
            TestAndGetSy(syRParent);
        }
        return;
    }
    if (IsWord("CERTIFICATE") || IsWord("SYNONYM")) {
        GetSy();
        ExpressionText(obj);
        return;
    }
    // An identifier is reported by its text, any other symbol by SyWord. ExpressionText then takes
    // what follows, so that the rest of an unknown statement is not parsed as statements of its
    // own.
    ErrMsg("Unknown CREATE-statement: " + (Sy == syIdent ? Ident : SyWord));
    ExpressionText(obj);
}

// Counterpart of StatementCreate for changes, also reached from CREATE OR ALTER. Views,
// procedures, functions and triggers go to the same parsers as for CREATE, with alter set; tables
// and databases have their own methods. What the model does not hold, such as queues, certificates
// and indexes changed in place, is read and left without effect.
void TMSSQLParser::StatementAlter(TDbObj* obj) {
    switch (Sy) {
        case msTABLE: StatementAlterTable(); return;
        case msDATABASE: StatementAlterDatabase(); return;
        case msPROCEDURE: ParseProcFunc(nullptr, false, true); return;
        case msFUNCTION: ParseProcFunc(nullptr, true, true); return;
        case msTRIGGER: ParseTrigger(nullptr, true); return;
        case msVIEW: ParseView(nullptr, true); return;
        default: break;
    }
    if (IsWord("LOGIN")) return StatementLogin(true);
    if (IsWord("ROLE")) {  // ALTER ROLE role ADD | DROP MEMBER member, or WITH NAME = new name
        GetSy();
        // Role and member are copied out before the scanner steps on. The membership changes only
        // if the member is a proper identifier; RoleMember itself ignores an empty role.
        const std::string role = Up(RawIdent());
        TestAndGetSy(syIdent);
        if (Sy == msADD || Sy == msDROP) {
            // Saved before GetSy: ADD and DROP share all the rest of the statement and differ in
            // this one flag.
            const bool add = Sy == msADD;
            GetSy();
            TestAndGetWord("MEMBER");
            const std::string member = Up(RawIdent());
            if (TestAndGetSy(syIdent)) RoleMember(role, member, add);
        } else {
            ExpressionText(obj);
        }
        return;
    }
    if (IsWord("FULLTEXT") || IsWord("SEQUENCE")) {  // of what was left out when it was made
        GetSy();
        ExpressionText(obj);
        return;
    }
    if (IsWord("QUEUE")) return StatementForm("QUEUE", true, obj);
    if (IsWord("CERTIFICATE")) return StatementForm("CERTIFICATE", true, obj);
    if (IsWord("INDEX") || Sy == msINDEX) {
        GetSy();
        ExpressionText(obj);
        return;
    }
    ErrMsg("Unknown/Invalid ALTER-statement");
    ExpressionText(obj);
}

// ---------------------------------------------------------------- tables

TTblData* TMSSQLParser::ParseTable(TTblData* table, bool inBody) {
    // Optional, because callers arrive at different places: StatementCreate and
    // StatementCreateType stand on TABLE, whereas ParseParams has already stepped past it to the
    // opening bracket.
    if (Sy == msTABLE) GetSy();
    // Two ways to work: with no table given, a new one is made, owned here and perhaps handed to
    // the model at the end; a given table is just filled and stays with the caller.
    std::unique_ptr<TTblData> owned;
    if (!table) {
        owned = std::make_unique<TTblData>(Objs);
        table = owned.get();
    }
    // Two separate decisions: addCtr says whether constraints met on the way go to the model, keep
    // says whether the table itself does. They are needed apart because constraints are added
    // while the columns are read, long before the table is.
    bool addCtr = !inBody;
    bool keep = !inBody && owned;
    // ParseFieldDesc may set this mark deep inside a column, so it is cleared before the first
    // column is read.
    Temporal = false;
    // A given table that starts with "(" has no name to read: that is a table variable or the body
    // of a table type.
    if (!(Sy == syLParent && !owned)) {
        Obj_Ident(dboTable, true);
        table->SetObjName(NameObject);
        table->SetSchema(NameSchema);
        table->OwnerName = table->GetSchema();
        const std::string& n = table->GetObjName();
        // One leading "#" makes a session's temporary table, which stays out of the model together
        // with its constraints. "##name" fails the second test and goes on like an ordinary table.
        // The size test keeps n[1] within the string for a name of a single character.
        if (n.size() >= 2 && n[0] == '#' && n[1] != '#') {
            table->Temporary = true;
            addCtr = false;
            keep = false;
        }
        // a table whose name could not be read is reported and nothing of it is kept
        if (n.empty() && owned) addCtr = keep = false;
    }
    if (TestAndGetSy(syLParent)) {
        for (;;) {
            NameHere();
            // PERIOD is not reserved and may well be a column's name. It is the period clause only
            // when written without brackets and followed by FOR; "PERIOD int" falls through to the
            // column branch.
            if (Sy == syIdent && !BracketedIdent && IsWord("PERIOD") && IsWordAt("FOR")) {
                // PERIOD FOR SYSTEM_TIME (start, end)
                GetSy();
                TestAndGetSy(msFOR);
                TestAndGetWord("SYSTEM_TIME");
                if (Sy == syLParent) SkipParens(nullptr);
                Temporal = true;
            } else if (Sy == syIdent) {
                ParseTableField(table, addCtr);
            } else if (Sy == msCONSTRAINT) {
                ParseConstraint(addCtr, false, false, nullptr, table);
            } else if (Sy == msPRIMARY || Sy == msUNIQUE || Sy == msFOREIGN || Sy == msCHECK) {
                // an unnamed table constraint, FOREIGN KEY and CHECK included
                auto c = std::make_unique<TCtrData>(Objs);
                // There is no CONSTRAINT name to take a schema from, so both table and schema are
                // set from the table before ParseCtr takes over the object.
                c->SetTblName(table->GetObjName());
                c->SetSchema(table->GetSchema());
                ParseCtr(addCtr, std::move(c), table, nullptr);
            } else {
                // Anything else ends the list without being consumed; the test for ")" below then
                // meets it.
                break;
            }
            if (Sy != syComma) break;
            GetSy();
        }
        TestAndGetSy(syRParent);
    }
    // The locking scheme is checked and not stored.
    if (IsWord("LOCK")) {
        GetSy();
        if (IsWord("DATAROWS") || IsWord("DATAPAGES") || IsWord("ALLPAGES")) GetSy();
        else ErrMsg("Must be: DATAROWS / DATAPAGES / ALLPAGES");
    }
    // This must come before the general WITH further down: under the ASE grammar the options have
    // another form, and here they are consumed one by one with their own warnings.
    if (Sy == msWITH && AseGrammar()) ParseAseTableOptions(table->GetObjName());
    if (AseGrammar() && IsWord("PARTITION")) ParseAsePartitions(table->GetObjName());
    ParseFileGroup(table->TableSpaceName);
    if (Sy == msWITH) {  // table options
        GetSy();
        // The options are not parsed one by one. Their text is cut out from this point, folded to
        // upper case and searched for the one word that matters to the model.
        const int start = SyStart;
        if (Sy == syLParent) SkipParens(nullptr);
        if (UpperCase(CopyTxtFrom(start)).find("SYSTEM_VERSIONING") != std::string::npos) Temporal = true;
    }
    if (!inBody) {
        SetRecord(stStatement, table->GetObjName(), dboTable, odbCreate);
        DoLogNextLine("Table: " + table->GetObjName());
    }
    // Temporal can have been set by a PERIOD clause, by a GENERATED column or by the table
    // options. The keep test limits this to tables that would otherwise have entered the model.
    if (Temporal && owned && keep) {
        // the model holds no period and no history: the table is left out whole, with its keys
        const std::string full = table->GetSchema().empty() ? table->GetObjName()
                                                            : table->GetSchema() + "." + table->GetObjName();
        WrnMsg("Temporal table " + full + " is left out.");
        // Remembered as "schema.name", or the bare name without a schema. StatementAlterTable
        // builds the same key, so later changes to this table are passed over rather than reported
        // as changes to a missing table. Both places must keep the same form.
        LeftOutTables.insert(full);
        if (TObjs* o = GetObjs()) {
            // The table's constraints went into the model while its columns were read, so they
            // have to be taken out again. They are gathered first and extracted afterwards,
            // because extracting inside the loop would change the container being walked.
            std::vector<TDbObj*> keys;
            for (const auto& e : o->Constraints)
                if (auto* c = dynamic_cast<TCtrData*>(e.obj.get());
                    c && c->TblName == table->GetObjName() && c->GetSchema() == table->GetSchema())
                    keys.push_back(c);
            for (TDbObj* c : keys) o->Constraints.Extract(c);
        }
        // Cleared on both ways out, so that the mark does not outlast the table it belongs to.
        Temporal = false;
        return nullptr;
    }
    Temporal = false;
    if (owned) {
        // AddObj takes over the object, and the caller gets the pointer it returns. For a table
        // that is not kept the result is nullptr and the object dies with owned.
        if (keep) return static_cast<TTblData*>(AddObj(std::move(owned)));
        return nullptr;
    }
    return table;
}

// Reads the comma-separated options after WITH. None is stored: an option either passes in silence
// or gives a warning that it is left out. TRANSFER TABLE and ERASE RESIDUAL DATA are recognised
// first because they do not have the form name = value; the table's name is needed for the
// warnings alone.
void TMSSQLParser::ParseAseTableOptions(const std::string& table) {
    GetSy();  // WITH
    for (;;) {
        if (IsWord("TRANSFER")) {  // transfer table on | off
            GetSy();
            TestAndGetSy(msTABLE);
            if (Sy == msON || Sy == msOFF) GetSy();
        } else if (IsWord("ERASE")) {  // erase residual data
            GetSy();
            TestAndGetWord("RESIDUAL");
            TestAndGetWord("DATA");
        } else if (Sy == syIdent) {
            const std::string name = Lower(Ident);
            GetSy();
            TestAndGetSy(syEqual);
            // A value may be a word, a number, a string or a keyword. In "lob_compression = off"
            // the value is a keyword, so its text comes from SyWord.
            const std::string value =
                Lower(Sy == syIdent ? Ident : Sy == syInteger || Sy == syString || Sy == syFloat ? ValueText : SyWord);
            GetSy();
            // what changes how rows are kept, when it is not the default, is not held by the model
            const bool plain = (name == "dml_logging" && value == "full") ||
                               ((name == "compression" || name == "index_compression") && value == "none") ||
                               (name == "lob_compression" && (value == "off" || value == "0")) ||
                               name == "max_rows_per_page" || name == "exp_row_size" || name == "reservepagegap" ||
                               name == "identity_gap";
            // For example "dml_logging = minimal" warns and "dml_logging = full" does not, while
            // max_rows_per_page passes with whatever value it has.
            if (!plain) WrnMsg("Table option " + name + " = " + value + " of " + table + " is left out.");
        } else {
            ErrMsg("Unknown WITH-option for table");
            break;
        }
        if (Sy != syComma) break;
        GetSy();
    }
}

// PARTITION BY ROUNDROBIN n | (p1 [ON seg], ...) | HASH | RANGE | LIST (columns) (partitions):
// read, and not kept by the model.
void TMSSQLParser::ParseAsePartitions(const std::string& table) {
    GetSy();  // PARTITION
    TestAndGetWord("BY");
    if (IsWord("ROUNDROBIN") || IsWord("HASH") || IsWord("RANGE") || IsWord("LIST")) GetSy();
    else ErrMsg("Must be: ROUNDROBIN / HASH / RANGE / LIST");
    // The optional steps from here on cover all the forms together. In "HASH (id) (p1, p2)" this
    // step takes the columns and the last one the partitions; in "ROUNDROBIN 4 ON (seg1)" the
    // number and the ON part are taken by the steps between.
    if (Sy == syLParent) SkipParens(nullptr);
    if (Sy == syInteger) GetSy();
    if (Sy == msON) {
        GetSy();
        if (Sy == syLParent) SkipParens(nullptr);
    }
    if (Sy == syLParent) SkipParens(nullptr);
    WrnMsg("Partitions of table " + table + " are left out.");
}

// Reads one column: its name, then either a computed expression or a type, then its attributes.
// The column joins the table before the rest is read. That order is needed: for "id int PRIMARY
// KEY" ParseCtr looks the column up in the table's list while the column is still being parsed.
void TMSSQLParser::ParseTableField(TTblData* table, bool addCtr) {
    auto f = std::make_unique<TFldData>(Objs);
    f->OwnerObj = table;
    f->TableName = table->GetObjName();
    // Copied now, since GetSy replaces Ident with the next word.
    const std::string word = Ident;
    const bool bracketed = BracketedIdent;
    f->SetObjName(word);
    // The name itself is tried as a type because Transact-SQL lets a timestamp column stand
    // without a name. A name in brackets is certainly a name. For an ordinary column the value
    // found here is replaced when ParseDataType reads the real type.
    f->FieldType = bracketed ? iftUnknown : TypeOfWord(word);
    const bool isTimestamp = f->FieldType == iftTimeStamp;
    // Ownership moves into Columns on the next line. The plain pointer stays good, because the
    // vector holds unique_ptr and growing it does not move the column itself.
    TFldData* fld = f.get();
    table->Columns.push_back(std::move(f));
    // Counted from 0 and equal to the index in Columns; dropping a column renumbers the rest to
    // keep it so.
    fld->Position = static_cast<int>(table->Columns.size()) - 1;
    if (!isTimestamp) {
        GetSy();
    } else {
        GetSy();
        // If a type word follows, "timestamp" was the column's name after all, as in "timestamp
        // datetime". Otherwise the one word serves as both name and type, and the attributes
        // follow at once.
        if (Sy == syIdent || Sy == msDOUBLE || Sy == msCURSOR || Sy == msTABLE) {
            ParseDataType(fld, addCtr, true);
            return;
        }
        ParseFieldDesc(fld, addCtr);
        return;
    }
    // A computed column without a type. The expression is parsed just to find its end; what is
    // kept is the text between the saved start and the place reached.
    if (Sy == msAS) {
        GetSy();
        const int start = SyStart;
        SimpleExpression(nullptr);
        fld->Body = Trim(CopyTxtFrom(start));
        if (IsWord("PERSISTED")) {
            fld->Persisted = true;
            GetSy();
        }
        ParseFieldDesc(fld, addCtr);
        return;
    }
    ParseDataType(fld, addCtr, true);
}

// Reads a type with its length, precision or schema, then goes on to the attributes through
// ParseFieldDesc, so callers need not do that themselves. Table columns, routine parameters,
// return values and user types all come here. The computed flag is set for table columns, where
// "AS expression" may follow; without it an AS is left for the caller.
void TMSSQLParser::ParseDataType(TFldData* field, bool addCtr, bool computed) {
    // DOUBLE, CURSOR and TABLE are keywords as well as types, so they are let through beside
    // identifiers. Another keyword leaves word empty and is reported by its own text.
    std::string word = Sy == syIdent ? Ident : Sy == msDOUBLE || Sy == msCURSOR || Sy == msTABLE ? Ident : "";
    if (Sy != syIdent && word.empty()) {
        ErrMsg("Unknown DataType: " + SyWord);
        return;
    }
    // The word after UNSIGNED replaces it as the type, and the common GetSy below steps past it.
    // "unsigned int" thus gives iftInteger with Unsigned set. A type other than the whole-number
    // ones is an error and ends the parsing of this column.
    if (AseGrammar() && SameText(word, "UNSIGNED")) {  // unsigned smallint | int | bigint
        GetSy();
        word = Sy == syIdent ? Ident : "";
        field->Unsigned = true;
        const TDBFieldType t = TypeOfWord(word);
        if (t != iftSmallInt && t != iftInteger && t != iftBigInt && t != iftTinyInt) {
            ErrMsg("Unknown DataType: UNSIGNED " + word);
            return;
        }
    }
    field->FieldType = AseGrammar() ? AseTypeOfWord(word) : TypeOfWord(word);
    // An unknown word is no error at this point: it is taken as a user type and kept by name, so
    // that types defined later or elsewhere can be referred to.
    if (field->FieldType == iftUnknown) {
        field->FieldType = iftDomain;
        field->DomainName = Up(word);
    }
    GetSy();
    // A point means that the first word was a schema. "sys.int" turns back into the built-in type
    // and drops the domain name, while "dbo.Phone" becomes the domain Phone with dbo as its
    // schema.
    if (Sy == syPoint) {
        GetSy();
        if (Sy == syIdent) {
            const TDBFieldType t = TypeOfWord(Ident);
            if (field->FieldType == iftDomain && t != iftUnknown && UpperCase(word) == "SYS") {
                field->FieldType = t;
                field->DomainName.clear();
            } else {
                field->FieldType = iftDomain;
                field->DomainSchema = Up(word);
                field->DomainName = Up(Ident);
            }
            GetSy();
        }
    }
    // The word taken as the type is in fact the column's name and another word follows. The type
    // is then read again from there, with computed false, so this cannot repeat itself a second
    // time.
    if (field->FieldType == iftTimeStamp && Sy == syIdent && computed) {
        field->SetObjName(Up(word));
        ParseDataType(field, addCtr, false);
        return;
    }
    if (computed && Sy == msAS) {
        GetSy();
        const int start = SyStart;
        SimpleExpression(nullptr);
        field->Body = Trim(CopyTxtFrom(start));
        if (IsWord("PERSISTED")) {
            field->Persisted = true;
            GetSy();
        }
        ParseFieldDesc(field, addCtr);
        return;
    }
    // VARYING changes the type before the lengths are read below, so "char varying(20)" goes
    // through the varchar case with 20 as its length.
    if (Sy == msVARYING) {
        if (field->FieldType == iftChar) field->FieldType = iftVarchar;
        else if (field->FieldType == iftNChar) field->FieldType = iftNVarChar;
        else if (field->FieldType == iftCursor) field->FieldType = iftCursorVarying;
        GetSy();
    } else if (Sy == msPRECISION && field->FieldType == iftDouble) {
        GetSy();
        field->FieldType = iftFloat;
        field->Precision = 53;
        field->Scale = 0;
    } else if (field->FieldType == iftDouble) {
        field->FieldType = iftFloat;
        field->Precision = 53;
    }
    // Each case reads what may stand in brackets after its type and fills in the server's default
    // where nothing is written, so that "float" and "float(53)" compare as equal.
    switch (field->FieldType) {
        case iftFloat: case iftNumeric: case iftDecimal: {
            const bool isFloat = field->FieldType == iftFloat;
            if (Sy == syLParent) {
                GetSizeScale(field->Precision, field->Scale);
            } else if (isFloat && field->Precision == 0) {
                // Precision is still 0 only if no size was written and the type was not double.
                field->Precision = 53;
            }
            if (isFloat) {
                // SQL Server knows just two sizes of float: up to 24 digits it is real, above that
                // it is float(53). So float(24) becomes iftReal with precision 0, and float(30)
                // becomes float with precision 53.
                if (field->Precision <= 24) {
                    field->FieldType = iftReal;
                    field->Precision = 0;
                } else if (field->Precision < 53) {
                    field->Precision = 53;
                }
            }
            break;
        }
        case iftTime: case iftDateTime2: case iftTimeStampTZ:
            // SQL Server: digits of a second's fraction, 7 when not written; ASE's time has none
            field->Precision = AseGrammar() ? 0 : 7;
            if (Sy == syLParent && !AseGrammar()) {
                GetSy();
                if (TestSy(syInteger)) {
                    // A larger number is reported, but it is still stored and stepped over, so
                    // that the closing bracket is found.
                    if (IntValue > 7) ErrMsg("Unknown data-length");
                    field->Precision = IntValue;
                    GetSy();
                }
                TestAndGetSy(syRParent);
            }
            break;
        case iftChar: case iftVarchar: case iftNChar: case iftNVarChar: case iftBinary: case iftVarBinary:
        case iftUniChar: case iftUniVarChar: {
            const bool text = field->FieldType != iftBinary && field->FieldType != iftVarBinary;
            // Character types without a length are one character long. Binary types are left as
            // they are unless a length is written.
            if (text) field->CharLength = 1;
            if (Sy == syLParent) {
                GetSy();
                if (Sy == syInteger) field->CharLength = IntValue;
                else if (IsWord("MAX")) field->CharLength = -1;
                else ErrMsg("Unknown data-length");
                // After an unreadable length the symbol is skipped, except when it is already the
                // closing bracket: "char()" gives one error and still ends properly.
                if (Sy != syRParent) GetSy();
                TestAndGetSy(syRParent);
            }
            break;
        }
        case iftXml:
            if (Sy == syLParent) {
                GetSy();
                std::string kind;
                if (IsWord("CONTENT") || IsWord("DOCUMENT")) {
                    kind = UpperCase(Ident) + " ";
                    GetSy();
                }
                Obj_Ident(dboDomain, true);
                // The collection is kept as ready text with its brackets and quoted names,
                // including CONTENT or DOCUMENT if written, so that it can follow the word xml as
                // it is.
                field->XmlSchema = "(" + kind + MSSQLQuoteIdent(NameSchema) + "." + MSSQLQuoteIdent(NameObject) + ")";
                TestAndGetSy(syRParent);
            }
            break;
        default: break;
    }
    // The remaining paths meet here, with the current symbol just past the type.
    ParseFieldDesc(field, addCtr);
}

// Reads the attributes after a type in whatever order they come, until a symbol that is none of
// them; that symbol, often a comma or closing bracket, is left for the caller. Constraints written
// at the column are made into objects of their own here, while the rest sets fields of the column.
void TMSSQLParser::ParseFieldDesc(TFldData* field, bool addCtr) {
    // Null when the owner is a routine or a user type. Then there is no table to hang a default
    // constraint on, and the value goes into DefaultValue instead.
    auto* table = dynamic_cast<TTblData*>(field->OwnerObj);
    for (;;) {
        if (Sy == msDEFAULT) {
            GetSy();
            const std::string value = ParseDefValue();
            if (!table) {
                field->DefaultValue = value;
                continue;
            }
            // An unnamed default on a column becomes a constraint object tied to that column. If
            // addCtr is false, as for table variables, the object is dropped at the end of this
            // branch.
            auto c = std::make_unique<TCtrData>(Objs);
            c->SetCtType(ctDefault);
            c->SetTblName(field->TableName);
            c->SetSchema(table->GetSchema());
            c->Fields.push_back(field->GetObjName());
            c->Body = value;
            if (addCtr) AddObj(std::move(c));
        } else if (Sy == msCONSTRAINT) {
            ParseConstraint(addCtr, false, false, field, table);
        } else if (Sy == msPRIMARY || Sy == msFOREIGN || Sy == msUNIQUE || Sy == msREFERENCES || Sy == msCHECK) {
            auto c = std::make_unique<TCtrData>(Objs);
            c->SetTblName(field->TableName);
            if (table) c->SetSchema(table->GetSchema());
            // The column is entered beforehand, so "id int PRIMARY KEY" needs no column list. If a
            // list is written, ParseCtr clears this entry first.
            c->Fields.push_back(field->GetObjName());
            ParseCtr(addCtr, std::move(c), table, field);
        } else if (Sy == msNOT) {
            // NOT opens two attributes, NOT NULL and NOT FOR REPLICATION; the latter is read and
            // not stored on the column.
            GetSy();
            if (Sy == msNULL) {
                field->Nullable = false;
                GetSy();
            } else if (Sy == msFOR) {  // NOT FOR REPLICATION
                GetSy();
                TestAndGetSy(msREPLICATION);
            } else {
                TestSy(msNULL);
            }
        } else if (Sy == msNULL) {
            field->Nullable = true;
            GetSy();
        } else if (Sy == msIDENTITY) {
            field->Identity = true;
            // An identity column cannot hold NULL, so this is set even if NOT NULL is not written.
            // Seed and increment start as (1,1), which is what a bare IDENTITY means.
            field->Nullable = false;
            field->IdentitySeed = 1;
            field->IdentityIncrement = 1;
            GetSy();
            if (Sy == syLParent) {
                GetSy();
                const std::string seed = GetIntConst();
                // GetIntConst leaves the scanner on the number, so the step past it is made here.
                // If the comma is missing, the increment keeps its "1".
                GetSy();
                std::string inc = "1";
                if (TestAndGetSy(syComma)) {
                    inc = GetIntConst();
                    GetSy();
                }
                TestAndGetSy(syRParent);
                field->IdentitySeed = TextToInt64(seed);
                field->IdentityIncrement = TextToInt64(inc);
                // IDENTITY(0,0) is stored as (1,1), while (0,1) stays as it is, because both
                // values have to be 0.
                if (field->IdentitySeed == 0 && field->IdentityIncrement == 0)
                    field->IdentitySeed = field->IdentityIncrement = 1;
            }
        } else if (Sy == msROWGUIDCOL) {
            field->RowGuidCol = true;
            GetSy();
        } else if (Sy == msCOLLATE) {
            GetSy();
            std::string coll = UpperCase(Ident);
            TestAndGetSy(syIdent);
            // A collation equal to the database's own is dropped, so a column that spells out the
            // default compares equal to one that says nothing. StatementCreateDatabase can set the
            // value compared with.
            if (Objs && SameText(coll, MSSQLOptions(Objs->ServerOptions).Collation)) coll.clear();
            field->Collation = coll;
        } else if (IsWord("SPARSE") || IsWord("FILESTREAM")) {
            // Accepted and not kept.
            GetSy();
        } else if (IsWord("GENERATED")) {  // GENERATED ALWAYS AS ROW START | END [HIDDEN]
            GetSy();
            TestAndGetWord("ALWAYS");
            TestAndGetSy(msAS);
            if (IsWord("ROW") || IsWord("TRANSACTION_ID") || IsWord("SEQUENCE_NUMBER")) GetSy();
            if (IsWord("START") || Sy == msEND) GetSy();
            else ErrMsg("Must be: START / END");
            if (IsWord("HIDDEN")) GetSy();
            // Tells ParseTable that the table is a temporal one; the model cannot hold it and
            // leaves it out. START comes as an identifier and END as a keyword, hence the two
            // kinds of test above.
            Temporal = true;
        } else {
            break;
        }
    }
}

// Brings a default value into one form, so that scripts written by hand and by the server compare
// equal. "0" becomes "(0)", "getdate()" becomes "(getdate())", and "((0))" loses one pair and
// becomes "(0)". An empty text stays empty.
std::string TMSSQLParser::ParseDefValue() {
    const int start = SyStart;
    SimpleExpression(nullptr);
    std::string v = Trim(CopyTxtFrom(start));
    if (v.size() >= 4 && v.compare(0, 2, "((") == 0 && v.compare(v.size() - 2, 2, "))") == 0) {
        // only when the outer pair encloses the whole text
        int depth = 0;
        // The loop runs over the text inside the outermost brackets and looks for a place where
        // the depth falls back to 0 too early. In "((1)+(2))" that happens after the 1, so the
        // outer pair is needed and stays; in "((0))" it happens just at the end, so one pair can
        // go.
        bool whole = true;
        for (size_t i = 1; i + 1 < v.size(); ++i) {
            if (v[i] == '(') ++depth;
            else if (v[i] == ')' && --depth == 0 && i + 2 < v.size()) whole = false;
        }
        if (whole) v = v.substr(1, v.size() - 2);
    }
    // The test looks at the first character alone: a text such as "(1)+(2)" already starts with a
    // bracket and is left as it is.
    if (!v.empty() && v.front() != '(') v = "(" + v + ")";
    return v;
}

// ---------------------------------------------------------------- constraints

void TMSSQLParser::ParseConstraint(bool addCtr, bool withNoCheck, bool withCheck, TFldData* field, TTblData* table) {
    // Reads the name of a constraint and fills in what is known of its place, then lets ParseCtr
    // read the definition. The table gives name and schema when there is one; a column given as
    // well is entered as the first key column.
    GetSy();  // CONSTRAINT
    auto c = std::make_unique<TCtrData>(Objs);
    if (table) {
        c->SetTblName(table->GetObjName());
        c->SetSchema(table->GetSchema());
    } else if (field) {
        c->SetTblName(field->TableName);
    }
    if (field) c->Fields.push_back(field->GetObjName());
    Obj_Ident(dboConstraint, true);
    c->SetObjName(NameObject);
    // The table's schema wins. The one written before the constraint's name counts only if no
    // table has supplied one.
    if (c->GetSchema().empty()) c->SetSchema(NameSchema);
    c->WithNoCheck = withNoCheck;
    c->WithCheck = withCheck;
    ParseCtr(addCtr, std::move(c), table, field);
}

// The common end of all constraint parsing, named or not, at a column or at the table. It owns c:
// the object is either handed to the model or destroyed on return, as when addCtr is false or the
// declaration is unknown. On entry the current symbol is the word that tells the kind; what
// differs by kind is read in the switch, what is shared after it.
void TMSSQLParser::ParseCtr(bool addCtr, std::unique_ptr<TCtrData> c, TTblData* table, TFldData* field) {
    if (!c) {
        c = std::make_unique<TCtrData>(Objs);
        if (table) {
            c->SetTblName(table->GetObjName());
            c->SetSchema(table->GetSchema());
        }
    }
    switch (Sy) {
        case msDEFAULT: {
            c->SetCtType(ctDefault);
            GetSy();
            c->Body = ParseDefValue();
            // "DEFAULT 0 FOR Price", as ALTER TABLE writes it. The column named there replaces
            // whatever was entered before.
            if (Sy == msFOR) {
                GetSy();
                Obj_Ident(dboField, false);
                c->Fields.clear();
                c->Fields.push_back(NameSubObject);
            }
            // WITH is consumed only if VALUES follows; otherwise it may start something else and
            // has to stay unread.
            if (Sy == msWITH && IsWordAt("VALUES")) {
                GetSy();
                GetSy();
            }
            break;
        }
        case msPRIMARY:
            c->SetCtType(ctPKey);
            // A primary key is clustered unless NONCLUSTERED is written, which the test after the
            // switch takes care of.
            c->Clustered = true;
            GetSy();
            TestAndGetSy(msKEY);
            break;
        case msFOREIGN:
            c->SetCtType(ctFKey);
            GetSy();
            TestAndGetSy(msKEY);
            break;
        case msUNIQUE:
            c->SetCtType(ctUnique);
            GetSy();
            break;
        // The word REFERENCES is left unread on purpose: the foreign key part below expects it, as
        // it does after FOREIGN KEY (columns).
        case msREFERENCES:
            c->SetCtType(ctFKey);
            break;
        case msCHECK: {
            c->SetCtType(ctCheck);
            GetSy();
            if (Sy == msNOT) {
                GetSy();
                TestAndGetSy(msFOR);
                TestAndGetSy(msREPLICATION);
                c->NotForReplication = true;
            }
            // The start lies on the opening bracket, so the stored text contains the brackets;
            // DelDblParents then deals with doubled ones.
            const int start = SyStart;
            if (Sy == syLParent) {
                GetSy();
                Expression(nullptr);
                if (Sy != syRParent) {  // reported; the text runs on to the matching ")"
                    TestSy(syRParent);
                    // Recovery after an expression that could not be read to its end. Brackets are
                    // counted so that the ")" of an inner pair does not stop the loop: in "x (2)
                    // )" the first ")" brings the depth back to 0 and only the second one ends it.
                    // The end of the statement stops it in any case.
                    for (int depth = 0; Sy != syTerm && Sy != syEOF && (depth > 0 || Sy != syRParent); GetSy())
                        depth += Sy == syLParent ? 1 : Sy == syRParent ? -1 : 0;
                }
                TestAndGetSy(syRParent);
            } else {
                TestSy(syLParent);
            }
            c->Body = DelDblParents(Trim(CopyTxtFrom(start)));
            break;
        }
        default:
            // The symbol is not consumed and no constraint is stored.
            ErrMsg("Unknown constraint declaration (PRIMARY/FOREIGN/UNIQUE).");
            return;
    }
    if (Sy == msCLUSTERED || Sy == msNONCLUSTERED) {
        c->Clustered = Sy == msCLUSTERED;
        GetSy();
    }
    // A written column list replaces the column entered by the caller. Defaults and checks are
    // left out, since a "(" after them is not a list of columns.
    if (c->CtType != ctDefault && c->CtType != ctCheck && Sy == syLParent) {
        c->Fields.clear();
        FieldsSeq(&c->Fields, true);
    }
    if (c->CtType == ctPKey || c->CtType == ctUnique) {
        // The table being parsed is used if it was passed; otherwise the model is asked by name
        // and schema. The column list must have been read before this point.
        TTblData* t = table;
        if (!t)
            if (TObjs* o = GetObjs()) t = o->GetTable(ObjKeyName(c->TblName, c->GetSchema(), true));
        if (t)
            for (const auto& n : c->Fields)
                if (TFldData* f = FindField(t->Columns, n)) f->Nullable = false;
    }
    // "FOREIGN KEY (a) REFERENCES t" and "a int REFERENCES t" join here, both with REFERENCES
    // still to come.
    if (c->CtType == ctFKey) {
        if (TestAndGetSy(msREFERENCES)) {
            Obj_Ident(dboTable, true);
            c->SetRefTblName(NameObject);
            c->SetRefSchema(NameSchema);
            // without a column list the key means the referenced primary key
            if (Sy == syLParent) FieldsSeq(&c->RefFields, true);
        }
        // ON UPDATE, ON DELETE and NOT FOR REPLICATION may come in any order, so they are read in
        // a loop until something else appears.
        for (;;) {
            if (Sy == msON) {
                GetSy();
                const bool upd = Sy == msUPDATE;
                if (Sy != msUPDATE && Sy != msDELETE) {
                    // ON followed by a name or string is not an action; it is passed over and the
                    // loop goes on.
                    if (Sy == syString || Sy == syIdent) {
                        GetSy();
                        continue;
                    }
                    ErrMsg("Must be: UPDATE / DELETE");
                    break;
                }
                GetSy();
                // Also what remains for NO ACTION and after an action that was reported as
                // unknown. In "ON DELETE SET NULL" upd is false, so udaNull goes to DeleteRule and
                // UpdateRule is not touched.
                TUDAction a = udaNoAction;
                if (Sy == msCASCADE) {
                    a = udaCascade;
                    GetSy();
                } else if (Sy == msSET) {
                    GetSy();
                    if (Sy == msNULL) a = udaNull;
                    else if (Sy == msDEFAULT) a = udaDefault;
                    else ErrMsg("Unknown action for FK");
                    GetSy();
                } else if (IsWord("NO")) {
                    GetSy();
                    if (IsWord("ACTION")) GetSy();
                    else ErrMsg("Unknown action for FK");
                } else {
                    ErrMsg("Unknown action for FK");
                }
                (upd ? c->UpdateRule : c->DeleteRule) = a;
            } else if (Sy == msNOT) {
                GetSy();
                TestAndGetSy(msFOR);
                TestAndGetSy(msREPLICATION);
                c->NotForReplication = true;
            } else {
                break;
            }
        }
    }
    if (c->CtType == ctPKey || c->CtType == ctUnique) {
        ParseIndexOptions(c->IndexOptions);
        // The file group of a key is read to get past it and is not stored on the constraint.
        std::string fg;
        ParseFileGroup(fg);
    }
    if (c->CtType == ctDefault && field == nullptr && c->Fields.empty() && false) return;
    c->CheckSysName();
    // Logged before AddObj, because c is empty once it has been moved.
    DoLogNextLine("Constraint: " + c->Def());
    if (addCtr) AddObj(std::move(c));
}

// Looks one word ahead without moving the scanner, for places where a word such as WITH or FOR may
// belong to this clause or to the next. The word must be given in upper case, since only the
// script's text is folded. Spaces, tabs and line ends are skipped, nothing else.
bool TMSSQLParser::IsWordAt(const char* word) const {
    // the word that follows the current symbol, from the character the scanner holds (CurChar)
    int p = std::max(Position - 2, 0);
    while (p < LengthTxt() && (Text[static_cast<size_t>(p)] == ' ' || Text[static_cast<size_t>(p)] == '\t' ||
                               Text[static_cast<size_t>(p)] == '\r' || Text[static_cast<size_t>(p)] == '\n'))
        ++p;
    const size_t n = std::strlen(word);
    if (p + static_cast<int>(n) > LengthTxt()) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::toupper(static_cast<unsigned char>(Text[static_cast<size_t>(p) + i])) != word[i]) return false;
    const int after = p + static_cast<int>(n);
    // A word must end where the match ends, so "FOR" does not match "FORMAT" but does match
    // "FOR(". For "::" there is no such border, and the match alone is enough.
    if (!std::isalnum(static_cast<unsigned char>(word[n - 1]))) return true;
    return after >= LengthTxt() || !(std::isalnum(static_cast<unsigned char>(Text[static_cast<size_t>(after)])) ||
                                     Text[static_cast<size_t>(after)] == '_');
}

// Reads names separated by commas, with or without brackets around them, and ASC or DESC after
// each. Names are appended to list, so a caller that wants to replace old ones clears it first; a
// null list means that the columns are just read past.
void TMSSQLParser::FieldsSeq(TStrings* list, bool parens, TFieldList* order) {
    const bool open = Sy == syLParent;
    if (open) GetSy();
    (void)parens;
    TFieldList marks;
    bool descending = false;
    for (;;) {
        if (!NameHere()) break;
        const std::string name = Obj_IdentName();
        auto mark = std::make_unique<TFldData>(Objs);
        mark->SetObjName(name);
        // DESC has to be noted before the step past it. One descending column is enough for the
        // marks of all columns to be handed out, so order then has as many entries as names were
        // read.
        if (Sy == msDESC) {
            mark->SortOrder = 2;
            descending = true;
        }
        if (Sy == msASC || Sy == msDESC) GetSy();
        if (list) list->push_back(name);
        marks.push_back(std::move(mark));
        if (Sy != syComma) break;
        GetSy();
    }
    // the sort marks are kept only when a column is descending
    if (order && descending) *order = std::move(marks);
    // Expected only if an opening bracket was taken.
    if (open) TestAndGetSy(syRParent);
}

// Reads the options of an index or key in both styles, the old "WITH FILLFACTOR = 80, PAD_INDEX"
// and the newer "WITH (PAD_INDEX = ON, ...)". Without WITH it returns at once and leaves o as it
// was; with WITH, earlier values are cleared first. ParseIndex, ParseXmlIndex and ParseCtr share
// it.
void TMSSQLParser::ParseIndexOptions(TIndexOptions& o) {
    if (Sy != msWITH) return;
    GetSy();
    o.Clear();
    const bool open = Sy == syLParent;
    if (open) GetSy();
    // Reads "= ON" or "= OFF" and steps past the value. Anything else is reported, counts as off
    // and is stepped over too, so the loop always moves forward.
    auto onOff = [&]() {
        bool v = false;
        if (Sy == syEqual) GetSy();
        if (Sy == msON) v = true;
        else if (Sy != msOFF) ErrMsg("Must be: ON / OFF");
        GetSy();
        return v;
    };
    for (;;) {
        if (Sy == msFILLFACTOR) {
            GetSy();
            if (Sy == syEqual) GetSy();
            if (TestSy(syInteger)) {
                o.FillFactor = IntValue;
                GetSy();
            }
        } else if (IsWord("PAD_INDEX")) {
            GetSy();
            // In the old style the bare word switches the option on; only with "=" is there a
            // value to read.
            o.PadIndex = Sy == syEqual ? onOff() : true;
        } else if (IsWord("IGNORE_DUP_KEY")) {
            GetSy();
            o.IgnoreDupKey = Sy == syEqual ? onOff() : true;
        } else if (IsWord("STATISTICS_NORECOMPUTE")) {
            GetSy();
            o.StatisticsNoRecompute = Sy == syEqual ? onOff() : true;
        } else if (IsWord("ALLOW_ROW_LOCKS")) {
            GetSy();
            // Here the value is required: without ON or OFF an error is reported.
            o.AllowRowLocks = onOff();
        } else if (IsWord("ALLOW_PAGE_LOCKS")) {
            GetSy();
            o.AllowPageLocks = onOff();
        } else if (IsWord("SORT_IN_TEMPDB")) {
            GetSy();
            o.SortInTempDb = onOff();
        } else if (IsWord("ONLINE")) {
            GetSy();
            o.Online = onOff();
        } else if (IsWord("DROP_EXISTING") || IsWord("OPTIMIZE_FOR_SEQUENTIAL_KEY") || IsWord("RESUMABLE")) {
            GetSy();
            // The value is checked and dropped, since the model has no place for these options.
            onOff();
        } else if (IsWord("DATA_COMPRESSION") || IsWord("XML_COMPRESSION")) {  // = NONE | ROW | PAGE
            GetSy();
            TestAndGetSy(syEqual);
            if (Sy == syIdent || Sy == msON || Sy == msOFF) GetSy();
            else TestSy(syIdent);
        } else if (AseGrammar() && (IsWord("MAX_ROWS_PER_PAGE") || IsWord("RESERVEPAGEGAP") ||
                                    IsWord("CONSUMERS") || IsWord("INDEX_COMPRESSION"))) {
            // Noted before GetSy, because the option's name is gone when its value is examined. Of
            // these options only a compression other than NONE is worth a warning.
            const bool compression = IsWord("INDEX_COMPRESSION");
            GetSy();
            TestAndGetSy(syEqual);
            if (compression && !IsWord("NONE")) WrnMsg("Index option index_compression = " + Lower(Ident) + " is left out.");
            GetSy();
        } else if (AseGrammar() && (IsWord("SORTED_DATA") || IsWord("IGNORE_DUP_ROW") || IsWord("ALLOW_DUP_ROW"))) {
            GetSy();
        } else if (IsWord("MAXDOP")) {
            GetSy();
            if (Sy == syEqual) GetSy();
            if (TestSy(syInteger)) {
                o.MaxDop = IntValue;
                GetSy();
            }
        } else {
            // An unknown option ends the list, as the form of its value is not known either.
            ErrMsg("Unknown WITH-option for index-keys");
            break;
        }
        if (Sy != syComma) break;
        GetSy();
    }
    if (open) TestAndGetSy(syRParent);
}

// Reads the storage clause after a table, key or index. DEFAULT gives an empty name, the same as
// no clause, so the two compare equal; PRIMARY is a keyword and is written out as text. Without an
// ON clause the caller's value stays as it was.
void TMSSQLParser::ParseFileGroup(std::string& fileGroup) {
    if (Sy == msON) {
        GetSy();
        if (Sy == syIdent || Sy == syString) {
            fileGroup = Sy == syIdent ? Ident : ValueText;
            GetSy();
            if (Sy == syLParent) SkipParens(nullptr);  // partition scheme (column)
        } else if (Sy == msDEFAULT) {
            fileGroup.clear();
            GetSy();
        } else if (Sy == msPRIMARY) {
            fileGroup = "PRIMARY";
            GetSy();
        } else {
            ErrMsg("Must be: FileGroup/DEFAULT.");
        }
    }
    // The place for large values is read past and not kept.
    if (IsWord("TEXTIMAGE_ON")) {
        GetSy();
        if (Sy == syIdent || Sy == msDEFAULT || Sy == msPRIMARY || Sy == syString) GetSy();
    }
    // Done last, after the clause has been consumed: when file groups are to be ignored, the name
    // must vanish, but the scanner still has to get past it.
    if (Objs && MSSQLOptions(Objs->ServerOptions).MSSQLCompareOptions->IgnoreFileGroup)
        fileGroup.clear();
}

// ---------------------------------------------------------------- indexes

void TMSSQLParser::ParseIndex(bool unique, bool clustered) {
    // The words before INDEX were read by StatementCreate and arrive as the two flags. An index
    // takes its schema from the table after ON, since its own name carries none.
    TestAndGetSy(msINDEX);
    auto idx = std::make_unique<TIdxData>(Objs);
    idx->Unique = unique;
    idx->Clustered = clustered;
    idx->SetObjName(Obj_IdentName());
    TestAndGetSy(msON);
    Obj_Ident(dboTable, true);
    idx->TableName = NameObject;
    idx->SetSchema(NameSchema);
    // The names go to Fields in any case; FieldObjs is filled only if a column is descending.
    FieldsSeq(&idx->Fields, true, &idx->FieldObjs);
    if (IsWord("INCLUDE")) {
        GetSy();
        FieldsSeq(&idx->IncludeCols, true);
    }
    if (Sy == msWHERE) {  // filtered index
        GetSy();
        // The condition is kept as written: the parser merely finds its end, and the text in
        // between is copied.
        const int start = SyStart;
        Expression(nullptr);
        idx->Condition = Trim(CopyTxtFrom(start));
    }
    ParseIndexOptions(idx->IndexOptions);
    ParseFileGroup(idx->FileGroup);
    DoLogNextLine("Index: " + idx->Def());
    SetRecord(stStatement, idx->GetObjName(), dboIndex, odbCreate);
    // The key is taken before the object is moved away, since the message below needs it. AddObj
    // gives null when it does not take the index, and DuplicateIndexIsError decides whether that
    // is reported.
    const std::string key = idx->ObjKeyDef();
    if (!AddObj(std::move(idx)) && Objs && DuplicateIndexIsError()) ErrMsg("Duplicate index: " + key);
}

void TMSSQLParser::StatementColumnstoreIndex() {
    // Reads the whole statement so that the parser ends up in the right place, then warns and
    // records it; no index object is made. StatementCreate has taken CLUSTERED or NONCLUSTERED
    // before.
    GetSy();  // COLUMNSTORE
    TestAndGetSy(msINDEX);
    const std::string name = Obj_IdentName();
    TestAndGetSy(msON);
    Obj_Ident(dboTable, true);
    const std::string table = NameSchema + "." + NameObject;
    if (Sy == syLParent) FieldsSeq(nullptr, true);
    if (Sy == msORDER) {
        GetSy();
        FieldsSeq(nullptr, true);
    }
    if (Sy == msWHERE) {
        GetSy();
        Expression(nullptr);
    }
    if (Sy == msWITH) {  // DROP_EXISTING, COMPRESSION_DELAY, DATA_COMPRESSION ...
        GetSy();
        if (Sy == syLParent) SkipParens(nullptr);
    }
    // A throwaway variable: ParseFileGroup is called here for moving past the clause.
    std::string fileGroup;
    ParseFileGroup(fileGroup);
    WrnMsg("Columnstore index " + name + " on " + table + " is left out.");
    SetRecord(stStatement, name, dboIndex, odbCreate);
}

// For objects the model has no class for. The name is read before ExpressionText consumes the
// rest, because the warning needs it. A full-text index has no name of its own, so its table
// stands in, giving a message like "Full-text index dbo.Docs is left out."
void TMSSQLParser::StatementLeftOut(const std::string& what) {
    std::string name;
    if (Sy == msON) {  // FULLTEXT INDEX ON table
        GetSy();
        Obj_Ident(dboTable, true);
        name = NameSchema + "." + NameObject;
    } else if (Sy == syIdent) {
        name = Obj_IdentName();
    }
    ExpressionText(nullptr);
    WrnMsg(what + (name.empty() ? std::string() : " " + name) + " is left out.");
}

// Reached with the current symbol on PRIMARY for a primary XML index, or on INDEX for a secondary
// one, whose word XML has been read already. Both forms share the rest, and the USING part names
// the primary index that a secondary one builds on.
void TMSSQLParser::ParseXmlIndex() {
    auto idx = std::make_unique<TIdxData>(Objs);
    idx->Xml = true;
    if (Sy == msPRIMARY) {
        idx->PrimaryXml = true;
        GetSy();
        if (IsWord("XML")) GetSy();
        else ErrMsg("Must be: XML");
    }
    TestAndGetSy(msINDEX);
    idx->SetObjName(Obj_IdentName());
    TestAndGetSy(msON);
    Obj_Ident(dboTable, true);
    idx->TableName = NameObject;
    idx->SetSchema(NameSchema);
    FieldsSeq(&idx->Fields, true);
    if (IsWord("USING")) {
        GetSy();
        if (IsWord("XML")) GetSy();
        TestAndGetSy(msINDEX);
        // The clause is rebuilt as text with the name quoted and the word after FOR in upper case,
        // so differences in case or spacing do not show up when two scripts are compared.
        std::string u = "USING XML INDEX " + MSSQLQuoteIdent(Obj_IdentName());
        if (Sy == msFOR) {
            GetSy();
            u += " FOR " + UpperCase(Ident);
            GetSy();
        }
        idx->IndexType = u;
    }
    ParseIndexOptions(idx->IndexOptions);
    ParseFileGroup(idx->FileGroup);
    DoLogNextLine("Xml index: " + idx->Def());
    const std::string key = idx->ObjKeyDef();
    // Unlike in ParseIndex, a duplicate is reported here without asking DuplicateIndexIsError.
    if (!AddObj(std::move(idx)) && Objs) ErrMsg("Duplicate index: " + key);
}

// ---------------------------------------------------------------- views and routines

void TMSSQLParser::ParseView(TViwData* given, bool alter) {
    // Fills one of three objects: the one given, the one ALTER finds in the model, or a new one.
    // Only the new one is owned here and added at the end; a view found in the model is changed in
    // place and must not be added twice.
    TestAndGetSy(msVIEW);
    std::unique_ptr<TViwData> owned;
    TViwData* v = given;
    Obj_Ident(dboView, true);
    if (!v && alter)
        if (TObjs* o = GetObjs()) v = o->GetView(NameSchema + "." + NameObject);
    if (!v) {
        owned = std::make_unique<TViwData>(Objs);
        v = owned.get();
        v->SetObjName(NameObject);
        v->SetSchema(NameSchema);
    }
    if (Sy == syLParent) {
        TStrings cols;
        FieldsSeq(&cols, true);
        // The list written now replaces an older one, which matters when an existing view is
        // altered.
        v->Columns.clear();
        for (const auto& c : cols) {
            auto f = std::make_unique<TFldData>(Objs);
            f->SetObjName(c);
            f->OwnerObj = v;
            f->TableName = v->GetObjName();
            v->Columns.push_back(std::move(f));
        }
    }
    if (Sy == msWITH) {
        // The first GetSy steps past WITH and each later one past a comma, so a single loop reads
        // the whole list.
        do {
            GetSy();
            if (IsWord("SCHEMABINDING")) v->SchemaBinding = true;
            else if (IsWord("ENCRYPTION")) v->WithEncryption = true;
            else if (IsWord("VIEW_METADATA")) v->ViewMetadata = true;
            else ErrMsg("Unknown view option: " + SyWord + " " + Ident);
            GetSy();
        } while (Sy == syComma);
    }
    TestAndGetSy(msAS);
    // Taken after AS, so the body starts at the SELECT itself. ParseProcFunc does it differently
    // and keeps the AS.
    const int start = SyStart;
    StatementSelect(v);
    v->Body = TrimSQLText(CopyTxtFrom(start));
    DoLogNextLine("View: " + v->GetObjName());
    // Log and record are written while v is certainly alive; after that AddObj takes over the new
    // object.
    SetRecord(stStatement, v->GetObjName(), dboView, odbCreate);
    if (owned) AddObj(std::move(owned));
}

// Reads procedures and functions alike: name, number, parameters, options and body. As with views,
// ALTER changes the object found in the model, and a new one is made if there is none. In that
// case altered stays false and the statement is recorded as a creation.
void TMSSQLParser::ParseProcFunc(TPrcData* given, bool isFunction, bool alter) {
    GetSy();  // FUNCTION / PROCEDURE
    Obj_Ident(dboProcedure, true);
    std::unique_ptr<TPrcData> owned;
    TPrcData* p = given;
    bool altered = false;
    if (!p && alter)
        if (TObjs* o = GetObjs())
            if ((p = o->GetProcedure(NameSchema + "." + NameObject))) altered = true;
    if (!p) {
        owned = std::make_unique<TPrcData>(Objs);
        p = owned.get();
        p->SetObjName(NameObject);
        p->SetSchema(NameSchema);
    }
    p->IsFunction = isFunction;
    if (isFunction) p->KindCode = kcProcedure;
    // Procedures can be grouped under one name by number, as in "proc;2", which gives ProcNumber
    // 2.
    if (Sy == sySemicolon) {
        GetSy();
        if (TestSy(syInteger)) {
            p->ProcNumber = IntValue;
            GetSy();
        }
    }
    ParseParams(p);
    if (Sy == msWITH) {
        GetSy();
        // The options are not interpreted but kept as text, from the first option up to the symbol
        // after the last.
        const int start = SyStart;
        for (;;) {
            // EXECUTE AS caller is one option of three words, so it needs three steps; the other
            // options are taken as a single word.
            if (Sy == msEXECUTE) {
                GetSy();
                TestAndGetSy(msAS);
                GetSy();
            } else {
                GetSy();
            }
            if (Sy != syComma) break;
            GetSy();
        }
        p->WithOptions = Trim(CopyTxtFrom(start));
    }
    // Looks ahead so that a FOR with another meaning is left alone.
    if (Sy == msFOR && IsWordAt("REPLICATION")) {
        GetSy();
        GetSy();
    }
    // The start is taken before AS, so the stored body begins with the word AS if it is there.
    // Views and triggers store theirs without it, and code that writes the text back has to know
    // the difference.
    const int start = SyStart;
    if (Sy == msAS) GetSy();
    ParseBody(p, false);
    p->Body = TrimSQLText(CopyTxtFrom(start));
    DoLogNextLine(std::string(isFunction ? "Function: " : "Procedure: ") + p->GetObjName());
    SetRecord(stProcedure, p->GetObjName(), dboProcedure, altered ? odbAlter : odbCreate);
    if (owned) AddObj(std::move(owned));
}

// Reads the parameters, in brackets or not, and the RETURNS part of a function. Both lists are
// emptied first, so an altered routine does not keep its old parameters. An OUTPUT parameter stays
// in InParams, marked with ioOut; OutParams holds only what RETURNS declares.
void TMSSQLParser::ParseParams(TPrcData* p) {
    p->InParams.clear();
    p->OutParams.clear();
    const bool open = Sy == syLParent;
    if (open) GetSy();
    while (Sy == syIdent) {
        auto f = std::make_unique<TFldData>(Objs);
        f->SetObjName(Obj_IdentName());
        f->OwnerObj = p;
        f->TableName = p->GetObjName();
        f->ParamType = ioIn;
        if (Sy == msAS) GetSy();
        // computed is false, so an AS after the last parameter's type is not taken for a computed
        // column.
        ParseDataType(f.get(), true, false);
        if (Sy == syEqual) {
            GetSy();
            const int s = SyStart;
            SimpleExpression(nullptr);
            // The value is kept as written, without the bracket form that ParseDefValue gives to
            // column defaults.
            f->DefaultValue = Trim(CopyTxtFrom(s));
        }
        if (IsWord("OUTPUT") || IsWord("OUT")) {
            f->ParamType = ioOut;
            GetSy();
        }
        if (IsWord("READONLY")) GetSy();
        // Set before the push, so positions count from 0.
        f->Position = static_cast<int>(p->InParams.size());
        p->InParams.push_back(std::move(f));
        if (Sy != syComma) break;
        GetSy();
    }
    if (open) TestAndGetSy(syRParent);
    if (IsWord("RETURNS")) {
        GetSy();
        auto f = std::make_unique<TFldData>(Objs);
        f->OwnerObj = p;
        f->TableName = p->GetObjName();
        f->ParamType = ioOut;
        // "RETURNS @t TABLE (...)" names a table variable; a plain type or "RETURNS TABLE" has no
        // such name, and the object's name stays unset.
        if (Sy == syIdent && !Ident.empty() && Ident[0] == '@') {
            f->SetObjName(Ident);
            GetSy();
        }
        if (Sy == msTABLE) {
            f->FieldType = iftTable;
            p->ReturnsTable = true;
            // The start lies on the word TABLE, so the source text stored below includes it.
            const int start = SyStart;
            GetSy();
            if (Sy == syLParent) {
                // Only a function that declares its columns gets a TableType; for "RETURNS TABLE
                // AS ..." it stays null and ReturnsTable alone tells the kind. The table is parsed
                // as if inside a body, so nothing of it reaches the model.
                f->TableType = std::make_unique<TTblData>(Objs);
                ParseTable(f->TableType.get(), true);
                // the table variable is written back as it stands, its keys and checks with it
                f->TableType->Source = Trim(CopyTxtFrom(start));
            }
        } else {
            ParseDataType(f.get(), false, false);
        }
        p->OutParams.push_back(std::move(f));
    }
}

// Reads triggers on tables as well as those on the database or server. The ddl flag decides how
// the events are read: as bits for INSERT, UPDATE and DELETE, or as a list of names. An existing
// trigger is changed in place on ALTER, otherwise a new one is made and added at the end.
void TMSSQLParser::ParseTrigger(TTrgData* given, bool alter) {
    GetSy();  // TRIGGER
    Obj_Ident(dboTrigger, true);
    std::unique_ptr<TTrgData> owned;
    TTrgData* t = given;
    bool altered = false;
    if (!t && alter)
        if (TObjs* o = GetObjs())
            if ((t = o->GetTrigger(NameSchema + "." + NameObject))) altered = true;
    if (!t) {
        owned = std::make_unique<TTrgData>(Objs);
        t = owned.get();
        t->SetObjName(NameObject);
        t->SetSchema(NameSchema);
    }
    bool ddl = false;
    if (TestAndGetSy(msON)) {
        if (Sy == msDATABASE) {
            t->OwnName = "DATABASE";
            ddl = true;
            GetSy();
        } else if (Sy == msALL) {
            GetSy();
            if (IsWord("SERVER")) GetSy();
            t->OwnName = "ALL SERVER";
            ddl = true;
        } else {
            Obj_Ident(dboTable, false);
            t->OwnName = NameObject;
            // The schema written with the table goes to the trigger too, as a trigger belongs to
            // the schema of its table.
            if (!NameSchema.empty()) t->SetSchema(NameSchema);
        }
    }
    if (Sy == msWITH) {  // WITH ENCRYPTION / EXECUTE AS
        GetSy();
        // For "WITH EXECUTE AS OWNER" the steps here take EXECUTE and AS, and the GetSy after them
        // takes OWNER. For "WITH ENCRYPTION" that last step takes the option itself.
        if (Sy == msEXECUTE) {
            GetSy();
            TestAndGetSy(msAS);
        }
        GetSy();
    }
    // Each branch leaves the scanner on the last word of the timing, so the one GetSy after them
    // fits all: for INSTEAD OF that word is OF, which is tested but not stepped over.
    if (Sy == msFOR) t->Timing = baFor;
    else if (IsWord("AFTER")) t->Timing = baAfter;
    else if (IsWord("INSTEAD")) {
        t->Timing = baInsteadOf;
        GetSy();
        TestSy(msOF);
    } else ErrMsg("Must be: FOR / AFTER / INSTEAD OF");
    GetSy();
    std::string ddlEvents;
    for (;;) {
        if (ddl) {
            if (Sy == syIdent) {
                // Events are joined as text, for example "CREATE_TABLE, DROP_TABLE", whatever
                // spacing the script has.
                ddlEvents += (ddlEvents.empty() ? "" : ", ") + Ident;
                GetSy();
            }
        } else if (Sy == msINSERT) {
            // One bit for each kind of event, so the order in which the script lists them makes no
            // difference.
            t->Events |= 1u << iudInsert;
            GetSy();
        } else if (Sy == msUPDATE) {
            t->Events |= 1u << iudUpdate;
            GetSy();
        } else if (Sy == msDELETE) {
            t->Events |= 1u << iudDelete;
            GetSy();
        } else if (Sy == syIdent) {
            GetSy();
        }
        if (Sy != syComma) break;
        GetSy();
    }
    if (ddl) t->DatabaseEvent = ddlEvents;
    // Looks ahead, so that WITH is taken only together with APPEND.
    if (Sy == msWITH && IsWordAt("APPEND")) {
        GetSy();
        GetSy();
        t->WithAppend = true;
    }
    if (Sy == msNOT) {
        GetSy();
        TestAndGetSy(msFOR);
        TestAndGetSy(msREPLICATION);
        t->NotForReplication = true;
    }
    TestAndGetSy(msAS);
    // Behind AS, so the body holds the statements alone.
    const int start = SyStart;
    ParseBody(t, false);
    t->Body = TrimSQLText(CopyTxtFrom(start));
    DoLogNextLine("Trigger: " + t->GetObjName());
    SetRecord(stTrigger, t->GetObjName(), dboTrigger, altered ? odbAlter : odbCreate);
    if (owned) AddObj(std::move(owned));
}

// Reads CREATE RULE name AS condition. The condition is parsed to find its end and stored as text.
// No schema is set, and Exec_sp_bindrule looks rules up by their bare name.
void TMSSQLParser::ParseRule(TRulData* given) {
    GetSy();  // RULE
    std::unique_ptr<TRulData> owned;
    TRulData* r = given;
    if (!r) {
        owned = std::make_unique<TRulData>(Objs);
        r = owned.get();
    }
    Obj_Ident(dboRule, false);
    r->SetObjName(NameObject);
    TestAndGetSy(msAS);
    const int start = SyStart;
    Expression(nullptr);
    r->Value = Trim(CopyTxtFrom(start));
    SetRecord(stStatement, r->GetObjName(), dboRule, odbCreate);
    DoLogNextLine("Rule: " + r->GetObjName());
    if (owned) AddObj(std::move(owned));
}

// Reads CREATE DEFAULT name AS value, in the same way as ParseRule. This is the stand-alone object
// that sp_bindefault ties to columns and types, not the DEFAULT clause of a column, which ends up
// as a constraint.
void TMSSQLParser::ParseDefault(TDefData* given) {
    GetSy();  // DEFAULT
    std::unique_ptr<TDefData> owned;
    TDefData* d = given;
    if (!d) {
        owned = std::make_unique<TDefData>(Objs);
        d = owned.get();
    }
    Obj_Ident(dboDefault, false);
    d->SetObjName(NameObject);
    TestAndGetSy(msAS);
    const int start = SyStart;
    Expression(nullptr);
    d->Value = Trim(CopyTxtFrom(start));
    SetRecord(stStatement, d->GetObjName(), dboDefault, odbCreate);
    DoLogNextLine("Default: " + d->GetObjName());
    if (owned) AddObj(std::move(owned));
}

// ---------------------------------------------------------------- types, schemas, databases

void TMSSQLParser::StatementCreateType() {
    // Reads an alias type, whose definition goes through ParseDataType like that of a column. The
    // domain's inner field receives the parsed type, and the text of the type is then generated
    // from it.
    GetSy();  // TYPE
    auto d = std::make_unique<TDmnData>(Objs);
    Obj_Ident(dboDomain, true);
    d->SetObjName(NameObject);
    d->SetSchema(NameSchema);
    d->AliasType = true;
    if (Sy == msAS) {  // AS TABLE (...): a table type, which the model does not hold
        GetSy();
        // The columns are read into a local table that is thrown away, with inBody set so that its
        // constraints stay out of the model as well. The domain object made above is dropped too.
        TTblData scratch(Objs);
        ParseTable(&scratch, true);
        SetRecord(stStatement, d->GetObjName(), dboDomain, odbCreate);
        WrnMsg("Table type " + d->GetObjName() + " is left out.");
        return;
    }
    if (IsWord("FROM")) GetSy();
    else TestAndGetSy(msFROM);
    // With the domain as owner, ParseFieldDesc finds no table and puts a default value directly
    // into the field.
    d->TypeField->OwnerObj = d.get();
    ParseDataType(d->TypeField.get(), false, false);
    // Written from the parsed field rather than copied from the script, so that different
    // spellings of one type give the same text.
    d->TypeText = MSSQLColumnType(*d->TypeField);
    SetRecord(stStatement, d->GetObjName(), dboDomain, odbCreate);
    DoLogNextLine("Create type: " + d->GetObjName());
    AddObj(std::move(d));
}

// An XML schema collection is held as a domain with a fixed TypeText, next to the alias types;
// sp_addextendedproperty finds both through GetDomain.
void TMSSQLParser::StatementCreateXml() {
    GetSy();  // SCHEMA
    if (IsWord("COLLECTION")) GetSy();
    else ErrMsg("Must be: SCHEMA COLLECTION / INDEX");
    auto d = std::make_unique<TDmnData>(Objs);
    Obj_Ident(dboDomain, true);
    d->SetObjName(NameObject);
    d->SetSchema(NameSchema);
    d->TypeText = "XML SCHEMA COLLECTION";
    TestAndGetSy(msAS);
    if (Sy == syString) {
        d->Body = ValueText;
        GetSy();
    } else {
        // A definition that is not a plain string, such as a variable, is read past, and Body
        // stays empty.
        ExpressionText(nullptr);
    }
    SetRecord(stStatement, d->GetObjName(), dboDomain, odbCreate);
    AddObj(std::move(d));
}

void TMSSQLParser::StatementCreateSchema() {
    // Accepts a name, an owner after AUTHORIZATION, or both. With "CREATE SCHEMA AUTHORIZATION
    // bob" the schema takes the owner's name.
    GetSy();  // SCHEMA
    auto s = std::make_unique<TSchData>(Objs);
    std::string name, owner;
    if (Sy == syIdent) {
        name = Ident;
        GetSy();
    }
    if (Sy == msAUTHORIZATION) {
        GetSy();
        owner = RawIdent();
        TestAndGetSy(syIdent);
    }
    if (name.empty()) name = owner;
    s->SetObjName(Up(name));
    s->Authorization = owner;  // none when none is written: the server gives its own
    SetRecord(stStatement, s->GetObjName(), dboSchema, odbCreate);
    AddObj(std::move(s));
}

void TMSSQLParser::StatementCreateDatabase() {
    // Sets the database name in the connection options and picks out the collation; files, sizes
    // and other options are read over up to the end of the statement. No database object is added.
    GetSy();  // DATABASE
    std::string name = Sy == syString ? ValueText : RawIdent();
    GetSy();
    ConnectionOptions->DatabaseName = name;
    while (Sy != syTerm && Sy != syEOF && Sy != sySemicolon) {
        if (Sy == msCOLLATE) {
            GetSy();
            // ParseFieldDesc compares column collations with this value and drops those that are
            // equal, so it has to be known before the tables are read.
            if (Objs) MSSQLOptions(Objs->ServerOptions).Collation = UpperCase(Ident);
            GetSy();
            continue;
        }
        if (Sy == syLParent) {
            // A bracketed list goes as a whole, so that words inside it are not taken for options
            // of the database.
            SkipParens(nullptr);
            continue;
        }
        GetSy();
    }
    SetRecord(stCreateDb, name, dboDatabase, odbCreate);
}

void TMSSQLParser::StatementAlterDatabase() {
    GetSy();
    std::string name = Sy == syString ? ValueText : Ident;
    GetSy();
    // Database options are read over, as the model does not hold them. ALTER, CREATE and USE end
    // the statement too: scripts often leave out the separator, and without this test the next
    // statement would be swallowed.
    while (Sy != syTerm && Sy != syEOF && Sy != sySemicolon && !(Sy == msALTER || Sy == msCREATE || Sy == msUSE)) {
        if (Sy == syLParent) {
            SkipParens(nullptr);
            continue;
        }
        GetSy();
    }
    SetRecord(stStatement, name, dboDatabase, odbAlter);
}

// ---------------------------------------------------------------- ALTER TABLE

void TMSSQLParser::StatementAlterTable() {
    // Applies the change to the table in the model where it has an effect there: columns added,
    // altered or dropped, and constraints added or dropped. Enabling triggers, checking
    // constraints and SET options are read for syntax only.
    GetSy();  // TABLE
    Obj_Ident(dboTable, true);
    // Copied, because reading a constraint or a referenced table overwrites NameSchema and
    // NameObject.
    const std::string schema = NameSchema, name = NameObject;
    if (LeftOutTables.count(schema.empty() ? name : schema + "." + name)) {
        // a table left out whole: what is changed on it is left out with it
        while (Sy != syTerm && Sy != syEOF && Sy != sySemicolon) {
            // Brackets are skipped as a unit, so a separator inside them cannot end the loop
            // early.
            if (Sy == syLParent) SkipParens(nullptr);
            else GetSy();
        }
        return;
    }
    TObjs* o = GetObjs();
    TTblData* t = o ? o->GetTable(schema + "." + name) : nullptr;
    // Reported, but parsing goes on, so the rest of the statement is still read in its proper
    // form.
    if (!t) AlterTableMissing(name);
    // Gives an unnamed constraint the names of its table, which it needs even when the table
    // itself is not in the model.
    auto newCtr = [&] {
        auto c = std::make_unique<TCtrData>(Objs);
        c->SetTblName(name);
        c->SetSchema(schema);
        return c;
    };
    TTblData scratch(Objs);
    scratch.SetObjName(name);
    scratch.SetSchema(schema);
    // A stand-by table for a name the model does not know. New columns are put there and vanish at
    // the end of the method, which saves the branches below a null test.
    TTblData* target = t ? t : &scratch;
    if (Sy == msADD) {
        GetSy();
        for (;;) {
            if (NameHere()) {
                // The constraints written at a new column go to the model only if the table is
                // there; those of the table itself, in the branches below, are passed on in either
                // case.
                ParseTableField(target, t != nullptr);
            } else if (Sy == msDEFAULT || Sy == msPRIMARY || Sy == msFOREIGN || Sy == msUNIQUE || Sy == msCHECK) {
                ParseCtr(true, newCtr(), t, nullptr);
            } else if (Sy == msCONSTRAINT) {
                ParseConstraint(true, false, false, nullptr, target);
            } else {
                while (Sy != syTerm && Sy != syEOF) GetSy();
                break;
            }
            if (Sy != syComma) break;
            GetSy();
        }
    } else if (Sy == msALTER) {
        GetSy();
        TestAndGetSy(msCOLUMN);
        const std::string col = Obj_IdentName();
        TFldData* f = t ? FindField(t->Columns, col) : nullptr;
        TFldData tmp(Objs);
        // For an unknown column the type is read into a temporary field, just to move the scanner.
        TFldData* dst = f ? f : &tmp;
        if (Sy == msADD || Sy == msDROP) {  // ADD/DROP ROWGUIDCOL, PERSISTED ...
            // One step for ADD or DROP and one for the property's word; the model is not changed
            // by it.
            GetSy();
            GetSy();
        } else {
            // the new type replaces the old one; attributes not written fall back to their defaults
            dst->DomainName.clear();
            dst->DomainSchema.clear();
            dst->Collation.clear();
            dst->CharLength = dst->Precision = dst->Scale = 0;
            dst->Nullable = true;
            // computed is false, as ALTER COLUMN cannot give an expression. The field is changed
            // in place, so its name and position stay.
            ParseDataType(dst, false, false);
        }
    } else if (Sy == msDROP) {
        GetSy();
        for (;;) {
            if (Sy == msCOLUMN) {
                GetSy();
                const std::string col = Obj_IdentName();
                if (t)
                    for (auto it = t->Columns.begin(); it != t->Columns.end(); ++it)
                        if (SameText((*it)->GetObjName(), col)) {
                            // Dependencies must be removed while the column still exists, because
                            // the erase that follows destroys it.
                            o->RemoveDepend(it->get());
                            t->Columns.erase(it);
                            for (size_t i = 0; i < t->Columns.size(); ++i)
                                t->Columns[i]->Position = static_cast<int>(i);
                            // The erase has made the iterator invalid, so the loop must not go on.
                            break;
                        }
            } else if (Sy == msCONSTRAINT || NameHere()) {
                // The word CONSTRAINT is optional: a bare name after DROP means a constraint too.
                if (Sy == msCONSTRAINT) GetSy();
                const std::string cname = Obj_IdentName();
                if (o)
                    if (TDbObj* c = o->Constraints.Find(schema + "." + cname)) {
                        // Same order as for columns: first the dependencies, then the object
                        // itself. A name that is not found is passed over without a message.
                        o->RemoveDepend(c);
                        o->Constraints.Extract(c);
                    }
            } else {
                ErrMsg("Unknown ALTER TABLE ... DROP statement");
                break;
            }
            if (Sy != syComma) break;
            GetSy();
        }
    } else if (IsWord("ENABLE") || IsWord("DISABLE")) {
        GetSy();
        TestAndGetSy(msTRIGGER);
        // Either ALL or a list of names; the model does not record whether a trigger is enabled.
        if (Sy == msALL) GetSy();
        else
            while (Sy == syIdent) {
                GetSy();
                if (Sy != syComma) break;
                GetSy();
            }
    } else if (Sy == msWITH) {
        GetSy();
        // The two marks stay apart, since "neither written" is a third state: ParseConstraint and
        // the branch below store both on the constraint.
        bool check = false, nocheck = false;
        if (Sy == msCHECK) check = true;
        else if (Sy == msNOCHECK) nocheck = true;
        else ErrMsg("Must be: CHECK / NOCHECK.");
        GetSy();
        if (Sy == msADD) {
            GetSy();
            for (;;) {
                if (Sy == msCONSTRAINT) {
                    ParseConstraint(true, nocheck, check, nullptr, target);
                } else if (Sy == msPRIMARY || Sy == msFOREIGN || Sy == msUNIQUE || Sy == msCHECK || Sy == msDEFAULT) {
                    // an unnamed constraint carries the marks too: without NOCHECK its script would test old rows
                    auto c = newCtr();
                    c->WithNoCheck = nocheck;
                    c->WithCheck = check;
                    ParseCtr(true, std::move(c), t, nullptr);
                } else {
                    ErrMsg("Unknown constraint.");
                    break;
                }
                if (Sy != syComma) break;
                GetSy();
            }
        } else if (Sy == msCHECK || Sy == msNOCHECK) {
            GetSy();
            TestAndGetSy(msCONSTRAINT);
            if (Sy == msALL || Sy == syIdent) GetSy();
            else ErrMsg("Must be: ALL / <Ident>");
        }
    } else if (Sy == msCHECK || Sy == msNOCHECK) {
        GetSy();
        TestAndGetSy(msCONSTRAINT);
        if (Sy == msALL || Sy == syIdent) GetSy();
        else ErrMsg("Must be: ALL / <Ident>");
    } else if (Sy == msSET) {
        GetSy();
        // Options such as SET (LOCK_ESCALATION = AUTO) are skipped in one go.
        if (Sy == syLParent) SkipParens(nullptr);
    } else {
        ErrMsg("Unknown ALTER TABLE statement.");
    }
}

// ---------------------------------------------------------------- DROP

void TMSSQLParser::StatementDrop() {
    // Records what is dropped; no object is taken out of the model here. The kind stays dboUnknown
    // for things that have no kind of their own in the record, such as users, schemas and logins.
    TDbObject kind = dboUnknown;
    // Kept apart, because the index form needs special treatment after the word has been read.
    const bool index = Sy == msINDEX;
    switch (Sy) {
        case msRULE: kind = dboRule; break;
        case msDEFAULT: kind = dboDefault; break;
        case msTABLE: kind = dboTable; break;
        case msDATABASE: kind = dboDatabase; break;
        case msINDEX: kind = dboIndex; break;
        case msVIEW: kind = dboView; break;
        case msPROCEDURE: case msFUNCTION: kind = dboProcedure; break;
        case msTRIGGER: kind = dboTrigger; break;
        case msUSER: case msSCHEMA: case msSTATISTICS: break;
        default:
            if (IsWord("LOGIN") || IsWord("SERVICE") || IsWord("QUEUE") || IsWord("CONTRACT") ||
                IsWord("CERTIFICATE") || IsWord("ROLE") || IsWord("TYPE") || IsWord("SYNONYM"))
                break;
            if (IsWord("MESSAGE")) {
                // MESSAGE TYPE has two words: this step takes the first and the common GetSy below
                // the second.
                GetSy();
                break;
            }
            ErrMsg("Unknown DROP-statement");
            return;
    }
    GetSy();
    // Looks ahead, so that both words are taken together or not at all.
    if (Sy == msIF && IsWordAt("EXISTS")) {
        GetSy();
        GetSy();
    }
    std::string last;
    for (;;) {
        if (Sy != syIdent) break;
        Obj_Ident(index ? dboIndex : dboTable, false);
        // Both ways to name an index lead to the same text. "DROP INDEX t.i" gives "t.i" directly;
        // "DROP INDEX i ON t" first gives "i", and the ON part then puts the table in front. With
        // several names the last one is what is recorded.
        last = index ? (NameObject.empty() ? NameSubObject : NameObject + "." + NameSubObject) : NameObject;
        if (index && Sy == msON) {  // DROP INDEX i ON t
            GetSy();
            Obj_Ident(dboTable, false);
            last = NameObject + "." + last;
        }
        if (Sy != syComma) break;
        GetSy();
    }
    SetRecord(stStatement, last, kind, odbDrop);
}

// ---------------------------------------------------------------- GRANT, REVOKE, DENY

void TMSSQLParser::GrantPrivileges(TStrings* columns, TGrantPrivilegeSet& privs) {
    // Reads the privileges of GRANT, DENY and REVOKE into a set of bits. Column lists may follow
    // each privilege; their names run together into one list, or are read past if the caller
    // passes null.
    auto readCols = [&] {
        if (Sy != syLParent) return;
        GetSy();
        while (Sy == syIdent) {
            if (columns) columns->push_back(Up(Ident));
            GetSy();
            if (Sy != syComma) break;
            GetSy();
        }
        TestAndGetSy(syRParent);
    };
    for (;;) {
        if (Sy == msALL) {
            // ALL replaces what was collected so far, whereas every other privilege adds its bit.
            privs = GntBit(gntAll);
            GetSy();
            if (IsWord("PRIVILEGES")) GetSy();
        } else if (Sy == msINSERT) privs |= GntBit(gntInsert), GetSy();
        else if (Sy == msDELETE) privs |= GntBit(gntDelete), GetSy();
        else if (Sy == msUPDATE) privs |= GntBit(gntUpdate), GetSy();
        else if (Sy == msSELECT) privs |= GntBit(gntSelect), GetSy();
        else if (Sy == msEXECUTE) privs |= GntBit(gntExecute), GetSy();
        else if (Sy == msREFERENCES) privs |= GntBit(gntReferences), GetSy();
        else if (Sy == msCREATE) {
            // CREATE is followed by the kind of object that may be created, and the two words
            // together give one privilege.
            GetSy();
            if (Sy == msRULE) privs |= GntBit(gntCreateRule);
            else if (Sy == msDEFAULT) privs |= GntBit(gntCreateDefault);
            else if (Sy == msTABLE) privs |= GntBit(gntCreateTable);
            else if (Sy == msVIEW) privs |= GntBit(gntCreateView);
            else if (Sy == msPROCEDURE) privs |= GntBit(gntCreateProcedure);
            else if (Sy == msFUNCTION) privs |= GntBit(gntCreateFunction);
            else ErrMsg("Unknown GRANT statement (" + SyWord + ")");
            GetSy();
        } else if (Sy == msVIEW) {
            GetSy();
            if (Sy == msANY) GetSy();
            if (Sy == msDATABASE) GetSy();
            privs |= GntBit(gntViewAnyDatabase);
        } else {
            ErrMsg("Unknown GRANT statement (" + (Sy == syIdent ? Ident : SyWord) + ")");
            // The unknown word is stepped over so that a list goes on with its next entry.
            GetSy();
        }
        readCols();
        if (Sy != syComma) break;
        GetSy();
    }
}

// Turns a GRANT into one grant object for each grantee, or, for roles in ASE, for each pair of
// role and grantee. DENY comes through the same code so that its syntax is checked, but ends
// before anything is added.
void TMSSQLParser::StatementGrant(bool deny) {
    if (AseGrammar() && !deny && IsWord("ROLE")) {  // ASE: GRANT ROLE role [, role] TO grantee [, grantee]
        GetSy();
        TStrings roles;
        while (Sy == syIdent) {
            roles.push_back(Up(Ident));
            GetSy();
            if (Sy != syComma) break;
            GetSy();
        }
        TestAndGetSy(msTO);
        TStrings grantees;
        while (Sy == syIdent || Sy == msPUBLIC) {
            // PUBLIC is a keyword; it is always stored in lower case so that all its spellings
            // compare equal.
            grantees.push_back(Sy == msPUBLIC ? std::string("public") : Up(Ident));
            GetSy();
            if (Sy != syComma) break;
            GetSy();
        }
        // Worked out before any step, since the look ahead counts from the current position.
        const bool admin = Sy == msWITH && IsWordAt("ADMIN");
        if (admin) {
            GetSy();
            GetSy();
            if (IsWord("OPTION") || Sy == msOPTION) GetSy();
        }
        SetRecord(stStatement, roles.empty() ? std::string() : roles[0], dboGrant, odbCreate);
        // Two roles given to three grantees make six grants, all with the same admin option.
        for (const auto& role : roles)
            for (const auto& grantee : grantees) {
                // Held as a pointer to the base class because AddGrant is given the unique_ptr
                // itself; the cast on the next line is for filling in the fields.
                std::unique_ptr<TDbObj> gnt = std::make_unique<TGntData>(Objs);
                auto* g = static_cast<TGntData*>(gnt.get());
                g->GrantObjName = role;
                // The value that stands for a role grant, in the same field where 0, 1 and 5 stand
                // for table, view and procedure further down.
                g->GrantObjType = 13;
                g->Grantee = grantee;
                g->GrantOption = admin;
                if (Objs) Objs->AddGrant(gnt);
            }
        return;
    }
    TStrings cols;
    TGrantPrivilegeSet privs = 0;
    GrantPrivileges(&cols, privs);
    std::string objName;
    // Stays -1 for a grant without ON and for an object that is not in the model at this point of
    // the script.
    int objType = -1;
    if (Sy == msON) {
        GetSy();
        // OBJECT:: / SCHEMA:: class prefix
        if ((Sy == msSCHEMA || IsWord("OBJECT") || IsWord("TYPE")) && IsWordAt("::")) {
            GetSy();
            GetSy();
        }
        Obj_Ident(dboTable, true);
        objName = NameObject;
        if (Sy == syLParent) {  // column list after the object
            GetSy();
            while (Sy == syIdent) {
                // Columns may stand after the privilege or after the object; both places feed the
                // same list.
                cols.push_back(Up(Ident));
                GetSy();
                if (Sy != syComma) break;
                GetSy();
            }
            TestAndGetSy(syRParent);
        }
        if (TObjs* o = GetObjs()) {
            const std::string key = NameSchema + "." + NameObject;
            if (o->GetTable(key)) objType = 0;
            else if (o->GetView(key)) objType = 1;
            else if (o->GetProcedure(key)) objType = 5;
        }
    }
    TestAndGetSy(msTO);
    std::vector<std::string> grantees;
    for (;;) {
        if (Sy == syIdent || Sy == msPUBLIC || Sy == msNULL) {
            grantees.push_back(Sy == msPUBLIC ? std::string("public") : Up(Ident));
            GetSy();
        } else {
            // At least one grantee is required, also after each comma; the test reports what
            // stands there instead.
            TestSy(syIdent);
            break;
        }
        if (Sy != syComma) break;
        GetSy();
    }
    bool grantOption = false;
    if (Sy == msWITH) {
        GetSy();
        if (Sy == msGRANT) GetSy();
        if (IsWord("OPTION")) GetSy();
        else if (Sy == msOPTION) GetSy();
        // Set by WITH alone, as GRANT OPTION is the one thing expected after it.
        grantOption = true;
    }
    if (Sy == msCASCADE) GetSy();
    if (Sy == msAS) {
        GetSy();
        // The grantor named after AS is read and not kept.
        if (Sy == syIdent || Sy == msPUBLIC || Sy == msNULL) GetSy();
    }
    SetRecord(stStatement, objName, dboGrant, odbCreate);
    if (deny) {
        // DENY is not a grant: it stays out of the model
        if (!objName.empty()) WrnMsg("DENY on " + objName + " is not kept.");
        return;
    }
    // Each grantee gets a grant of its own with a copy of the same privileges and columns, so that
    // grants can be compared one by one.
    for (const auto& g : grantees) {
        std::unique_ptr<TDbObj> gnt = std::make_unique<TGntData>(Objs);
        auto* gd = static_cast<TGntData*>(gnt.get());
        gd->Privileges = privs;
        gd->Columns = cols;
        gd->GrantObjName = objName;
        // NameSchema still holds the schema from the ON clause, because grantees are read without
        // Obj_Ident. A call of Obj_Ident added in between would break this.
        if (!objName.empty()) gd->SetSchema(NameSchema);
        gd->GrantObjType = objType;
        gd->Grantee = g;
        gd->GrantOption = grantOption;
        if (Objs) Objs->AddGrant(gnt);
    }
}

// Reads the statement and records it as a drop. Grants already in the model are not changed, which
// is why privileges, columns and grantees are not kept.
void TMSSQLParser::StatementRevoke() {
    // "REVOKE GRANT OPTION FOR" takes back just the right to pass a privilege on; the prefix is
    // read past.
    if (Sy == msGRANT && IsWordAt("OPTION")) {
        GetSy();
        GetSy();
        TestAndGetSy(msFOR);
    }
    TGrantPrivilegeSet privs = 0;
    GrantPrivileges(nullptr, privs);
    std::string objName;
    if (Sy == msON) {
        GetSy();
        Obj_Ident(dboTable, true);
        objName = NameObject;
        if (Sy == syLParent) SkipParens(nullptr);
    }
    if (Sy == msFROM || Sy == msTO) GetSy();
    while (Sy == syIdent || Sy == msPUBLIC) {
        GetSy();
        if (Sy != syComma) break;
        GetSy();
    }
    if (Sy == msCASCADE) GetSy();
    SetRecord(stStatement, objName, dboGrant, odbDrop);
}

// ---------------------------------------------------------------- logins and secrets

void TMSSQLParser::StatementLogin(bool alter) {
    // Logins belong to the server and are not put into the model. The statement is read to check a
    // few options, to find the passwords and to record the name.
    GetSy();  // LOGIN
    const std::string name = Obj_IdentName();
    if (!alter && Sy != msWITH && Sy != msFROM) ErrMsg("Must be: WITH / FROM");
    while (Sy != syTerm && Sy != syEOF && Sy != sySemicolon) {
        if (IsWord("PASSWORD") || IsWord("OLD_PASSWORD")) {
            GetSy();
            if (Sy == syEqual) GetSy();
            // Called while the password is still the current symbol, hence before the GetSy that
            // leaves it.
            MarkSecret();
            GetSy();
            continue;
        }
        if (IsWord("CHECK_EXPIRATION") || IsWord("CHECK_POLICY")) {
            GetSy();
            if (Sy == syEqual) GetSy();
            if (Sy != msON && Sy != msOFF) ErrMsg("Must be: ON / OFF");
            GetSy();
            continue;
        }
        // Ends the statement where the script has no separator and the next one begins.
        if (Sy == msCREATE || Sy == msALTER || Sy == msGRANT || Sy == msEXECUTE) break;
        GetSy();
    }
    SetRecord(stStatement, name, dboRole, alter ? odbAlter : odbCreate);
}

// Checks statements on objects the model does not hold: users, message types, contracts, queues
// and certificates. Nothing is stored. Certificates and users have a fixed form and return early;
// the remaining kinds share the loop at the end, where known options are tested and everything
// else is read over.
void TMSSQLParser::StatementForm(const std::string& kind, bool alter, TDbObj* obj) {
    GetSy();  // the kind's word
    if (kind == "MESSAGE" && IsWord("TYPE")) GetSy();
    Obj_IdentName();
    // True as long as the statement has not ended; the loops need it because an option may be the
    // last thing in the script.
    auto next = [&] { return Sy != syTerm && Sy != syEOF && Sy != sySemicolon; };
    auto onOff = [&] {
        if (Sy == syEqual) GetSy();
        if (Sy != msON && Sy != msOFF) ErrMsg("Must be: ON / OFF");
        // Steps on only within the statement, so a missing value cannot lead past its end.
        if (next()) GetSy();
    };
    if (kind == "CERTIFICATE" && alter) {
        if (IsWord("REMOVE")) {
            ExpressionText(obj);
        } else if (Sy == msWITH) {
            GetSy();
            if (IsWord("ACTIVE")) {
                while (next() && Sy != syEqual) GetSy();
                // The words between ACTIVE and "=" have been read over, so "ACTIVE FOR
                // BEGIN_DIALOG = OFF" arrives here at the "=".
                onOff();
            } else if (IsWord("PRIVATE")) {
                ExpressionText(obj);
            } else {
                ErrMsg("Must be: ACTIVE / PRIVATE");
            }
        } else {
            ErrMsg("Unknown ALTER CERTIFICATE statement");
        }
        return;
    }
    if (kind == "USER") {
        if (Sy == msFOR || Sy == msFROM) {
            GetSy();
            if (IsWord("LOGIN") || IsWord("CERTIFICATE") || IsWord("ASYMMETRIC")) {
                // ASYMMETRIC KEY has two words where LOGIN and CERTIFICATE have one, hence the
                // additional step.
                if (IsWord("ASYMMETRIC")) GetSy();
                GetSy();
                Obj_IdentName();
            } else {
                ErrMsg("Must be: LOGIN / CERTIFICATE / ASYMMETRIC KEY");
            }
        } else if (IsWord("WITHOUT")) {
            GetSy();
            if (IsWord("LOGIN")) GetSy();
        }
        if (Sy == msWITH) ExpressionText(obj);
        return;
    }
    // the other forms: options checked where they stand, the rest read as it comes
    int depth = 0;
    while (next()) {
        // Without a separator the next statement would be read as part of this one. The test
        // counts only outside brackets, where a new statement can begin.
        if (depth == 0 && StartsStatementAt()) break;
        if (Sy == syLParent) ++depth;
        else if (Sy == syRParent) --depth;
        if (kind == "MESSAGE" && IsWord("VALIDATION")) {
            GetSy();
            if (Sy == syEqual) GetSy();
            if (IsWord("NONE") || IsWord("EMPTY") || IsWord("WELL_FORMED_XML") || IsWord("VALID_XML")) {
                GetSy();
            } else {
                ErrMsg("Unknown VALIDATION-option (CREATE MESSAGE TYPE)");
                // Steps over the unknown value, but not past the end of the statement.
                if (next()) GetSy();
            }
            continue;
        }
        if (kind == "CONTRACT" && IsWord("SENT")) {
            GetSy();
            if (Sy == msBY) GetSy();
            if (IsWord("INITIATOR") || IsWord("TARGET") || Sy == msANY) GetSy();
            else ErrMsg("Must be: INITIATOR / TARGET / ANY");
            continue;
        }
        if (kind == "QUEUE" && (IsWord("STATUS") || IsWord("RETENTION"))) {
            GetSy();
            onOff();
            continue;
        }
        GetSy();
    }
}

// Goes through the arguments of a system procedure and marks the passwords among them. The number
// is the position of the password, counted from 0: 1 for sp_addlogin, whose first argument is the
// login. For sp_password, 0 stands for both of its first two arguments, the old and the new
// password.
void TMSSQLParser::Exec_sp_secret(int passwordArg) {
    // arguments by position; @passwd/@new/@old by name
    int pos = 0;
    while (Sy != syTerm && Sy != syEOF && Sy != sySemicolon) {
        bool secret = pos == passwordArg || (passwordArg == 0 && pos <= 1);
        if (Sy == syIdent && !Ident.empty() && Ident[0] == '@') {
            const std::string n = UpperCase(Ident);
            GetSy();
            if (Sy != syEqual) break;
            GetSy();
            // For an argument given by name the name decides, and the position no longer counts.
            secret = n == "@PASSWD" || n == "@NEW" || n == "@OLD";
        }
        // Must come before the GetSy below, while the string is still the current symbol.
        if (Sy == syString && secret) MarkSecret();
        if (Sy == syString || Sy == syIdent || Sy == syInteger || Sy == msNULL || Sy == msDEFAULT) GetSy();
        else break;
        ++pos;
        if (Sy != syComma) break;
        GetSy();
    }
}

// Shared by CREATE ROLE and sp_addrole. The statement is recorded each time, but the model gets
// the role just once. Users and roles lie in the same container and are told apart by the prefix
// of the key, "Role: " or "User: ".
void TMSSQLParser::AddRole(const std::string& name) {
    SetRecord(stStatement, name, dboRole, odbCreate);
    TObjs* o = GetObjs();
    if (!o || o->Roles.Find("Role: " + name)) return;
    auto role = std::make_unique<TRolData>(Objs);
    role->SetObjName(name);
    AddObj(std::move(role));
}

// Adds or removes one membership, for ALTER ROLE and for sp_addrolemember. The member is looked
// for among the users first and then among the roles, since a role can be a member of another.
void TMSSQLParser::RoleMember(const std::string& role, const std::string& member, bool add) {
    TObjs* o = GetObjs();
    if (!o || role.empty() || member.empty()) return;
    SetRecord(stStatement, member, dboRole, odbAlter);
    auto* r = dynamic_cast<TRolData*>(o->Roles.Find("User: " + member));
    if (!r) r = dynamic_cast<TRolData*>(o->Roles.Find("Role: " + member));
    // Removing an unknown member needs no change, and no user is made for it.
    if (!r && !add) return;
    if (!r) {
        // a member the script does not create is kept as a user, with its membership
        auto u = std::make_unique<TRolData>(Objs);
        u->SetObjName(member);
        u->UserType = usrUsr;
        u->LoginName = member;
        r = static_cast<TRolData*>(AddObj(std::move(u)));
        // AddObj can decline the object; there is nothing to enter the membership in then.
        if (!r) return;
    }
    TStrings roles = r->MemberOf();
    const auto at = std::find(roles.begin(), roles.end(), role);
    // Nothing to do when a role to add is already there or a role to remove is not: both cases
    // make the two sides equal. Below this line, at points to an entry whenever add is false, so
    // the erase is valid.
    if (add == (at != roles.end())) return;
    if (add) roles.push_back(role);
    else roles.erase(at);
    // Memberships are kept as one text, so the whole list is written back: a member of "A" who
    // joins "B" ends with "A, B".
    r->RoleOwner = JoinLines(roles, ", ");
}

// Common to sp_addrolemember, sp_addrole, sp_adduser and sp_grantdbaccess, which all take up to
// three names. The arguments are collected first, and then the procedure's name decides what they
// mean.
void TMSSQLParser::Exec_sp_user(const std::string& proc) {
    // up to three names, by position or as @name = value
    std::vector<std::string> args;
    while (args.size() < 3 && Sy != syTerm && Sy != syEOF && Sy != sySemicolon) {
        if (Sy == syIdent && !Ident.empty() && Ident[0] == '@') {
            const std::string var = Ident;
            GetSy();
            if (Sy == syEqual) {
                GetSy();
            } else {  // a variable as the value: nothing to read from it
                // An empty entry holds the place, so the arguments after it keep their positions;
                // the checks below stop when the empty one is needed.
                args.push_back({});
                if (Sy != syComma) break;
                GetSy();
                continue;
            }
        }
        if (Sy == syString) args.push_back(ValueText);
        else if (Sy == syIdent) args.push_back(RawIdent());
        else break;
        GetSy();
        if (Sy != syComma) break;
        GetSy();
    }
    TObjs* o = GetObjs();
    if (args.empty() || !o || args[0].empty()) return;
    if (proc == "sp_addrolemember") {
        if (args.size() < 2) {
            ErrMsg("Missing member of role " + args[0]);
            return;
        }
        if (args[1].empty()) return;
        RoleMember(Up(args[0]), Up(args[1]), true);
        return;
    }
    if (proc == "sp_addrole") {
        AddRole(Up(args[0]));
        return;
    }
    const std::string login = Up(args[0]);
    // Without a second argument the user has the same name as the login.
    const std::string name = args.size() > 1 ? Up(args[1]) : login;
    SetRecord(stStatement, name, dboRole, odbCreate);
    // A user that is already in the model stays as it is, also when the login differs.
    if (o->Roles.Find("User: " + name)) return;
    auto u = std::make_unique<TRolData>(Objs);
    u->SetObjName(name);
    u->UserType = usrUsr;
    u->LoginName = login;
    // sp_adduser's third argument is the user's role
    if (proc == "sp_adduser" && args.size() > 2) u->RoleOwner = Up(args[2]);
    AddObj(std::move(u));
}

// ---------------------------------------------------------------- system procedures

void TMSSQLParser::ParseExec(TDbObj* obj, const std::string& procName) {
    // Sends the system procedures that matter to the model, or that carry passwords, to their own
    // readers; all other calls are read by ParseExecProc. The current symbol is the first one
    // after the procedure's name. The name is folded so that its case does not matter.
    const std::string p = Lower(procName);
    if (p == "sp_addtype") return Exec_sp_addtype();
    if (p == "sp_bindrule") return Exec_sp_bindrule(false);
    if (p == "sp_bindefault") return Exec_sp_bindrule(true);
    if (p == "sp_addextendedproperty") return Exec_sp_addextendedproperty();
    if (p == "sp_executesql") return Exec_sp_executesql(obj);
    if (p == "sp_grantdbaccess" || p == "sp_adduser" || p == "sp_addrolemember" || p == "sp_addrole")
        return Exec_sp_user(p);
    if (p == "sp_dboption") return Exec_sp_dboption();
    // Only a wrong first argument is caught here; a call that passes the test goes on to
    // ParseExecProc like any other.
    if (p == "sp_configure" && Sy != syString && Sy != syIdent && Sy != syTerm && Sy != syEOF) {
        ErrMsg("Must be: <Ident> / <StrVal>");
        return;
    }
    if (p == "sp_addlogin") return Exec_sp_secret(1);
    if (p == "sp_password") return Exec_sp_secret(0);
    if (p == "sp_addapprole" || p == "sp_setapprole" || p == "sp_approlepassword") return Exec_sp_secret(1);
    if (Sy == sySemicolon) {  // name;n: a numbered procedure; else the ";" ends the call
        GetSy();
        if (Sy != syInteger) return;
        GetSy();
    }
    ParseExecProc(obj);
}

// sp_dboption database, 'option' [, TRUE | FALSE | 'value']: checked, the model is not changed.
void TMSSQLParser::Exec_sp_dboption() {
    if (Sy != syIdent && Sy != syString) {
        ErrMsg("Must be: <Ident> / <StrVal>");
        return;
    }
    GetSy();
    if (!TestAndGetSy(syComma)) return;
    if (!TestAndGetSy(syString)) return;
    // The call may end after the option's name; it then just asks for the setting.
    if (Sy != syComma) return;
    GetSy();
    if (Sy == syString || IsWord("TRUE") || IsWord("FALSE")) GetSy();
    else ErrMsg("Must be: TRUE / FALSE / <StrVal>");
}

// The older way to make a user type. Unlike CREATE TYPE, it gets the type as a string, which is
// kept as text and not taken apart: length and precision are not entered in TypeField, only
// whether NULL is allowed. The schema is always dbo.
void TMSSQLParser::Exec_sp_addtype() {
    auto d = std::make_unique<TDmnData>(Objs);
    std::string name = Sy == syString ? ValueText : Ident;
    d->SetObjName(Up(name));
    d->SetSchema(Up("dbo"));
    GetSy();
    if (Sy == syComma) {
        GetSy();
        std::string t;
        // Upper case without blanks gives one form: "varchar ( 20 )" becomes "VARCHAR(20)".
        for (char c : UpperCase(ValueText))
            if (c != ' ') t += c;
        d->TypeText = t;
        GetSy();
        if (Sy == syComma) {
            GetSy();
            const std::string n = UpperCase(Trim(ValueText));
            // Any other text leaves the field's setting as it was.
            if (n == "NULL") d->TypeField->Nullable = true;
            else if (n == "NOT NULL" || n == "NONULL") d->TypeField->Nullable = false;
            GetSy();
            if (Sy == syComma) {
                // The fourth argument, the owner, is read and not used.
                GetSy();
                GetSy();
            }
        }
    }
    SetRecord(stStatement, d->GetObjName(), dboDomain, odbCreate);
    DoLogNextLine("sp_addtype: " + d->GetObjName());
    AddObj(std::move(d));
}

// Serves sp_bindrule and sp_bindefault, which differ in where the object is looked up and which
// field receives its name. The target is a column if it is written with a point, as in
// 'Orders.Price', and a user type otherwise.
void TMSSQLParser::Exec_sp_bindrule(bool isDefault) {
    std::string q, rule, target, tq;
    // Reads one argument and gives its text, with or without "@name =" in front. The arguments are
    // taken in the order written.
    auto arg = [&]() -> std::string {
        if (Sy == syIdent && !Ident.empty() && Ident[0] == '@') {
            GetSy();
            TestAndGetSy(syEqual);
        }
        std::string v = Sy == syString ? ValueText : Sy == syIdent ? Ident : std::string();
        GetSy();
        return v;
    };
    ExtractIdent(arg(), q, rule);
    if (Sy == syComma) {
        GetSy();
        ExtractIdent(arg(), tq, target);
    }
    if (Sy == syComma) {
        GetSy();
        // The third argument is read to finish the call; it does not change the binding.
        arg();
    }
    TObjs* o = GetObjs();
    if (!o) return;
    TDbObj* r = isDefault ? o->Defaults.Find(rule) : o->Rules.Find(rule);
    // Reported, yet the binding goes on with the name as written, so the column or type still
    // shows what the script asked for.
    if (!r) ErrMsg(std::string(isDefault ? "Default" : "Rule") + " not found: " + rule + ".");
    if (!tq.empty()) {
        TFldData* f = nullptr;
        for (const auto& e : o->Tables)
            if (SameText(e.obj->GetObjName(), tq)) f = FindField(static_cast<TTblData*>(e.obj.get())->Columns, Up(target));
        if (!f) {
            ErrMsg("Table field: " + tq + "." + target + " not found for " + (isDefault ? "default" : "rule") + ": " + rule + ".");
            return;
        }
        if (isDefault) f->DefaultValue = r ? r->GetObjName() : rule;
        else f->CheckExpr = r ? r->GetObjName() : rule;
    } else {
        // dbo is tried first, as sp_addtype puts its types there, and then the name as it stands.
        TDmnData* d = o->GetDomain("dbo." + target);
        if (!d) d = o->GetDomain(target);
        if (!d) {
            ErrMsg("User data type: " + target + " not found for " + (isDefault ? "default" : "rule") + ": " + rule + ".");
            return;
        }
        if (isDefault) d->TypeField->DefaultValue = r ? r->GetObjName() : rule;
        else d->TypeField->CheckExpr = r ? r->GetObjName() : rule;
    }
}

// Collects the arguments under their names and then sets the description of the object they point
// to. Only the property MS_Description is of interest; others are read and forgotten. Arguments
// may come by position, by name or mixed.
void TMSSQLParser::Exec_sp_addextendedproperty() {
    std::map<std::string, std::string> named;
    static const char* const kOrder[] = {"@name", "@value", "@level0type", "@level0name",
                                         "@level1type", "@level1name", "@level2type", "@level2name"};
    int pos = 0;
    while (Sy != syTerm && Sy != syEOF && Sy != sySemicolon) {
        // The position supplies the name unless "@name =" is written. Beyond the eighth argument
        // the key is empty and the value is dropped.
        std::string key = pos < 8 ? kOrder[pos] : "";
        if (Sy == syIdent && !Ident.empty() && Ident[0] == '@' ) {
            const std::string n = Lower(Ident);
            GetSy();
            if (Sy == syEqual) {
                GetSy();
                key = n;
            } else {
                // A variable without "=" is the value itself. Its content is not known here, so
                // its name in lower case is stored in its place.
                named[key] = n;
                ++pos;
                if (Sy != syComma) break;
                GetSy();
                continue;
            }
        }
        std::string v;
        if (Sy == syString || Sy == syInteger || Sy == syFloat) v = Sy == syString ? ValueText : ValueText;
        else if (Sy == syIdent) v = Ident;
        if (Sy == syLParent) SkipParens(nullptr);
        else if (Sy != syComma) GetSy();
        if (!key.empty()) named[key] = v;
        ++pos;
        if (Sy != syComma) break;
        GetSy();
    }
    // Asking the map for a name that was not given creates an empty entry, so missing levels
    // simply read as "" from here on.
    if (named["@name"] != "MS_Description") return;
    TObjs* o = GetObjs();
    if (!o) return;
    // A reference into the map is enough: inserting the other names below does not move existing
    // entries of a std::map.
    const std::string& desc = named["@value"];
    const std::string t0 = named["@level0type"], n0 = Up(named["@level0name"]), t1 = named["@level1type"],
                      n1 = Up(named["@level1name"]), t2 = named["@level2type"], n2 = Up(named["@level2name"]);
    // Schema and object together. Constraints and triggers are looked up as schema and own name
    // without the table, whereas an index needs all three parts.
    const std::string key = n0 + "." + n1;
    TDbObj* target = nullptr;
    // Without any level the property belongs to the database itself.
    if (t0.empty()) {
        o->DatabaseDescription = desc;
        return;
    }
    if (t0 == "SCHEMA" && t1.empty()) target = o->GetSchema(n0);
    else if (t0 == "SCHEMA" && (t1 == "XML SCHEMA COLLECTION" || t1 == "TYPE") && t2.empty()) target = o->GetDomain(key);
    else if (t0 == "SCHEMA" && (t1 == "PROCEDURE" || t1 == "FUNCTION") && t2.empty()) target = o->GetProcedure(key);
    else if (t0 == "SCHEMA" && (t1 == "PROCEDURE" || t1 == "FUNCTION") && t2 == "PARAMETER") target = o->GetProcParam(key, n2);
    else if (t0 == "SCHEMA" && t1 == "TABLE" && t2.empty()) target = o->GetTable(key);
    else if (t0 == "SCHEMA" && t1 == "VIEW" && t2.empty()) target = o->GetView(key);
    else if (t0 == "SCHEMA" && t1 == "TABLE" && t2 == "COLUMN") target = o->GetTableField(key, n2);
    else if (t0 == "SCHEMA" && t1 == "VIEW" && t2 == "COLUMN") target = o->GetViewField(key, n2);
    else if (t0 == "SCHEMA" && t1 == "TABLE" && t2 == "CONSTRAINT") target = o->GetConstraint(n0 + "." + n2);
    else if (t0 == "SCHEMA" && (t1 == "TABLE" || t1 == "VIEW") && t2 == "INDEX") target = o->GetIndex(key + "." + n2);
    else if (t0 == "SCHEMA" && t1 == "TABLE" && t2 == "TRIGGER") target = o->GetTrigger(n0 + "." + n2);
    else if (t0 == "TRIGGER") target = o->GetTrigger("dbo." + n0);
    else {
        DoDbgMsg("? Unknown MS_Description: [" + t0 + "] [" + t1 + "] [" + t2 + "]");
        return;
    }
    // An object that is not in the model is passed over without a message; only a combination of
    // levels not listed above is noted.
    if (target) target->SetDescription(desc);
}

// If the statement is given as a literal, its text is parsed by a second parser, so that objects
// created in dynamic SQL reach the model too. If it comes from a variable or an expression, the
// text is not known and the call is merely read.
void TMSSQLParser::Exec_sp_executesql(TDbObj* obj) {
    std::string text;
    if (Sy == syString) {
        text = ValueText;
        GetSy();
    } else if (Sy == syIdent && !Ident.empty() && Ident[0] == '@') {
        // Either the name in "@stmt = N'...'" or a variable that holds the statement; only after
        // "=" can a literal follow.
        GetSy();
        if (Sy == syEqual) {
            GetSy();
            if (Sy == syString) {
                text = ValueText;
                GetSy();
            } else {
                SimpleExpression(obj);
            }
        }
    } else {
        SimpleExpression(obj);
    }
    // The limit ends a chain of sp_executesql calls nested in each other's text; beyond it the
    // inner text is left unread.
    if (!text.empty() && NestedParser && Nesting < kMaxNesting) {
        TMSSQLParser& n = *NestedParser;
        // The inner parser reports through the same handlers, follows the same quoting rule and
        // fills the same model. Whatever it needs from this parser has to be copied here before
        // each run.
        n.OnErrorMessage = OnErrorMessage;
        n.OnLogNextLine = OnLogNextLine;
        n.OnDebugMessage = OnDebugMessage;
        n.ShowProgress = false;
        n.QuotedIdentifier = QuotedIdentifier;
        n.Objs = Objs;
        n.Nesting = Nesting + 1;
        n.Guarded([&] {
            // The order matters: the text must be in place before the first symbol is fetched, and
            // ParseStatement expects that symbol to be there.
            n.AssignTxt(text);
            n.GetSy();
            n.ResetRecord();
            n.ParseStatement(obj);
        });
        n.Text.clear();
    }
    if (Sy == syComma) {
        // The declaration of parameters and their values follow the statement and are read like
        // the arguments of any other call.
        GetSy();
        ParseExecProc(obj);
    }
}

}  // namespace qx::dbc
