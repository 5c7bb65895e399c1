/*
 * Turns template expressions into a tree of TExprNode by recursive descent (Comparison, then Sum,
 * Product, Unary and Primary) and evaluates the tree against a TExprScope, which supplies
 * variables and data sources at evaluation time. Nesting is bounded in two ways. Level counts the
 * parser's own recursion, and Op counts each node's height, so that later evaluation, collection
 * and freeing cannot recurse more than kMaxDepth levels. Field nodes remember their field's index
 * per source object. IsTrue, AsNumber and FormatReportValue convert between null, text, number and
 * date for the operators and for printing.
 */
#include "report/expr.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/dates.h"
#include "core/errors.h"
#include "core/numtext.h"
#include "core/text.h"
#include "report/datasource.h"

namespace tilorm {

// One node of a parsed expression; which members matter depends on op. Neg uses a, the binary
// operators use a and b, and Iif uses a, b and c.
struct TExprNode {
  enum class Op { Const, Var, Field, Iif, Neg, Add, Sub, Mul, Div, Eq, Ne, Lt, Gt, Le, Ge };
  Op op = Op::Const;
  TReportValue value;  // Const
  std::string name;    // Var; Field: the field
  std::string source;  // Field
  std::unique_ptr<TExprNode> a, b, c;
  // Leaves have 0. For example, in "1 + 2 * 3" the Mul node has 1 and the Add node has 2.
  int height = 0;  // operators between this node and its deepest leaf
  // The field's index, found on the first read from this source.
  mutable const TReportDataSource* cachedSource = nullptr;
  // These are mutable so that const evaluation can fill them. When a different source object is
  // met, the index is looked up again. A missing field stays -1 and reads as null.
  mutable int cachedIndex = -1;
};

namespace {

// Parsing, evaluating and freeing an expression recurse once per level of
// nesting; a template must not be able to run the stack out with thousands
// of parentheses or signs. No real form comes near this.
constexpr int kMaxDepth = 200;
// Messages quote at most this much of an expression.
constexpr std::size_t kQuotedChars = 60;

// Allows at most one comparison per level. In "a = b = c", the second "= c" is left over, so Whole
// fails with "лишний текст".
class Parser {
 public:
  explicit Parser(std::string_view s) : s_(s) {}

  std::unique_ptr<TExprNode> Whole() {
    auto n = Comparison();
    Skip();
    // Whatever follows a complete expression is refused rather than ignored.
    if (i_ < s_.size()) Fail(Format("лишний текст '%s'", std::string(s_.substr(i_)).c_str()));
    return n;
  }

 private:
  [[noreturn]] void Fail(const std::string& what) {
    std::string quoted = CutChars(s_, kQuotedChars);
    // The quote is marked with "..." only when CutChars actually shortened it.
    if (quoted.size() < s_.size()) quoted += "...";
    throw Exception("ошибка в выражении '" + quoted + "': " + what);
  }
  [[noreturn]] void TooDeep() { Fail(Format("вложенность глубже %d уровней", kMaxDepth)); }
  // Holds one level of the parser's own recursion: a parenthesis, a sign, a
  // part of iif.
  class Level {
   public:
    // If the limit is exceeded, the constructor throws before the object exists, so depth_ stays
    // raised. The parser is abandoned after the throw anyway.
    explicit Level(Parser& p) : p_(p) {
      if (++p_.depth_ > kMaxDepth) p_.TooDeep();
    }
    ~Level() { --p_.depth_; }
    Level(const Level&) = delete;
    Level& operator=(const Level&) = delete;

