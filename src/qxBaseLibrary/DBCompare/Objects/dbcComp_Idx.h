// Indexes and their steps. There is no ALTER of an index's columns: a changed
// index is dropped and created again; only the active flag is altered in place.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "dbcComp_Tbl.h"

namespace qx::dbc {

class TIdxData : public TDbObj {
public:
    explicit TIdxData(TCustomObjs* objs) : TDbObj(objs) { KindCode = kcIndex; }
    std::string ClassName() const override { return "TIdxData"; }
    // Where an index name belongs to its table (MySQL, SQL Server, ASE, ASA,
    // Access) the key is the table's key, "." and the name; elsewhere the
    // name, with its schema where indexes are schema objects.
    std::string ObjKeyDef() const override;
    std::string Def() const override;
    void DoBeforeDrop() override;
    std::string DropDef() const override;

    // Frees the column objects and empties both column lists.
    void ClearFlds();
    // The quoted columns joined by ", " with their sort and prefix marks.
    std::string GetFlds() const;
    std::string GetIncludeCols() const;
    // The column object of column i: its SortOrder 2 marks a descending column,
    // its CharLength a MySQL prefix length. nullptr when there is none.
    TFldData* FieldObj(size_t i) const { return i < FieldObjs.size() ? FieldObjs[i].get() : nullptr; }

    std::string TableName;
    TStrings Fields;      // indexed columns in key order; empty for an expression index
    TFieldList FieldObjs; // optional, parallel to Fields
    TStrings IncludeCols;
    bool Unique = false, Descending = false, Active = true;
    bool Clustered = false, PrimaryXml = false, Xml = false;
    bool FullText = false, Spatial = false;
    std::string WithClause, FileGroup;
    std::string Condition;  // WHERE of a filtered index (SQL Server), as written
    std::string IndexType, Parameters, TableSpaceName;
    bool Compress = false, NoCompress = false, NoLogging = false;
    bool AllowReverseScans = false;
    TTableSpace TableSpace;
    TIndexOptions IndexOptions, IndexOptions2;
};

void GenScriptIdxCreate(TCustomDBComparer& cmp);
void GenScriptIdxAlter(TCustomDBComparer& cmp);
void GenScriptIdxDrop(TCustomDBComparer& cmp);
// The target's indexes the master lacks that wait for the master's keys and indexes
// (TScriptWriter::IndexDroppedLast): dropped once those are made.
void GenScriptIdxDropLast(TCustomDBComparer& cmp);

}  // namespace qx::dbc
