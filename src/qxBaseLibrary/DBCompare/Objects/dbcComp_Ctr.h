// Constraints (primary key, unique, foreign key, check, and the NOT NULL,
// default and column-reference forms of other engines) and their steps. A
// changed constraint is dropped and created again.
#pragma once
#include <string>

#include "dbcComp_Tbl.h"

namespace qx::dbc {

enum TConstraintType : uint8_t { ctPKey, ctUnique, ctFKey, ctCheck, ctKey, ctDefault, ctNotNull, ctReferences };
using TConstraintTypeSet = uint8_t;  // bit n: the type of ordinal n
constexpr TConstraintTypeSet CtBit(TConstraintType t) { return TConstraintTypeSet(1u << t); }
enum TUDAction : uint8_t { udaNoAction, udaRestrict, udaCascade, udaDefault, udaNull };
enum TMatchAction : uint8_t { maSimple, maFull, maPartial };

class TCtrData : public TDbObj {
public:
    explicit TCtrData(TCustomObjs* objs) : TDbObj(objs) { KindCode = 121; }
    std::string ClassName() const override { return "TCtrData"; }

    std::string GetCaption() const override;
    std::string Def() const override;
    void DoBeforeDrop() override;
    void DoBeforeCreate() override;
    std::string DropDef() const override;
    TStatType DropStatType() const override;
    // Key in the model: the name, or the definition of an unnamed constraint.
    std::string ObjKeyDef() const override;

    void SetTblName(const std::string& value);
    void SetRefTblName(const std::string& value);
    void SetRefSchema(const std::string& value);
    // Sets the type and the kind code that goes with it.
    void SetCtType(TConstraintType type);
    std::string GetFields() const;
    std::string GetRefFlds() const;
    // The constraint clause; inline: as part of a column definition.
    std::string ConstraintDef(bool inlineForm) const;
    std::string UsingIndexDef() const;
    // " INCLUDE (columns)" of a key; empty for none.
    std::string IncludeDef() const;
    // Engine-generated names move to SysName; true when the name was one.
    bool CheckSysName();

    TConstraintType CtType = ctFKey;
    std::string TblName;
    TStrings Fields;      // constrained columns
    std::string RefTblName, RefSchema;
    TStrings RefFields;   // referenced columns
    std::string RefOwner, FKeyRole;
    TUDAction UpdateRule = udaNoAction, DeleteRule = udaNoAction;
    // the columns ON DELETE SET NULL / SET DEFAULT sets; empty: every referencing column
    TStrings DeleteRuleColumns;
    TMatchAction Match = maSimple;
    std::string UsingIndex;  // USING [DESC] INDEX name
    bool UsingDescending = false;
    bool CheckOnCommit = false, Clustered = false, NotForReplication = false;
    // DEFERRABLE, and INITIALLY DEFERRED (which is deferrable too)
    bool Deferrable = false, Deferred = false;
    // a check the children of an inheritance do not take; a unique key whose NULLs
    // are equal; a constraint the rows there were not tested against
    bool NoInherit = false, NullsNotDistinct = false, NotValid = false;
    TStrings IncludeFields;  // a key's INCLUDE columns
    // ALTER TABLE ... WITH CHECK | WITH NOCHECK ADD (SQL Server, ASE): whether the rows there are tested
    bool WithCheck = false, WithNoCheck = false;
    TTableSpace TableSpace;
    TIndexOptions IndexOptions;
};

void GenScriptCtrCreate(TCustomDBComparer& cmp, TConstraintTypeSet kinds);
void GenScriptCtrDrop(TCustomDBComparer& cmp);
// Every constraint type but ctDefault.
constexpr TConstraintTypeSet kCtrAllButDefault = 0xFF & ~CtBit(ctDefault);

}  // namespace qx::dbc
