#include "registers/record.h"

#include <algorithm>
#include <cmath>

#include "core/text.h"
#include "registers/field_name_hash.h"

namespace tilorm {

std::string MapRecord::Key(std::string_view f) { return UpperCase(f); }

bool MapRecord::Has(std::string_view f) const {
  std::string k = Key(f);
  return text_.count(k) || num_.count(k);
}

std::string MapRecord::Text(std::string_view f) const {
  std::string k = Key(f);
  if (auto it = text_.find(k); it != text_.end()) return std::string(TrimRight(it->second));
  if (auto it = num_.find(k); it != num_.end()) {
    double v = it->second;
    return v == std::floor(v) ? std::to_string(static_cast<long long>(v)) : FormatFixed(v, 3);
  }
  return {};
}

long long MapRecord::Int(std::string_view f) const {
  std::string k = Key(f);
  if (auto it = num_.find(k); it != num_.end()) return static_cast<long long>(it->second);
  if (auto it = text_.find(k); it != text_.end()) {
    long long v = 0;
    return ParseInt64(it->second, v) ? v : 0;
  }
  return 0;
}

int MapRecord::Date(std::string_view f) const { return static_cast<int>(Int(f)); }

double MapRecord::Float(std::string_view f) const {
  std::string k = Key(f);
  if (auto it = num_.find(k); it != num_.end()) return it->second;
  return 0;
}

void OverlayRecord::Clear() {
  used_ = 0;
  std::fill(slots_.begin(), slots_.end(), -1);
}

const OverlayRecord::Entry* OverlayRecord::Find(std::string_view f, std::uint64_t hash) const {
  if (used_ == 0) return nullptr;
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = hash & mask; slots_[i] >= 0; i = (i + 1) & mask) {
    const Entry& e = entries_[static_cast<std::size_t>(slots_[i])];
    if (e.hash == hash && SameFieldName(e.key, f)) return &e;
  }
  return nullptr;
}

OverlayRecord::Entry& OverlayRecord::Written(std::string_view f) {
  const std::uint64_t hash = FieldNameHash(f);
  if (const Entry* e = Find(f, hash)) return const_cast<Entry&>(*e);
  if (2 * (used_ + 1) > slots_.size()) {
    // Grown to keep the table at most half full.
    slots_.assign(std::max<std::size_t>(64, 2 * slots_.size()), -1);
    for (std::size_t k = 0; k < used_; ++k) {
      std::size_t i = entries_[k].hash & (slots_.size() - 1);
      while (slots_[i] >= 0) i = (i + 1) & (slots_.size() - 1);
      slots_[i] = static_cast<int>(k);
    }
  }
  if (used_ == entries_.size()) entries_.emplace_back();
  Entry& e = entries_[used_];
  e.hash = hash;
  e.key.assign(f);
  for (char& c : e.key)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  e.hasText = e.hasNumber = false;
  std::size_t i = hash & (slots_.size() - 1);
  while (slots_[i] >= 0) i = (i + 1) & (slots_.size() - 1);
  slots_[i] = static_cast<int>(used_++);
  return e;
}

std::string OverlayRecord::Text(std::string_view f) const {
  const Entry* e = Find(f, FieldNameHash(f));
  if (!e) return base_.Text(f);
  if (e->hasText) return std::string(TrimRight(e->text));
  if (e->hasNumber) {
    const double v = e->number;
    return v == std::floor(v) ? std::to_string(static_cast<long long>(v)) : FormatFixed(v, 3);
  }
  return {};
}

long long OverlayRecord::Int(std::string_view f) const {
  const Entry* e = Find(f, FieldNameHash(f));
  if (!e) return base_.Int(f);
  if (e->hasNumber) return static_cast<long long>(e->number);
  long long v = 0;
  return e->hasText && ParseInt64(e->text, v) ? v : 0;
}

double OverlayRecord::Float(std::string_view f) const {
  const Entry* e = Find(f, FieldNameHash(f));
  if (!e) return base_.Float(f);
  return e->hasNumber ? e->number : 0;
}

void OverlayRecord::SetText(std::string_view f, const std::string& v) {
  Entry& e = Written(f);
  e.text = v;
  e.hasText = true;
}

void OverlayRecord::SetNumber(std::string_view f, double v) {
  Entry& e = Written(f);
  e.number = v;
  e.hasNumber = true;
}

}  // namespace tilorm
