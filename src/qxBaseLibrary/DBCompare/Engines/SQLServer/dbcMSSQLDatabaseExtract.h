// Reads an SQL Server database's structure from its catalogue views into the
// comparer's model through a comparer connection, then lets the Transact-SQL
// parser read the stored source texts and link dependencies. Names reach the
// server only as bound parameters.
#pragma once
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>

#include "dbcCatalogExtract.h"
#include "dbcMSSQLParser.h"
#include "dbcMSSQLWriter.h"

namespace qx::dbc {

class TMSSQLDBExtract : public TCatalogExtract {
public:
    TMSSQLDBExtract();
    std::string ClassName() const override { return "TMSSQLDBExtract"; }

    TObjs* GetObjs() const;
    TMSSQLServerVersionType GetSQLServerVersion() const;
    int GetCmptLevel() const;
    void AddToLog(const std::string& text);
    void ColumnType(TFldData* field, const std::string& typeName, int length, int precision, int scale, bool nullable);
    TDbObj* ObjByID(int id) const;
    // The name upper-cased unless the model keeps the case of names.
    std::string UpperCaseIf(const std::string& s) const;
    // Source text of an object (or computed column) of the SQL Server 2000 catalogue, from syscomments.
    std::string ObjHelpText(int id, int column = 0);
    // Extended property of the object the level types and names reach (pairs; missing ones are null).
    std::string ExtractDescription(const std::vector<std::string>& path);
    bool HasMsTools(const std::vector<std::string>& path);

    static constexpr int kProgressMax = 16;

protected:
    bool ExtractDB() override;
    bool StartExtract() override;
    void PrepareModel(TCustomObjs* objs) override;
    void Connect() override;

private:
    // A catalogue query's lines joined, empty ones left out.
    static std::string Sql(std::initializer_list<const char*> lines);
    // One catalogue query: lines joined, named parameters bound, every row handed over.
    void Run(const std::string& sql, const std::vector<std::pair<std::string, Variant>>& params,
             const std::function<void(TDBCQuery&)>& row);
    static std::string Str(TDBCQuery& q, const char* name);
    static int64_t Int(TDBCQuery& q, const char* name);
    void Flags(TDbObj* obj, TDBCQuery& q);
    void Added(TDbObj* obj, bool byDef = false);
    // Hands an object to the model (logged by its name, or by its definition).
    void File(std::unique_ptr<TDbObj> obj, bool byDef = false);
    bool Stopped() const;
    bool V2000() const { return GetSQLServerVersion() == st_MSSQL2000; }
    // Descriptions come inside the main queries (2005 catalogue, level 90 and later).
    bool InlineDescr() const { return !V2000() && GetCmptLevel() >= 90; }
    const char* D(const char* line) const { return InlineDescr() ? line : ""; }
    // The row's description, or the object's read on its own below level 90; none from 2000.
    std::string Descr(TDBCQuery& q, const std::vector<std::string>& path);
    std::string Property(const char* name, const std::vector<std::string>& path);
    // Row mappers of both catalogue families.
    // A rule's or stand-alone default's row up to its text: id, name, flags.
    std::unique_ptr<TDbObj> RuleRow(TDBCQuery& q, bool defaults);
    // A table's row of either catalogue, read before its columns.
    struct TTableHead {
        int id;
        std::string name, schema;
        bool qi, an;
    };
    std::unique_ptr<TTblData> TableRow(const TTableHead& r);
    // A column's row up to its catalogue's own parts: name, id, type or alias type, collation other than the
    // database's, bound rule, position; seed and increment when identity is set.
    TFldData* ColumnRow(TTblData* t, TDBCQuery& q, bool identity);
    // A view's row up to its text: id, name, schema, flags.
    std::unique_ptr<TViwData> ViewRow(TDBCQuery& q);
    // A trigger's row up to its owner: id, name, flags, schema ("dbo" without one).
    std::unique_ptr<TTrgData> TriggerRow(TDBCQuery& q);
    // A procedure's or function's row up to its text: id, name, schema, kind (type the row's trimmed "type").
    std::unique_ptr<TPrcData> ProcedureRow(TDBCQuery& q, const std::string& type);
    // An index's row up to its engine's options: id, names, clustered, fill factor, padding, uniqueness.
    std::unique_ptr<TIdxData> IndexRow(TDBCQuery& q);
    // A primary or unique key's row with its columns from the rows of keyColumns (see KeyColumns).
    std::unique_ptr<TCtrData> KeyRow(TDBCQuery& q, bool primary, const std::string& keyColumns);
    // A check's or default constraint's row up to its text: id, names, flags; a check's not-for-replication, a
    // default's column.
    std::unique_ptr<TCtrData> CheckRow(TDBCQuery& q, bool defaults);
    // A check's body from its text: in one pair of parentheses.
    static std::string CheckBody(const std::string& text);
    // A foreign key's row up to its rules: names, flags, not-for-replication, schemas.
    std::unique_ptr<TCtrData> ForeignKeyRow(TDBCQuery& q);
    // The column pairs of a foreign key from the rows of sql (its id bound as ID).
    void ForeignKeyColumns(TCtrData* c, const std::string& sql);
    // Hands a constraint to the model under its checked system name.
    void FileConstraint(std::unique_ptr<TCtrData> c);
    // A grant's row up to its object: grantee, privilege, grant option; none after reporting a deny or a
    // privilege the model does not keep (what names the row in the message).
    std::unique_ptr<TGntData> GrantRow(TDBCQuery& q, const std::string& what, bool deny,
                                       const TGrantPrivilege* privilege, bool grantOption);
    void FileGrant(std::unique_ptr<TGntData> g);
    // "[schema].[name]" as an SQL Server name argument.
    static std::string QualifiedName(const std::string& schema, const std::string& name);

    // the SQL Server 2000 catalogue family (dbcMSSQLDatabaseExtract2000.cpp)
    void ExtractRul2000(bool defaults);
    void ExtractTyp2000();
    void ExtractTbl2000();
    void ExtractViw2000();
    void ExtractPrc2000();
    void ExtractTrg2000();
    void ExtractIdx2000();
    void ExtractKeys2000(bool primary);
    void Extract_FK2000();
    void ExtractChk2000(bool defaults);
    void ExtractGnt2000();
    void ExtractDependencies2000();

    void ExtractHeader();
    void ExtractSch();
    void ExtractRul(bool defaults);
    void ExtractTyp();
    void ExtractTbl();
    void ExtractViw();
    void ExtractPrc();
    void ExtractTrg();
    void ExtractIdx();
    void ExtractKeys(bool primary);
    void Extract_FK();
    void ExtractChk();
    void ExtractCdf();
    void ExtractRol();
    void ExtractGnt();
    void ExtractDependencies();
    void ParsingBodies();
    // Key columns from the rows of sql (object and index ids bound as OID and IID) by their order, included
    // columns after them; order gets a sort mark per key column when one is descending.
    void KeyColumns(const std::string& sql, int objectId, int indexId, TStrings& keys, TStrings* included,
                    TFieldList* order = nullptr);
    // A key column's sort mark; a descending one sets anyDescending.
    void AddKeyMark(TFieldList& marks, const std::string& column, bool isDescending, bool& anyDescending);

    int Progress = 0;
    int DatabaseVersion = 0;
    TMSSQLServerVersionType version_ = st_MSSQL2000;  // the model's setting from before it was cleared  // the database's internal version: 655 and later are SQL Server 2008 and later
};

}  // namespace qx::dbc
