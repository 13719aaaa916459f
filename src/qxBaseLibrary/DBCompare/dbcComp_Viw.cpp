/*
 * Adds columns that a view owns and copies its re-creation mark to the paired view.
 */
#include "dbcComp_Viw.h"

namespace qx::dbc {

TFldData* TViwData::AddField(const std::string& name) {
    auto f = std::make_unique<TFldData>(Objs);
    f->SetObjName(name);
    f->TableName = GetObjName();
    f->OwnerObj = this;
    Columns.push_back(std::move(f));
    // The view keeps ownership; the caller gets a plain pointer.
    return Columns.back().get();
}

void TViwData::SetReCreate(bool value) {
    ReCreate = value;
    if (auto* twin = dynamic_cast<TViwData*>(RefObj); twin && twin->ReCreate != value) twin->ReCreate = value;
}

}  // namespace qx::dbc
