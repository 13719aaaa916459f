// The master model rewritten into the target's engine before it is linked:
// the types of later server versions made plain, then the target engine's
// converter (names, data types and defaults; the kinds that cannot be carried
// over are taken out of the compared objects), then every renamed object filed
// again under its key.
#include "dbcConvert.h"
#include "dbcEngine.h"

namespace qx::dbc {

namespace convert {

std::string LowerCase(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

std::string CutName(const std::string& s, size_t n) {
    size_t chars = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) continue;
        if (chars++ == n) return s.substr(0, i);
    }
    return s;
}

std::string StripParens(std::string s) {
    while (s.size() >= 2 && s.front() == '(' && s.back() == ')') s = s.substr(1, s.size() - 2);
    return s;
}

bool IsInteger(const std::string& s) {
    int v = 0;
    return TryStrToInt(Trim(s), v);
}

bool IsNowDefault(const std::string& d) {
    const std::string u = UpperCase(Trim(d));
    return u == "CURRENT_TIMESTAMP" || u == "'NOW'";
}

TTblData* FindTable(TCustomObjs& m, const std::string& name) {
    for (TTblData* t : ObjectsOf<TTblData>(m.Tables))
        if (t->GetObjName() == name) return t;
    for (TTblData* t : ObjectsOf<TTblData>(m.Tables))
        if (SameText(t->GetObjName(), name)) return t;
    return nullptr;
}

bool IsNumericType(TDBFieldType t) { return t == iftNumeric || t == iftDecimal; }

void ReduceFkRules(TCtrData& c) {
    if (c.DeleteRule == udaNull || c.DeleteRule == udaCascade) c.DeleteRule = udaNoAction;
    if (c.UpdateRule == udaCascade) c.UpdateRule = udaNoAction;
}

std::string DomainTypeText(const TFldData& f) {
    std::string t = f.FieldType == iftInteger ? std::string("INT") : FieldTypeName(f.FieldType);
    if (f.FieldType == iftVarchar || f.FieldType == iftChar) t += "(" + std::to_string(f.CharLength) + ")";
    return t;
}

}  // namespace convert

namespace {

// The types of later SQL Server, ASE and Oracle versions as the nearest type every
// converter knows, so that no engine gets a type name it does not have.
void PlainLateType(TFldData& f) {
    switch (f.FieldType) {
        case iftDateTime2: case iftBigDateTime: f.FieldType = iftTimeStamp; f.Precision = 0; break;
        case iftBigTime: f.FieldType = iftTime; f.Precision = 0; break;
        case iftUniChar: f.FieldType = iftNChar; break;
        case iftUniVarChar: f.FieldType = iftNVarChar; break;
        case iftUniText: f.FieldType = iftNText; break;
        case iftBinaryFloat: f.FieldType = iftReal; break;
        case iftBinaryDouble: f.FieldType = iftDoublePrecision; break;
        default: break;
    }
}

}  // namespace

void TDBComparer::ConvertDatabases() {
    TCustomObjs* m = GetMObjs();
    TCustomObjs* t = GetTObjs();
    if (!m || !t || m->GetDatabaseType() == t->GetDatabaseType()) return;
    for (TDmnData* d : ObjectsOf<TDmnData>(m->Domains))
        if (d->TypeField) PlainLateType(*d->TypeField);
    for (TTblData* tb : ObjectsOf<TTblData>(m->Tables))
        for (auto& c : tb->Columns) PlainLateType(*c);
    const auto convertInto = EngineDescriptor(t->GetDatabaseType()).ConvertInto;
    if (!convertInto) return;
    convertInto(*this);
    // Every renamed object is filed under its new key; two under one key
    // would hide one of them from the comparison.
    for (TObjList TCustomObjs::*list : {&TCustomObjs::Domains, &TCustomObjs::Tables, &TCustomObjs::Views,
                                        &TCustomObjs::Indices, &TCustomObjs::Constraints}) {
        TObjList& l = m->*list;
        l.Rekey([](const TDbObj& o) { return o.ObjKeyDef(); });
        for (int i = 1; i < l.Count(); ++i) {
            const bool same = l.CaseSensitive() ? l.Key(i) == l.Key(i - 1) : SameText(l.Key(i), l.Key(i - 1));
            if (same && !l.Key(i).empty())
                MsgManager.AddMsg("Converted names collide: " + l[i - 1]->GetCaption() + " and " +
                                      l[i]->GetCaption() + " are both " + l.Key(i) + ".",
                                  mt_Err);
        }
    }
}

void TDBComparer::NarrowCompareObjects(TCmpObjSetType removed) {
    SetCompareObjects(GetCompareObjects() & ~removed);
    for (TCustomObjs* o : {GetMObjs(), GetTObjs()})
        if (o) o->CompareObjects &= ~removed;
}

}  // namespace qx::dbc
