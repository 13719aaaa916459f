/*
 * Keeps the logged-in terminals in a map ordered by PosId and turns that map into XML and back.
 * Lookups and Items hand out shared pointers, so the mutex guards the map but not the fields of a
 * terminal a caller already holds. ToXML reads the terminals under the lock, while FromXML parses
 * without it and locks only to exchange the maps.
 */
#include "qxOnlinePos.h"

#include "qxObjectStorage.h"
#include "qxText.h"
#include "qxXml.h"

namespace qx {

const PropTable& TqxOnlinePos::Table() {
    static const PropTable t = PropBuilder<TqxOnlinePos>()
                                   .Field("PosId", &TqxOnlinePos::PosId)
                                   .Field("UserId", &TqxOnlinePos::UserId)
                                   .Field("UserCode", &TqxOnlinePos::UserCode)
                                   .Field("UserName", &TqxOnlinePos::UserName)
                                   .Field("SessionId", &TqxOnlinePos::SessionId)
                                   .Build();
    return t;
}

bool TqxPosList::AddPos(TqxOnlinePosPtr pos, bool replace) {
    if (!pos) return false;
    std::lock_guard g(lock_);
    if (replace) items_.erase(pos->PosId);
    // try_emplace leaves a stored terminal alone, so false means the id was taken; after the erase
    // above it cannot be.
    return items_.try_emplace(pos->PosId, std::move(pos)).second;
}

TqxOnlinePosPtr TqxPosList::FindPos(int64_t posId) const {
    std::lock_guard g(lock_);
    auto it = items_.find(posId);
    return it == items_.end() ? nullptr : it->second;
}

TqxOnlinePosPtr TqxPosList::FindPos(std::string_view sessionId) const {
    std::lock_guard g(lock_);
    // Sessions are not indexed, so this walks the whole map.
    for (auto& [id, pos] : items_)
        if (text::SameText(pos->SessionId, sessionId)) return pos;
    return nullptr;
}

void TqxPosList::RemovePos(int64_t posId) {
    std::lock_guard g(lock_);
    items_.erase(posId);
}

void TqxPosList::RemovePos(std::string_view sessionId) {
    std::lock_guard g(lock_);
    for (auto it = items_.begin(); it != items_.end(); ++it)
        if (text::SameText(it->second->SessionId, sessionId)) {
            // Erasing invalidates the iterator, so the loop must end here.
            items_.erase(it);
            return;
        }
}

void TqxPosList::Clear() {
    std::lock_guard g(lock_);
    items_.clear();
}

std::size_t TqxPosList::Count() const {
    std::lock_guard g(lock_);
    return items_.size();
}

std::vector<TqxOnlinePosPtr> TqxPosList::Items() const {
    std::lock_guard g(lock_);
    std::vector<TqxOnlinePosPtr> r;
    r.reserve(items_.size());
    // Copies the pointers, so the caller can walk the result without the lock while the list
    // changes.
    for (auto& [id, pos] : items_) r.push_back(pos);
    return r;
}

std::string TqxPosList::ToXML() const {
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("PosList");
    {
        std::lock_guard g(lock_);
        for (auto& [id, pos] : items_) xml::AppendObject(root, *pos);
    }
    return xml::Save(doc);
}

void TqxPosList::FromXML(std::string_view text) {
    pugi::xml_document doc;
    xml::Load(doc, text);
    // Filled apart from items_, so an exception during reading leaves the current list whole.
    std::map<int64_t, TqxOnlinePosPtr> items;
    for (const pugi::xml_node& e : xml::Elements(doc.document_element())) {
        auto pos = std::make_shared<TqxOnlinePos>();
        xml::ReadProperties(e, *pos);
        items[pos->PosId] = std::move(pos);
    }
    std::lock_guard g(lock_);
    // The old terminals go into the local map, which is destroyed after the guard because it was
    // declared before it.
    items_.swap(items);
}

}  // namespace qx
