// Validating a large document: 10,000 fields laid out by 100 templates of
// 100 fields, each template with a condition, a field group and a message
// definition, one description table per 100 fields, and a few broken names.
// One iteration is what `tarvo-cli doc validate` does after loading: the
// report records and their plain text. It has to stay well under a second.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "document/tarvo_doc.h"
#include "rules/document_report.h"

namespace {

using namespace tarvo;

constexpr int kTemplates = 100;
constexpr int kFieldsPerTemplate = 100;

std::string Name(const char* prefix, int i) { return prefix + std::to_string(i); }

const CTarvoDoc& LargeDocument() {
  static CTarvoDoc* doc = [] {
    auto* d = new CTarvoDoc;
    for (int t = 0; t < kTemplates; ++t) {
      Template tmpl(Name("TEMPLATE-", t));
      for (int i = 0; i < kFieldsPerTemplate; ++i) {
        FieldDef f;
        f.name = Name("FIELD-", t * kFieldsPerTemplate + i);
        f.type = FieldType::CONSTANT;
        f.representation = Representation::ASCII;
        f.length = 4;
        f.defaultValue = "ABCD";
        if (i == 0) f.descriptionTable = Name("TABLE-", t);
        (void)d->AddField(f);
        auto e = std::make_unique<TemplateFieldEntry>(f.name);
        e->bitNumber = static_cast<std::uint16_t>(i % 64 + 1);
        if (i == 1) e->condition = Name("COND-", t);
        tmpl.Append(std::move(e));
      }
      if (t % 10 == 0) tmpl.Append(std::make_unique<TemplateFieldEntry>("MISSING-FIELD"));
      (void)d->AddTemplate(std::move(tmpl));
      const std::string first = Name("FIELD-", t * kFieldsPerTemplate);
      (void)d->AddCondition({Name("COND-", t),
                             {{ConditionKind::COND_FLD_COMP, first, ConditionOperator::OPER_EQUAL, "ABCD"},
                              {ConditionKind::COND_AND, "", {}, ""},
                              {ConditionKind::COND_FLD_COMP, first + "-GONE", ConditionOperator::OPER_EQUAL, "X"}}});
      FieldGroup g;
      g.name = Name("GROUP-", t);
      for (int i = 0; i < 10; ++i)
        g.entries.push_back({Name("FIELD-", t * kFieldsPerTemplate + i), FieldGroupAction::REPLACE, "WXYZ"});
      (void)d->AddFieldGroup(g);
      DescriptionTable table{Name("TABLE-", t), {}};
      for (int k = 0; k < 20; ++k) table.entries.emplace(Name("K", k), Name("Text ", k));
      (void)d->AddDescriptionTable(table);
      (void)d->AddMessage({Name("MSG-", t), Name("TEMPLATE-", t), Name("COND-", t), Name("MSG-", (t + 1) % kTemplates),
                           {g.name}, {g.name}});
    }
    return d;
  }();
  return *doc;
}

void BM_ValidateTenThousandFields(benchmark::State& state) {
  const CTarvoDoc& doc = LargeDocument();
  std::size_t lines = 0;
  std::size_t errors = 0;
  for (auto _ : state) {
    const DocumentReport report = ValidateDocument(doc);
    const std::string text = ReportText(report);
    benchmark::DoNotOptimize(text.data());
    lines = report.records.size();
    errors = report.errors.size();
  }
  state.counters["fields"] = static_cast<double>(doc.Fields().size());
  state.counters["records"] = static_cast<double>(lines);
  state.counters["errors"] = static_cast<double>(errors);
}
BENCHMARK(BM_ValidateTenThousandFields)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