   private:
    Parser& p_;
  };
  // An operator node over its operands: refused when the tree would grow
  // too deep, as a long chain "1 + 1 + ..." makes it without any bracket.
  std::unique_ptr<TExprNode> Op(TExprNode::Op op, std::unique_ptr<TExprNode> a,
                                std::unique_ptr<TExprNode> b = nullptr,
                                std::unique_ptr<TExprNode> c = nullptr) {
    // The new node is one above its tallest operand.
    int h = 0;
    for (const auto* k : {a.get(), b.get(), c.get()})
      if (k) h = std::max(h, k->height);
    // Loops such as Sum's build deep left-leaning trees without recursing in the parser, so Level
    // alone would not catch them. This check does.
    if (h + 1 > kMaxDepth) TooDeep();
    auto n = std::make_unique<TExprNode>();
    n->op = op;
    n->height = h + 1;
    n->a = std::move(a);
    n->b = std::move(b);
    n->c = std::move(c);
    return n;
  }
  void Skip() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r')) ++i_;
  }
  // Whitespace before the token is skipped, and the match is literal and case-sensitive.
  bool Eat(std::string_view tok) {
    Skip();
    if (s_.substr(i_, tok.size()) == tok) {
      i_ += tok.size();
      return true;
    }
    return false;
  }
  std::unique_ptr<TExprNode> Comparison() {
    auto left = Sum();
    using O = TExprNode::Op;
    // Two-character operators first.
    static const std::pair<const char*, O> ops[] = {{"<>", O::Ne}, {"<=", O::Le}, {">=", O::Ge},
                                                    {"=", O::Eq},  {"<", O::Lt},  {">", O::Gt}};
    // The ordered table keeps "<=" from being read as "<" followed by a stray "=".
    for (const auto& [tok, op] : ops)
      if (Eat(tok)) return Op(op, std::move(left), Sum());
    return left;
  }
  // Left-associative: "10 - 3 - 2" builds (10 - 3) - 2 and gives 5.
  std::unique_ptr<TExprNode> Sum() {
    auto n = Product();
    for (;;) {
      if (Eat("+"))
        n = Op(TExprNode::Op::Add, std::move(n), Product());
      else if (Eat("-"))
        n = Op(TExprNode::Op::Sub, std::move(n), Product());
      else
        return n;
    }
  }
  // Sum calls Product, so "*" and "/" bind tighter than "+" and "-".
  std::unique_ptr<TExprNode> Product() {
    auto n = Unary();
    for (;;) {
      if (Eat("*"))
        n = Op(TExprNode::Op::Mul, std::move(n), Unary());
      else if (Eat("/"))
        n = Op(TExprNode::Op::Div, std::move(n), Unary());
      else
        return n;
    }
  }
  // A sign applies to the following Primary only: "-2 * 3" is (-2) * 3. Repeated signs such as
  // "--x" recurse once per sign under Level.
  std::unique_ptr<TExprNode> Unary() {
    if (Eat("-")) {
      Level level(*this);
      return Op(TExprNode::Op::Neg, Unary());
    }
    return Primary();
  }
  // Every byte from 0x80 up starts or continues a name, so UTF-8 letters pass byte by byte.
  static bool IdentStart(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' ||
           static_cast<unsigned char>(c) >= 0x80;
  }
  static bool IdentChar(char c) { return IdentStart(c) || (c >= '0' && c <= '9') || c == '#'; }
  std::string Ident() {
    std::size_t start = i_;
    while (i_ < s_.size() && IdentChar(s_[i_])) ++i_;
    return std::string(s_.substr(start, i_ - start));
  }
  // On entry i_ is at the opening quote. There is no escape, so the text runs to the next quote of
  // the same kind, and '' gives an empty text.
  std::string Quoted(char q) {
    ++i_;
    std::size_t start = i_;
    while (i_ < s_.size() && s_[i_] != q) ++i_;
    if (i_ >= s_.size()) Fail("нет закрывающей кавычки");
    std::string t(s_.substr(start, i_ - start));
    ++i_;
    return t;
  }
  std::unique_ptr<TExprNode> Primary() {
    Skip();
    if (i_ >= s_.size()) Fail("выражение оборвано");
    // The node is allocated here for the constant, field and variable cases. The parenthesis
    // branch replaces it.
    auto n = std::make_unique<TExprNode>();
    const char c = s_[i_];
    if (Eat("(")) {
      Level level(*this);
      n = Comparison();
      if (!Eat(")")) Fail("нет закрывающей скобки");
      return n;
    }
    if (c >= '0' && c <= '9') {
      std::size_t start = i_;
      while (i_ < s_.size() && ((s_[i_] >= '0' && s_[i_] <= '9') || s_[i_] == '.')) ++i_;
      double v = 0;
      if (!ParseDouble(s_.substr(start, i_ - start), v)) Fail("неверное число");
      n->value = TReportValue::Num(v);
      return n;
    }
    if (c == '\'') {
      n->value = TReportValue::Str(Quoted('\''));
      return n;
    }
    if (!IdentStart(c)) Fail(Format("неожиданный знак '%c'", c));
    std::string id = Ident();
    Skip();
    // A name directly followed by "(" is a call. Only iif is known, in any letter case.
    if (i_ < s_.size() && s_[i_] == '(') {
      // iif(condition, then, else) is the one function.
      if (!SameText(id, "iif")) Fail("неизвестная функция '" + id + "'");
      ++i_;
      Level level(*this);
      auto cond = Comparison();
      if (!Eat(",")) Fail("iif: нужны три части через запятую");
      auto then = Comparison();
      if (!Eat(",")) Fail("iif: нужны три части через запятую");
      auto otherwise = Comparison();
      if (!Eat(")")) Fail("нет закрывающей скобки");
      return Op(TExprNode::Op::Iif, std::move(cond), std::move(then), std::move(otherwise));
    }
    // A name followed by "." is a source field. The field is either a "quoted" name or a bare
    // identifier; an empty "" or nothing after the dot fails.
    if (i_ < s_.size() && s_[i_] == '.') {
      ++i_;
      Skip();
      std::string field;
      if (i_ < s_.size() && s_[i_] == '"')
        field = Quoted('"');
      else if (i_ < s_.size() && IdentStart(s_[i_]))
        field = Ident();
      if (field.empty()) Fail("не указано поле источника '" + id + "'");
      n->op = TExprNode::Op::Field;
      n->source = id;
      n->name = field;
      return n;
    }
    // A bare name becomes a variable, resolved only when evaluated.
    n->op = TExprNode::Op::Var;
    n->name = id;
    return n;
  }

