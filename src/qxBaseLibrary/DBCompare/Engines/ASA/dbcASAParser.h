// Words, identifier quoting and owner-qualified names of Sybase SQL Anywhere,
// as the comparer writes ASA scripts and looks ASA objects up.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "dbcComp_Ctr.h"
#include "dbcComp_Exc.h"
#include "dbcComp_Prc.h"
#include "dbcComp_Trg.h"
#include "dbcComp_Viw.h"
#include "dbcASAOptions.h"
#include "dbcParser.h"

namespace qx::dbc {

// Code of an ASA keyword (its row in the word table); 1 (identifier) for any other word.
uint8_t ASASymbolByResWord(const std::string& word, TASAServerVersionType serverVersion);
// A reserved word upper-cased in double quotes; a name of other characters in
// double quotes with an inner quote doubled; else the name unchanged.
std::string ASAQuoteIdent(const std::string& name, TASAServerVersionType serverVersion);
// "owner.name", DBA for no owner; nothing quoted. The key of ASA tables, views,
// procedures and triggers.
std::string ASAObjFullName(const std::string& owner, const std::string& name);

// SQL Anywhere dialect of the comparer's parser: reload and change scripts cut
// at GO lines (";" optional), and the catalogue texts of procedures, triggers
// and views. Names keep their case; tables, views, procedures and triggers are
// filed and looked up under ASAObjFullName. Passwords of CONNECT and GRANT
// CONNECT reach the statement text masked.
class TASAParser : public TCustomSQLParser {
public:
    explicit TASAParser(TCustomObjs* objs);
    std::string ClassName() const override { return "TASAParser"; }

    void DoGetSy() override;
    void DoAfterGetSy() override;
    bool SkipComment() override;
    void BuildResWords() override;
    void ParseText() override;
    void ErrMsg(const std::string& text) override;
    void Link_Depend() override;
    // Completes a procedure, function, trigger or view from its Source.
    void ParseObjText(TDbObj* obj);
    std::string GenTerm() const { return "\r\ngo"; }
    std::string GenComment(const std::string& text) const { return "% " + text; }

    // The parts of the last name read.
    std::string OwnerPart, NamePart, ThirdPart;

private:
    void EndStatement();
    void ParseCreate();
    void ParseAlter();
    void ParseDrop();
    void ParseGrant();
    void ParseComment();
    void ParseSet();
    void ParseConnect();
    void ParseTable(bool temporary);
    std::unique_ptr<TFldData> ParseField(TDbObj* owner);
    void ParseDataType(TFldData* f);
    void ParseFieldDesc(TFldData* f);
    std::string GetDefaultValue();
    void ParsePKey(TTblData* table, TFldData* field, const std::string& owner, const std::string& tblName,
                   const std::string& name);
    void ParseUnique(TTblData* table, TFldData* field, const std::string& owner, const std::string& tblName,
                     const std::string& name);
    void ParseFKey(TTblData* table, const std::string& owner, const std::string& tblName, const std::string& name);
    void ParseCheck(TTblData* table, const std::string& owner, const std::string& tblName, const std::string& name);
    // A table element or ALTER TABLE ADD clause: [CONSTRAINT name] PRIMARY/FOREIGN/UNIQUE/CHECK.
    bool ParseTableConstraint(TTblData* table, const std::string& owner, const std::string& tblName);
    void IdxFieldsList(TStrings* names, TFieldList* objs);
    void ParseIndex(bool unique, bool clustered);
    void ParseProc(TPrcData* given, bool isProc, bool isAlter);
    void ParseParams(TPrcData* p);
    // The text from `start` to the next GO line (or the end); reading stops before that line.
    std::string ExtractToTerm(int start);
    void ParseTrigger(TTrgData* given);
    void ParseView(TViwData* given);
    void StatementCreateDomain();
    void StatementCreateEvent();
    void StatementAlterEvent();
    void EventScheduleSpec(TEvtData* e);
    void ParsePublication();
    std::string ReadPart();
    void Obj_Ident(TDbObject kind, TDbObj* obj = nullptr);
    bool GetObjName(bool defaultOwner, std::string& owner, std::string& name);
    bool NextCharIs(char c) const;
    void SkipToEnd(bool semicolonStops);
    void MarkSecret();

    TDbObj* curObj_ = nullptr;
    int tokEnd_ = 1, prevTokEnd_ = 1;
    std::vector<std::pair<int, int>> secrets_;  // start and length in the text
    TStatType aTyp = stStatement;
    std::string aObjName;
    TDbObject aObjType = dboUnknown;
    TDbOperation aOperation = odbUnknown;
};

}  // namespace qx::dbc
