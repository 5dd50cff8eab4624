#pragma once

#include <algorithm>
#include <cstddef>
#include <stdexcept>
#include <unordered_set>
#include <vector>

namespace ferrowind {

// The elements in order, each kept where it first appears.
template <typename Element>
std::vector<Element> uniqued(const std::vector<Element>& elements) {
  std::vector<Element> kept;
  std::unordered_set<Element> seen;
  for (const Element& element : elements) {
    if (seen.insert(element).second) kept.push_back(element);
  }
  return kept;
}

// Consecutive runs of `size` elements, the last one shorter when the count does not divide;
// none for an empty list. Throws std::invalid_argument for a size of 0, which would never end.
template <typename Element>
std::vector<std::vector<Element>> chunked(const std::vector<Element>& elements, std::size_t size) {
  if (size == 0) throw std::invalid_argument("A chunk holds at least one element");
  std::vector<std::vector<Element>> chunks;
  for (std::size_t start = 0; start < elements.size(); start += size) {
    const std::size_t end = std::min(start + size, elements.size());
    chunks.emplace_back(elements.begin() + static_cast<std::ptrdiff_t>(start),
                        elements.begin() + static_cast<std::ptrdiff_t>(end));
  }
  return chunks;
}

}  // namespace ferrowind