  std::string_view s_;
  std::size_t i_ = 0;
  int depth_ = 0;
};

// Returns -1, 0 or 1. If either side is text and neither is null, both are compared as byte
// strings, so 10 against '9' compares "10" with "9" and gives -1. A null equals only an empty text
// and is less than any other text. Everything else compares as numbers, so null = 0 is true and
// two nulls are equal.
int Compare(const TReportValue& a, const TReportValue& b) {
  const bool textual = a.kind == TReportValue::Kind::Text || b.kind == TReportValue::Kind::Text;
  if (textual && !(a.IsNull() || b.IsNull())) {
    const std::string x = a.kind == TReportValue::Kind::Text ? a.text : FormatReportValue(a, "");
    const std::string y = b.kind == TReportValue::Kind::Text ? b.text : FormatReportValue(b, "");
    return x < y ? -1 : (x > y ? 1 : 0);
  }
  if (a.IsNull() && b.kind == TReportValue::Kind::Text) return b.text.empty() ? 0 : -1;
  if (b.IsNull() && a.kind == TReportValue::Kind::Text) return a.text.empty() ? 0 : 1;
  const double x = AsNumber(a), y = AsNumber(b);
  return x < y ? -1 : (x > y ? 1 : 0);
}

// Recursion follows the tree, whose height Op has bounded.
TReportValue EvalNode(const TExprNode& n, TExprScope& scope) {
  using O = TExprNode::Op;
  switch (n.op) {
    case O::Const:
      return n.value;
    case O::Var:
      return scope.Variable(n.name);
    case O::Field: {
      TReportDataSource* src = scope.Source(n.source);
      // An unknown source, or a source past its last record, reads as null.
      if (!src || src->Eof()) return {};
      if (n.cachedSource != src) {
        n.cachedSource = src;
        n.cachedIndex = src->FieldIndex(n.name);
      }
      return n.cachedIndex < 0 ? TReportValue{} : src->FieldAt(n.cachedIndex);
    }
    case O::Neg:
      return TReportValue::Num(-AsNumber(EvalNode(*n.a, scope)));
    case O::Iif:
      // Only the chosen branch is evaluated.
      return IsTrue(EvalNode(*n.a, scope)) ? EvalNode(*n.b, scope) : EvalNode(*n.c, scope);
    default:
      break;
  }
  // Both operands are evaluated before any binary operator is applied.
  const TReportValue a = EvalNode(*n.a, scope), b = EvalNode(*n.b, scope);
  switch (n.op) {
    case O::Add:
      // For example, 'N' + '5' gives 'N5'. A null side contributes an empty text.
      if (a.kind == TReportValue::Kind::Text || b.kind == TReportValue::Kind::Text)
        return TReportValue::Str(FormatReportValue(a, "") + FormatReportValue(b, ""));
      return TReportValue::Num(AsNumber(a) + AsNumber(b));
    case O::Sub:
      return TReportValue::Num(AsNumber(a) - AsNumber(b));
    case O::Mul:
      return TReportValue::Num(AsNumber(a) * AsNumber(b));
    case O::Div: {
      const double d = AsNumber(b);
      // A report prints nothing rather than failing on a zero divisor.
      return d == 0 ? TReportValue{} : TReportValue::Num(AsNumber(a) / d);
    }
    case O::Eq:
      // Comparisons give the number 1 or 0, which IsTrue then reads.
      return TReportValue::Num(Compare(a, b) == 0);
    case O::Ne:
      return TReportValue::Num(Compare(a, b) != 0);
    case O::Lt:
      return TReportValue::Num(Compare(a, b) < 0);
    case O::Gt:
      return TReportValue::Num(Compare(a, b) > 0);
    case O::Le:
      return TReportValue::Num(Compare(a, b) <= 0);
    case O::Ge:
      return TReportValue::Num(Compare(a, b) >= 0);
    default:
      return {};
  }
}

// Walks the tree in preorder and appends to out without clearing it. Names are kept as often as
// they occur.
void Collect(const TExprNode* n, std::vector<std::string>& out, bool sources) {
  if (!n) return;
  if (sources && n->op == TExprNode::Op::Field) out.push_back(n->source);
  if (!sources && n->op == TExprNode::Op::Var) out.push_back(n->name);
  Collect(n->a.get(), out, sources);
  Collect(n->b.get(), out, sources);
  Collect(n->c.get(), out, sources);
}

// Whole days; a date without a format is dd.mm.yyyy.
std::string FormatDate(double day, std::string_view format) {
  // The floor drops a time of day: 45000.75 is printed as day 45000.
  return FormatDateTimePattern(format.empty() ? std::string_view("dd.mm.yyyy") : format, std::floor(day));
}

}  // namespace

