#pragma once

#include <map>
#include <stdexcept>

namespace Kavro::Tarnex::detail
{

/// The entry of `key`; a missing key throws std::out_of_range "invalid map<K, T> key", the text
/// the user is shown for a component or grade that the solver's settings do not hold.
template <class Key, class Value, class Compare, class Alloc, class Lookup>
const Value& MapAt(const std::map<Key, Value, Compare, Alloc>& map, const Lookup& key)
{
    const auto found = map.find(key);
    if (found == map.end())
        throw std::out_of_range("invalid map<K, T> key");
    return found->second;
}

} // namespace Kavro::Tarnex::detail
