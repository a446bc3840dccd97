#pragma once

#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/value.h"

// The map constants and temporary variables are kept in.
namespace orv {

// A map that remembers the order in which names first appeared: constants are resolved, listed
// and substituted in that order.
template <class V> class OrderedMap {
  public:
    using Entry = std::pair<Text, V>;

    const V* find(const Text& name) const {
        auto it = index_.find(name);
        return it == index_.end() ? nullptr : &entries_[it->second].second;
    }
    V* find(const Text& name) {
        auto it = index_.find(name);
        return it == index_.end() ? nullptr : &entries_[it->second].second;
    }
    bool contains(const Text& name) const { return index_.count(name) != 0; }
    // The name's place in the order.
    std::optional<size_t> index_of(const Text& name) const {
        auto it = index_.find(name);
        if (it == index_.end()) return std::nullopt;
        return it->second;
    }

    // A new name goes last; an existing one keeps its place and takes the new value.
    void set(const Text& name, V value) {
        auto it = index_.find(name);
        if (it != index_.end()) {
            entries_[it->second].second = std::move(value);
            return;
        }
        index_.emplace(name, entries_.size());
        entries_.emplace_back(name, std::move(value));
    }

    const std::vector<Entry>& entries() const { return entries_; }
    size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }

  private:
    std::vector<Entry> entries_;
    std::unordered_map<Text, size_t> index_;
};

struct UserFunction {
    std::vector<Text> params;
    Text formula;
};

// Name to value, for one evaluation; built-ins may add names while it runs.
using VariableMap = OrderedMap<Value>;
// Name to value text, as the loader reads them before resolution.
using VariableTexts = OrderedMap<Text>;
using FunctionMap = OrderedMap<UserFunction>;

} // namespace orv
