// TDataSet's field list: adding, finding, and binding fields to the
// storage's column definitions.
#include <algorithm>

#include "core/text.h"
#include "storage/dataset.h"

namespace tilorm {
namespace {

// "ftFloat" -> "Float" for messages.
std::string TypeTitle(TFieldType t) {
  std::string n = FieldTypeName(t);
  return n.rfind("ft", 0) == 0 ? n.substr(2) : n;
}

// Integer types share group 1, float types group 2 and date types group 3, while every other type
// gets 100 plus its own enum value, so it matches only itself; two different integer types both
// map to 1 and count as compatible.
int TypeGroup(TFieldType t) {
  if (IsIntegerType(t)) return 1;
  if (IsFloatType(t)) return 2;
  if (IsDateType(t)) return 3;
  return 100 + static_cast<int>(t);
}

}  // namespace

// ---------------------------------------------------------------- fields

TField* TDataSet::AddField(std::unique_ptr<TField> field) {
  if (!field) throw EDatabaseError("Пустое поле");
  // While the dataset is in dsOpening the inactive check is skipped, so fields can be added during
  // opening.
  if (state_ != TDataSetState::dsOpening) CheckInactive();
  // Names are compared through FindField, so a name differing only in letter case also counts as a
  // duplicate.
  if (FindField(field->FieldName))
    throw EDatabaseError(Format("Повторяющееся имя поля '%s'", field->FieldName.c_str()));
  field->dataSet_ = this;
  TField* p = field.get();
  fields_.push_back(std::move(field));
  // Renumbering after the push makes index_ equal the new field's position and rebuilds fieldList_
  // to include it.
  RenumberFields();
  DataEvent(TDataEvent::deLayoutChange);
  return p;
}

TField* TDataSet::AddField(const FieldDecl& decl) { return AddField(CreateField(decl)); }

void TDataSet::AddFields(const FieldDecls& decls) {
  for (const auto& d : decls) AddField(d);
}

// Rebuilds fieldList_ in the order of fields_ and numbers calculated fields separately; for fields
// [A, calc B, C, calc D] calcIndex_ becomes -1, 0, -1, 1 and calcCount_ ends at 2.
void TDataSet::RenumberFields() {
  fieldList_.clear();
  calcCount_ = 0;
  int i = 0;
  for (auto& f : fields_) {
    f->index_ = i++;
    f->calcIndex_ = f->IsCalculated() ? calcCount_++ : -1;
    fieldList_.push_back(f.get());
  }
}

TField* TDataSet::FindField(std::string_view name) const {
  // Case mapping keeps the byte length of Latin and Cyrillic letters, so
  // names of another length never match.
  for (const auto& f : fields_)
    if (f->FieldName.size() == name.size() && SameText(f->FieldName, name)) return f.get();
  return nullptr;
}

TField& TDataSet::FieldByName(std::string_view name) const {
  TField* f = FindField(name);
  if (!f) throw EDatabaseError(Format(kFieldNotFound, std::string(name).c_str()));
  return *f;
}

void TDataSet::AddFieldDef(std::unique_ptr<TFieldDef> def) {
  // A fieldNo of 0 is taken as unset and becomes the 1-based position, so the third definition
  // added gets 3.
  if (def->fieldNo == 0) def->fieldNo = static_cast<int>(fieldDefs_.size()) + 1;
  fieldDefs_.push_back(std::move(def));
}

bool TDataSet::HasDeclaredFields() const {
  // True once any field did not come from CreateFields.
  return std::any_of(fields_.begin(), fields_.end(), [](const auto& f) { return !f->autoCreated_; });
}

void TDataSet::CreateFields() {
  for (const auto& def : fieldDefs_) {
    // Definitions with an unknown type are skipped, and so are names that already have a field, so
    // declared fields win and a repeated call adds nothing new.
    if (def->dataType == TFieldType::ftUnknown || FindField(def->name)) continue;
    auto f = tilorm::CreateField(def->dataType, def->name, def->size);
    // A definition for which no field can be made is silently skipped.
    if (!f) continue;
    f->autoCreated_ = true;
    f->Required = def->required;
    f->dataSet_ = this;
    fields_.push_back(std::move(f));
  }
  RenumberFields();
}

bool TDataSet::TypesCompatible(TFieldType field, TFieldType column) const {
  return TypeGroup(field) == TypeGroup(column);
}

void TDataSet::BindFields(bool binding) {
  if (binding) {
    for (auto& f : fields_) {
      // Calculated fields have no storage column and are marked -1.
      if (f->IsCalculated()) {
        f->fieldNo_ = -1;
        continue;
      }
      const TFieldDef* def = nullptr;
      // The first definition whose name matches case-insensitively is used.
      for (const auto& d : fieldDefs_)
        if (SameText(d->name, f->FieldName)) {
          def = d.get();
          break;
        }
      if (!def) throw EDatabaseError(Format(kFieldNotFound, f->DisplayName().c_str()));
      if (!TypesCompatible(f->DataType(), def->dataType))
        throw EDatabaseError(Format(kFieldTypeMismatch, f->DisplayName().c_str(),
                                    TypeTitle(f->DataType()).c_str(), TypeTitle(def->dataType).c_str()));
      f->fieldNo_ = def->fieldNo;
    }
  } else {
    // Unbinding destroys every auto-created field, so pointers to them obtained earlier become
    // invalid; declared fields stay and lose their column number.
    fields_.erase(
        std::remove_if(fields_.begin(), fields_.end(), [](const auto& f) { return f->autoCreated_; }),
        fields_.end());
    for (auto& f : fields_) f->fieldNo_ = f->IsCalculated() ? -1 : 0;
  }
  // Runs after both branches because removing fields shifts positions and calculated-field
  // numbering.
  RenumberFields();
}

}  // namespace tilorm
