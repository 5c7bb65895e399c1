// A coupon as the widget-free rules see it: fields addressed by name. The
// frame adapts its table's current record to this; tests and the CLI use a
// plain in-memory record.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tilorm {

class CouponRecord {
 public:
  virtual ~CouponRecord() = default;
  // Text of a field, right-trimmed; empty when null.
  virtual std::string Text(std::string_view field) const = 0;
  // Whole number of a field; 0 when null or empty.
  virtual long long Int(std::string_view field) const = 0;
  // Day number of a date field; 0 when empty.
  virtual int Date(std::string_view field) const = 0;
  virtual double Float(std::string_view field) const = 0;
  virtual void SetText(std::string_view field, const std::string& value) = 0;
  virtual void SetInt(std::string_view field, long long value) = 0;
  virtual void SetDate(std::string_view field, int dayNumber) = 0;
  virtual void SetFloat(std::string_view field, double value) = 0;
};

// A record held in memory: every value kept as given; missing fields read empty.
class MapRecord : public CouponRecord {
 public:
  std::string Text(std::string_view f) const override;
  long long Int(std::string_view f) const override;
  int Date(std::string_view f) const override;
  double Float(std::string_view f) const override;
  void SetText(std::string_view f, const std::string& v) override { text_[Key(f)] = v; }
  void SetInt(std::string_view f, long long v) override { num_[Key(f)] = static_cast<double>(v); }
  void SetDate(std::string_view f, int d) override { num_[Key(f)] = d; }
  void SetFloat(std::string_view f, double v) override { num_[Key(f)] = v; }
  bool Has(std::string_view f) const;

 private:
  static std::string Key(std::string_view f);
  std::map<std::string, std::string> text_;
  std::map<std::string, double> num_;
};

// A value written into a record held in memory, read back as a MapRecord
// reads its values: text right-trimmed, or the number written.
struct WrittenValue {
  std::string text;
  double number = 0;
  bool hasText = false, hasNumber = false;
  std::string Text() const;
  long long Int() const;
  double Float() const { return hasNumber ? number : 0; }
  void SetText(const std::string& v) {
    text = v;
    hasText = true;
  }
  void SetNumber(double v) {
    number = v;
    hasNumber = true;
  }
};

}  // namespace tilorm
