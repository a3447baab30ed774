#pragma once

#include <cstddef>
#include <stdexcept>
#include <vector>

namespace Kavro::Data
{

/// The item at `index`; an index outside the list throws std::out_of_range with the standard
/// library's own text, which the page shows.
template <class Item> const Item& At(const std::vector<Item>& list, int index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= list.size())
        throw std::out_of_range("invalid vector subscript");
    return list[static_cast<std::size_t>(index)];
}

template <class Item> Item& At(std::vector<Item>& list, int index)
{
    return const_cast<Item&>(At(static_cast<const std::vector<Item>&>(list), index));
}

} // namespace Kavro::Data
