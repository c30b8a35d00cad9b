#include "keplet/keplet_table.h"

#include <utility>

namespace keplets {

Keplet& KepletTable::Add(std::string normalisedName) {
  Keplet entry;
  entry.name = std::move(normalisedName);
  // The record and its name twice (entry and index).
  if (budget_)
    budget_->Charge(2 * MemoryBudget::kRecordCost + sizeof(Keplet) + 2 * TextBytes(entry.name));
  const auto index = std::int32_t(entries_.size());
  firstOfName_.try_emplace(entry.name, index);
  zOrder.push_back(index);
  return entries_.emplace_back(std::move(entry));
}

std::int32_t KepletTable::FirstNamed(const std::string& normalisedName) const {
  const auto found = firstOfName_.find(normalisedName);
  return found == firstOfName_.end() ? -1 : found->second;
}

}  // namespace keplets
