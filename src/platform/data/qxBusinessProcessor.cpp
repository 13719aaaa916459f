/*
 * Turns a list of record changes into parameterised SQL in three stages: a hook may edit the
 * delta, the delta is checked, and then statements run under one savepoint. The checks settle two
 * index lists, the columns to write and the key columns, which the statement building and the
 * error handling share. When the engine refuses a text as too long, helpers here read the limit
 * from its message and count characters to find the column. The caller owns the transaction, so a
 * successful delta still waits for the caller's commit.
 */
#include "qxBusinessProcessor.h"

#include <map>
#include <memory>

#include "qxFbError.h"
#include "qxFbStatement.h"
#include "qxText.h"

namespace qx::data {

// IndexOf answers a negative number for a column the delta does not carry, and that stamp is then
// skipped. Values are written by field index, so newValues must already hold one entry per delta
// field. CoerceToField fits the time to each column's own definition.
void StampChangeTimes(Delta& delta, TDateTime now) {
    int md = delta.IndexOf("MD_"), cd = delta.IndexOf("CD_");
    for (auto& c : delta.changes) {
        if (c.kind == ChangeKind::Delete) continue;
        if (md >= 0) c.newValues[static_cast<size_t>(md)] = CoerceToField(delta.fields[static_cast<size_t>(md)], now);
        if (cd >= 0 && c.kind == ChangeKind::Insert)
            c.newValues[static_cast<size_t>(cd)] = CoerceToField(delta.fields[static_cast<size_t>(cd)], now);
    }
}

// Counts the bytes that start a character: UTF-8 continuation bytes have the form 10xxxxxx, so
// masking with 0xC0 gives 0x80 for them. "备注一" is nine bytes, six of them continuations, and
// counts 3.
size_t CharCount(std::string_view utf8) {
    size_t n = 0;
    for (unsigned char c : utf8)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

std::string UnstorableCharsMessage(std::string_view value) {
    const std::string outside = text::CharsOutsideGb2312(value);
    if (outside.empty()) return {};
    // Long texts are shown by their start.
    return "“" + text::Excerpt(value, 30) + "”中有账套字符集不能保存的字符：" + outside;
}

// The limit is stated in characters, so callers compare it with CharCount and not with the byte
// length.
std::string TooLongMessage(std::string_view what, int max) {
    return "“" + std::string(what) + "”最多" + std::to_string(max) + "个字符";
}

namespace {

// The number after `key` in an engine's text, or -1.
int NumberAfter(std::string_view engineText, std::string_view key) {
    const size_t at = engineText.find(key);
    if (at == std::string_view::npos) return -1;
    // "any" tells a real 0 from a key with no digit after it, which answers -1.
    int n = 0;
    bool any = false;
    for (size_t i = at + key.size(); i < engineText.size() && engineText[i] >= '0' && engineText[i] <= '9'; ++i) {
        n = n * 10 + (engineText[i] - '0');
        any = true;
        // Keeps n inside an int. Another digit is taken only while n is at most 100000000, so the
        // largest result is 1000000009; digits after that are ignored.
        if (n > 100000000) break;
    }
    return any ? n : -1;
}

}  // namespace

// The trailing blank in the key matters, because the digits must follow it directly: "expected
// length 7, actual 8" gives 7 here and 8 from ActualLengthIn.
int ExpectedLengthIn(std::string_view engineText) { return NumberAfter(engineText, "expected length "); }

int ActualLengthIn(std::string_view engineText) { return NumberAfter(engineText, ", actual "); }

namespace {

// Names the record in the messages for a row that was not found, as "A=1, B=2". Callers pass the
// old values, because those are what the WHERE clause searched for.
std::string keyText(const Delta& d, const std::vector<int>& key, const std::vector<Variant>& v) {
    std::string s;
    for (int k : key) {
        if (!s.empty()) s += ", ";
        s += d.fields[static_cast<size_t>(k)].name + "=" + v[static_cast<size_t>(k)].AsStringDef("NULL");
    }
    return s;
}

}  // namespace

void BusinessProcessor::ProcessDelta(fb::Transaction& tr, Delta& delta) {
    if (!ref_) throw EDataError("业务处理器没有指定数据集！");
    const DatasetDef& ds = *ref_;
    if (ds.targetTable.empty()) throw EDataError("数据集“" + ds.name + "”没有目标表，不能保存！");
    CheckIdentifier(ds.targetTable);
    // The hook runs before the checks below, so whatever it adds or alters is checked like the
    // rest, and it may empty the delta.
    if (BeforeProcessDelta) BeforeProcessDelta(*this, delta);
    if (delta.changes.empty()) return;

    // Delta fields written to the target: declared by the dataset and not marked otherwise.
    std::vector<int> target;
    // Positions in target refer to the delta's fields, not the dataset's, because the values of a
    // change are stored in delta order. An undeclared name is refused before the NotInTarget marks
    // are looked at, so marking a delta field does not excuse it.
    for (size_t i = 0; i < delta.fields.size(); ++i) {
        int f = ds.FieldIndex(delta.fields[i].name);
        if (f < 0) throw EDataError("未知的表或字段：" + delta.fields[i].name);
        if (ds.fields[static_cast<size_t>(f)].NotInTarget() || delta.fields[i].NotInTarget()) continue;
        CheckIdentifier(ds.fields[static_cast<size_t>(f)].name);
        target.push_back(static_cast<int>(i));
    }
    // Key columns are collected apart from target: a key marked as not in the target is still
    // needed for the WHERE clause.
    std::vector<int> key;
    for (const auto& k : ds.KeyFields()) {
        int i = delta.IndexOf(k);
        if (i < 0) throw EDataError("变更“" + delta.name + "”缺少主键字段“" + k + "”！");
        key.push_back(i);
    }
    if (key.empty()) throw EDataError("数据集“" + ds.name + "”没有主键，不能保存！");
    // The code below indexes the value lists without further checks, so their sizes are settled
    // here. An insert needs only new values, a delete only old ones, an update both.
    for (auto& c : delta.changes) {
        size_t n = delta.fields.size();
        if ((c.kind != ChangeKind::Insert && c.oldValues.size() != n) ||
            (c.kind != ChangeKind::Delete && c.newValues.size() != n))
            throw EDataError("变更“" + delta.name + "”的值个数与字段个数不符！");
        // Texts the account set cannot hold are refused before any statement runs.
        if (c.kind == ChangeKind::Delete) continue;
        for (int i : target) {
            const Variant& v = c.newValues[static_cast<size_t>(i)];
            // Updates check only the changed texts, so an old text that is left as it was does not
            // block an edit to another column.
            if (v.Type() != VarType::String || (c.kind == ChangeKind::Update && !c.Changed(static_cast<size_t>(i)))) continue;
            if (std::string m = UnstorableCharsMessage(v.AsString()); !m.empty()) throw EDataError(m);
        }
    }

    const std::string& table = ds.targetTable;
    std::string where;
    // Two key columns A and B give " WHERE A = ? AND B = ?". The parameters must later be bound in
    // the order of key.
    for (int k : key) where += (where.empty() ? " WHERE " : " AND ") + delta.fields[static_cast<size_t>(k)].name + " = ?";

    // Statements are reused within this one call. Updates and deletes are kept by their SQL text,
    // inserts by their column mask.
    std::map<std::string, std::unique_ptr<fb::Statement>> cache, inserts;
    auto prepared = [&](const std::string& sql) -> fb::Statement& {
        auto& s = cache[sql];
        if (!s) s = std::make_unique<fb::Statement>(tr, sql, false);
        return *s;
    };

    tr.ExecuteImmediate("SAVEPOINT QX_DELTA");
    // Remembers the change being written so that the handler below can look through its values.
    const DeltaChange* current = nullptr;
    try {
        for (const auto& c : delta.changes) {
            current = &c;
            switch (c.kind) {
                case ChangeKind::Insert: {
                    // Null columns are left out so that the table's defaults apply;
                    // one prepared statement per pattern of present columns.
                    std::string mask(target.size(), '0');
                    for (size_t k = 0; k < target.size(); ++k)
                        if (!c.newValues[static_cast<size_t>(target[k])].IsEmptyOrNull()) mask[k] = '1';
                    // With target columns A, B, C and B null, the mask is "101" and the statement
                    // is INSERT INTO T (A, C) VALUES (?, ?). A later record with the same mask
                    // only binds new values.
                    auto& st = inserts[mask];
                    if (!st) {
                        std::string cols, qs;
                        for (size_t k = 0; k < target.size(); ++k) {
                            if (mask[k] == '0') continue;
                            if (!cols.empty()) {
                                cols += ", ";
                                qs += ", ";
                            }
                            cols += delta.fields[static_cast<size_t>(target[k])].name;
                            qs += "?";
                        }
                        if (cols.empty()) throw EDataError("变更“" + delta.name + "”中有一条新记录没有任何值！");
                        st = std::make_unique<fb::Statement>(
                            tr, "INSERT INTO " + table + " (" + cols + ") VALUES (" + qs + ")", false);
                    }
                    // p advances only for columns present in the mask, which keeps it in step with
                    // the question marks.
                    int p = 0;
                    for (size_t k = 0; k < target.size(); ++k)
                        if (mask[k] == '1') st->Set(p++, c.newValues[static_cast<size_t>(target[k])]);
                    st->Execute();
                    break;
                }
                case ChangeKind::Update: {
                    std::string set;
                    std::vector<int> changed;
                    for (int i : target)
                        if (c.Changed(static_cast<size_t>(i))) {
                            set += (set.empty() ? "" : ", ") + delta.fields[static_cast<size_t>(i)].name + " = ?";
                            changed.push_back(i);
                        }
                    // An update that changes no written column runs no statement, so it does not
                    // notice that its record is gone.
                    if (changed.empty()) break;
                    fb::Statement& st = prepared("UPDATE " + table + " SET " + set + where);
                    int p = 0;
                    for (int i : changed) st.Set(p++, c.newValues[static_cast<size_t>(i)]);
                    // The old key finds the row, so an update may change the key itself: the new
                    // value goes into SET and the old one into WHERE. SET parameters come first,
                    // as in the SQL text.
                    for (int k : key) st.Set(p++, c.oldValues[static_cast<size_t>(k)]);
                    st.Execute();
                    // No row hit counts as a failure and undoes the whole delta, including changes
                    // already written before this one.
                    if (st.RowsAffected() == 0)
                        throw EDataError("修改数据表" + table + "时找不到记录（" + keyText(delta, key, c.oldValues) +
                                         "），可能已被其他用户删除！");
                    break;
                }
                case ChangeKind::Delete: {
                    fb::Statement& st = prepared("DELETE FROM " + table + where);
                    int p = 0;
                    for (int k : key) st.Set(p++, c.oldValues[static_cast<size_t>(k)]);
                    st.Execute();
                    if (st.RowsAffected() == 0)
                        throw EDataError("删除数据表" + table + "的记录时找不到记录（" +
                                         keyText(delta, key, c.oldValues) + "），可能已被其他用户删除！");
                    break;
                }
            }
        }
        // The statements are released before the savepoint is ended, on this path and in the
        // handler.
        cache.clear();
        inserts.clear();
        tr.ExecuteImmediate("RELEASE SAVEPOINT QX_DELTA ONLY");
    } catch (...) {
        cache.clear();
        inserts.clear();
        // A failing rollback is swallowed so that the caller gets the first error, the one that
        // explains what went wrong.
        try {
            tr.ExecuteImmediate("ROLLBACK TO SAVEPOINT QX_DELTA");
        } catch (...) {
        }
        // A text longer than its column: name the column and its limit.
        try {
            // Rethrows the error that brought control here, to sort it by type. Only FbError is
            // examined; an EDataError from above passes straight on.
            throw;
        } catch (const fb::FbError& e) {
            const int max = ExpectedLengthIn(e.what());
            if (max >= 0 && current && current->kind != ChangeKind::Delete)
                for (int i : target) {
                    // The first target column whose text exceeds the limit is named: with a limit
                    // of 30, a text of 31 characters is reported. If none is longer, the engine's
                    // error goes on as it came.
                    const Variant& v = current->newValues[static_cast<size_t>(i)];
                    if (v.Type() == VarType::String && CharCount(v.AsString()) > static_cast<size_t>(max))
                        throw EDataError(TooLongMessage(delta.fields[static_cast<size_t>(i)].name, max));
                }
            throw;
        }
    }
}

}  // namespace qx::data