TExpr::TExpr() = default;
TExpr::~TExpr() = default;
TExpr::TExpr(TExpr&&) noexcept = default;
TExpr& TExpr::operator=(TExpr&&) noexcept = default;

// Empty or malformed text throws, so a parsed TExpr always has a root. Only a default-constructed
// one is empty and evaluates to null.
TExpr TExpr::Parse(std::string_view text) {
  TExpr e;
  e.root_ = Parser(text).Whole();
  return e;
}

TReportValue TExpr::Eval(TExprScope& scope) const { return root_ ? EvalNode(*root_, scope) : TReportValue{}; }

void TExpr::CollectSources(std::vector<std::string>& out) const { Collect(root_.get(), out, true); }

void TExpr::CollectVariables(std::vector<std::string>& out) const { Collect(root_.get(), out, false); }

bool IsTrue(const TReportValue& v) {
  switch (v.kind) {
    case TReportValue::Kind::Null:
      return false;
    case TReportValue::Kind::Text:
      return !v.text.empty();
    case TReportValue::Kind::Date:
      // Day numbers below 1 count as no date.
      return v.number >= 1;
    case TReportValue::Kind::Number:
      return v.number != 0;
  }
  return false;
}

double AsNumber(const TReportValue& v) {
  switch (v.kind) {
    case TReportValue::Kind::Number:
    case TReportValue::Kind::Date:
      return v.number;
    case TReportValue::Kind::Text: {
      double d = 0;
      // Text is trimmed before parsing, and unparsable text counts as 0.
      return ParseDouble(Trim(v.text), d) ? d : 0;
    }
    default:
      return 0;
  }
}

std::string FormatReportValue(const TReportValue& v, std::string_view format) {
  switch (v.kind) {
    case TReportValue::Kind::Null:
      return {};
    case TReportValue::Kind::Text:
      return v.text;
    case TReportValue::Kind::Date:
      return FormatDate(v.number, format);
    case TReportValue::Kind::Number:
      // A date format on a number (a date kept as a number) still gives a date.
      if (format.find("dd") != std::string_view::npos || format.find("yy") != std::string_view::npos)
        return FormatDate(v.number, format);
      return FormatNumber(format, v.number);
  }
  return {};
}

}  // namespace tilorm
