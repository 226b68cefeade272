#include "plugin/report.h"

#include <string>

#include "platform/codepage.h"
#include "run/run_state.h"

namespace VqUtils {

VqReport gReport;

VqReport::VqReport() = default;
VqReport::~VqReport() = default;

void VqReport::Clear() {
  fileName_.clear();
  quality_ = 1;
  items_.clear();
  published_.reset();
}

void VqReport::SetFileName(const char16_t* name) { fileName_ = name != nullptr ? name : u""; }

void VqReport::AddItem(const char16_t* label, const char16_t* value, const char16_t* note) {
  items_.push_back(Item{label != nullptr ? label : u"", value != nullptr ? value : u"",
                        note != nullptr ? note : u" "});
}

void VqReport::SetQuality(int32_t level) { quality_ = level; }

int32_t VqReport::Publish(const char16_t*** first, const char16_t*** second,
                          const char16_t*** third, const char16_t*** fourth) {
  auto fresh = std::make_unique<Published>();
  for (auto& texts : fresh->texts) texts.reserve(items_.size() + 1);
  auto add = [&](int column, std::u16string text) { fresh->texts[column].push_back(std::move(text)); };

  add(0, fileName_);
  add(1, u"");
  add(2, std::u16string(1, static_cast<char16_t>(u'0' + (quality_ % 10))));
  add(3, u"");
  for (const Item& item : items_) {
    add(0, item.label);
    add(1, item.value);
    add(2, u"");
    add(3, item.note);
  }
  // The texts no longer move: point the arrays at them and end each with a null entry.
  for (int column = 0; column < 4; ++column) {
    for (const std::u16string& text : fresh->texts[column]) fresh->rows[column].push_back(text.c_str());
    fresh->rows[column].push_back(nullptr);
  }
  published_ = std::move(fresh);

  const char16_t*** outputs[4] = {first, second, third, fourth};
  for (int column = 0; column < 4; ++column) {
    if (outputs[column] != nullptr) *outputs[column] = published_->rows[column].data();
  }
  return static_cast<int32_t>(items_.size() + 1);
}

}  // namespace VqUtils

int32_t ReportQuality(uint64_t rowsRecovered, uint64_t rowsDamaged) {
  if (rowsRecovered == 0) return 1;
  const double perDamaged =
      static_cast<double>(rowsRecovered) / (static_cast<double>(rowsDamaged) + 1.0);
  return perDamaged > 5.0 ? 3 : 2;
}

void BuildRecoveryReport(const char16_t*** first, const char16_t*** second,
                         const char16_t*** third, const char16_t*** fourth) {
  using VqUtils::gReport;
  gReport.Clear();
  if (qyv_gl.ReportFileName != nullptr) gReport.SetFileName(qyv_gl.ReportFileName);

  auto add = [](const char16_t* label, auto count) {
    if (count == 0) return;
    const std::u16string value = platform::FromUtf8(std::to_string(count));
    gReport.AddItem(label, value.c_str(), nullptr);
  };
  add(u"Tables", qyv_gl.TableCount);
  add(u"Rows", qyv_gl.RowsRecovered);
  add(u"Deleted rows", qyv_gl.DeletedRows);
  add(u"Versions not taken", qyv_gl.VersionsNotTaken);
  add(u"UDFs", qyv_gl.UdfCount);
  add(u"Exceptions", qyv_gl.ExceptionCount);
  add(u"Generators", qyv_gl.GeneratorCount);
  add(u"Domains", qyv_gl.DomainCount);
  add(u"Indexes", qyv_gl.IndexCount);
  add(u"Views", qyv_gl.ViewCount);
  add(u"Procedures", qyv_gl.ProcedureCount);
  add(u"Constraints", qyv_gl.ConstraintCount);
  add(u"Roles", qyv_gl.RoleCount);
  add(u"Triggers", qyv_gl.TriggerCount);
  // The database was locked for backup: the pages its delta file replaced, or that
  // the delta file was missing.
  add(u"Delta pages", qyv_gl.DeltaPages);
  add(u"Delta file missing", qyv_gl.DeltaMissing);

  gReport.SetQuality(ReportQuality(qyv_gl.RowsRecovered, qyv_gl.RowsDamaged));
  gReport.Publish(first, second, third, fourth);
}
