// The client's record mirrors, generated from the contract's type table, against
// the contract's own record classes: the same fields (letter case ignored) in
// kinds the client reads without loss, and values that cross both ways.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

#include "qxContractTypes.h"
#include "qxROMapping.h"
#include "qxText.h"

using namespace qx;

namespace {

// Published properties by lower-case name (a field an ancestor repeats counts once).
std::map<std::string, const PropInfo*> Fields(const TObject& o) {
    std::map<std::string, const PropInfo*> r;
    for (const PropInfo* p : o.Properties().All()) r.emplace(text::LowerAscii(p->name), p);
    return r;
}

// A value of the kind that differs from a default one.
Variant Sample(PropKind kind, int n) {
    switch (kind) {
        case PropKind::Integer: return Variant(int32_t(100 + n));
        case PropKind::Int64: return Variant(int64_t(5000000000LL + n));
        case PropKind::Double: return Variant(n + 0.25);
        case PropKind::Currency: return Variant(Currency::FromRaw(12345 + n));
        case PropKind::DateTime: return Variant(TDateTime(46000.5 + n));
        case PropKind::Boolean: return Variant(true);
        case PropKind::Bytes: return Variant(Bytes{1, 2, static_cast<uint8_t>(n)});
        default: return Variant("值" + std::to_string(n));
    }
}

template <class Mirror, class Record>
void Check() {
    Mirror mirror;
    Record record;
    SCOPED_TRACE(mirror.ClassName());
    EXPECT_EQ(record.ClassName(), Mirror::ContractRecord);
    const auto mine = Fields(mirror), theirs = Fields(record);
    std::set<std::string> a, b;
    for (auto& [name, p] : mine) a.insert(name);
    for (auto& [name, p] : theirs) b.insert(name);
    EXPECT_EQ(a, b);
    // Same kinds, a wider integer on the client, a stream as bytes.
    for (auto& [name, p] : mine) {
        auto it = theirs.find(name);
        if (it == theirs.end()) continue;
        const PropKind k = it->second->kind;
        const bool fits = p->kind == k || (p->kind == PropKind::Int64 && k == PropKind::Integer) ||
                          (p->kind == PropKind::Bytes && k == PropKind::Object);
        EXPECT_TRUE(fits) << name;
    }
    // Mirror → record → a fresh mirror: every scalar field arrives.
    int n = 0;
    for (auto& [name, p] : mine) {
        // A wider integer carries what the record's field holds.
        const bool narrowed = p->kind == PropKind::Int64 && theirs.count(name) && theirs.at(name)->kind == PropKind::Integer;
        const Variant v = narrowed ? Variant(int64_t(100 + ++n)) : Sample(p->kind, ++n);
        ASSERT_TRUE(SetProp(mirror, p->name, v)) << name;
    }
    mirror.ToROTypes(record);
    Mirror back;
    back.FromROTypes(record);
    for (auto& [name, p] : mine) {
        if (theirs.count(name) && theirs.at(name)->kind == PropKind::Object) continue;
        EXPECT_EQ(GetProp(back, p->name), GetProp(mirror, p->name)) << name;
    }
}

}  // namespace

TEST(RecordMirrors, EachMirrorCarriesTheFieldsOfItsContractRecord) {
    namespace s = qx::services;
    Check<TqxEntity, s::Entity>();
    Check<TqxSysUser, s::SysUser>();
    Check<TqxLoginResult, s::LoginResult>();
    Check<TqxGoodsBaseInfo, s::GoodsBaseInfo>();
    Check<TqxGoodsInfo, s::GoodsInfo>();
    Check<TqxBillPostInfo, s::BillPostInfo>();
    Check<TqxAuditedError, s::AuditedError>();
    Check<TqxBillInfo, s::BillInfo>();
    Check<TqxGoodsStockInfo, s::goodsStockInfo>();
    Check<TqxMultiUnitInfo, s::MultiUnitInfo>();
    Check<TqxServerVersionInfo, s::ServerVersionInfo>();
    Check<TqxBillPrintedInfo, s::BILLPRINTEDINFO>();
    // A mirror keeps its own published order where it differs from the record's.
    std::vector<std::string> order;
    for (const PropInfo* p : TqxBillPrintedInfo().Properties().All()) order.push_back(p->name);
    EXPECT_EQ(order, (std::vector<std::string>{"LastPrintDate", "LastOperatorName", "PrintCount"}));
    // The goods array holds goods mirrors.
    TqxGoodsArray goods;
    goods.Add();
    EXPECT_EQ(goods.GetItem(0).ClassName(), "TqxGoodsInfo");
}
