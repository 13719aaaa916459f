// Reads a Sybase ASE database's structure from its system tables into the
// comparer's model through a comparer connection, then lets the ASE parser
// read the stored source texts and link dependencies. Names reach the server
// only as bound parameters or quoted literals.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dbcASEParser.h"
#include "dbcCatalogExtract.h"

namespace qx::dbc {

class TASEDBExtract : public TCatalogExtract {
public:
    TASEDBExtract();
    std::string ClassName() const override { return "TASEDBExtract"; }

    TObjs* GetObjs() const;
    void AddToLog(const std::string& text);
    void ColumnType(TFldData* field, const std::string& typeName, int length, int precision, int scale,
                    bool nullable);
    TDbObj* ObjByID(int id) const;
    // The source text of a catalogue object: its syscomments rows joined in colid order.
    std::string ObjHelpText(int id);

    static constexpr int kProgressMax = 16;
    // ASE keeps up to 31 key columns in an index.
    static constexpr int kMaxIndexKeys = 31;

protected:
    bool ExtractDB() override;
    bool StartExtract() override;
    void PrepareModel(TCustomObjs* objs) override;
    void Connect() override;

private:
    void Run(const std::string& sql, const std::vector<std::pair<std::string, Variant>>& params,
             const std::function<void(TDBCQuery&)>& row);
    static std::string Str(TDBCQuery& q, const char* name);
    static int64_t Int(TDBCQuery& q, const char* name);
    std::string UpperCaseIf(const std::string& s) const;
    void File(std::unique_ptr<TDbObj> obj, bool byDef = false);

    void ExtractHeader();
    void ExtractRul();
    void ExtractDef();
    void ExtractTyp();
    void ExtractTbl();
    void ExtractViw();
    void ExtractPrc();
    void ExtractTrg();
    void ExtractKeys(int kind);  // 0 index, 1 primary key, 2 unique
    void Extract_FK();
    void ExtractChk();
    void ExtractRolUsr();
    void ExtractGnt();
    void ExtractDependencies();
    void ParseBodies();

    bool StopSeen = false;
    bool caseSensitive_ = false;  // the model's setting from before it was cleared
};

}  // namespace qx::dbc
