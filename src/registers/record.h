// A coupon as the widget-free rules see it: fields addressed by name. The
// frame adapts its table's current record to this; tests and the CLI use a
// plain in-memory record.
#pragma once
#include <map>
#include <string>
#include <string_view>
#include <unordered_set>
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

// A record read from another and written into memory: the checks of a
// coupon run on it without the coupon being edited, and what they change
// is seen by their own later reads only.
class OverlayRecord : public CouponRecord {
 public:
  explicit OverlayRecord(const CouponRecord& base) : base_(base) {}
  std::string Text(std::string_view f) const override { return Written(f) ? over_.Text(f) : base_.Text(f); }
  long long Int(std::string_view f) const override { return Written(f) ? over_.Int(f) : base_.Int(f); }
  int Date(std::string_view f) const override { return Written(f) ? over_.Date(f) : base_.Date(f); }
  double Float(std::string_view f) const override { return Written(f) ? over_.Float(f) : base_.Float(f); }
  void SetText(std::string_view f, const std::string& v) override {
    Note(f);
    over_.SetText(f, v);
  }
  void SetInt(std::string_view f, long long v) override {
    Note(f);
    over_.SetInt(f, v);
  }
  void SetDate(std::string_view f, int d) override {
    Note(f);
    over_.SetDate(f, d);
  }
  void SetFloat(std::string_view f, double v) override {
    Note(f);
    over_.SetFloat(f, v);
  }

 private:
  // Field names are ASCII: their capitals make the key (short enough to
  // need no allocation).
  static std::string AsciiKey(std::string_view f);
  bool Written(std::string_view f) const { return !written_.empty() && written_.count(AsciiKey(f)) > 0; }
  void Note(std::string_view f) { written_.insert(AsciiKey(f)); }
  const CouponRecord& base_;
  MapRecord over_;
  std::unordered_set<std::string> written_;
};

}  // namespace tilorm
