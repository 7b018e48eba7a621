/*
 * Tests CheckTemplate, which checks a template's entries against the document's field definitions
 * and reports the first problem as Status text, and TemplateEmbedsItself, which follows template
 * fields looking for a cycle. The fixture defines two fields of each bitmap kind, a plain field,
 * and two template fields. EMB-A embeds TA and EMB-B embeds TB, while TB contains EMB-A. Every
 * checked template is named TA, so an entry reaching EMB-A closes a loop back to it.
 */
#include "engine/template_check.h"

#include <gtest/gtest.h>

#include "engine_test_support.h"

namespace tarvo {
namespace {

class TemplateCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    doc.AddField(test::Field("P", FieldType::PRIBITMAP, Representation::BINARY, 8, "0000000000000000"));
    doc.AddField(test::Field("P2", FieldType::PRIBITMAP, Representation::BINARY, 8, "0000000000000000"));
    doc.AddField(test::Field("S", FieldType::SECBITMAP, Representation::BINARY, 8, "0000000000000000"));
    doc.AddField(test::Field("S2", FieldType::SECBITMAP, Representation::BINARY, 8, "0000000000000000"));
    doc.AddField(test::Field("R", FieldType::TRIBITMAP, Representation::BINARY, 8, "0000000000000000"));
    doc.AddField(test::Field("R2", FieldType::TRIBITMAP, Representation::BINARY, 8, "0000000000000000"));
    doc.AddField(test::Field("V", FieldType::VARBITMAP, Representation::BINARY, 2, "0000"));
    doc.AddField(test::Field("V2", FieldType::VARBITMAP, Representation::BINARY, 2, "0000"));
    doc.AddField(test::Ascii("F", 2));
    doc.AddField(test::TemplateField("EMB-A", "TA"));
    doc.AddField(test::TemplateField("EMB-B", "TB"));
    doc.AddTemplate(test::MakeTemplate("TB", {{"EMB-A"}}));
  }
  CTarvoDoc doc;
};

TEST_F(TemplateCheck, FirstProblemIsReported) {
  const struct {
    std::vector<test::E> entries;
    std::string expect;
  } cases[] = {
      {{{"P"}, {"F", 70}}, ""},  // only the absence of every bitmap is an error
      {{{"F[2]"}, {"#MSG-LENGTH"}, {"#MSG[3]"}}, ""},
      {{{"NOPE"}}, "Field NOPE not found."},
      {{{"P"}, {"P2"}, {"V"}}, "More than one primary bitmap in the same template."},
      {{{"S"}, {"S2"}}, "More than one secondery bitmap in the same template."},
      {{{"R"}, {"R2"}}, "More than one tritary bitmap in the same template."},
      {{{"V"}, {"V2"}}, "More than one variable bitmap in the same template."},
      {{{"P"}, {"V"}}, "Variable bitmap field cannot exist in the same template with other bitmap fields. ."},
      {{{"F", 3}}, "Some template entries have bit number and no bitmap fields defined in the template."},
      {{{"P"}, {"F", 193}}, "Invalid Bit Number 193 for F."},
      {{{"EMB-B"}}, "Template TA embeds itself."},  // TA -> TB -> TA
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expect);
    // The name TA matters, because EMB-B leads through TB back to TA.
    const Status checked = CheckTemplate(doc, test::MakeTemplate("TA", c.entries));
    EXPECT_EQ(checked.ok(), c.expect.empty());
    EXPECT_EQ(checked.text(), c.expect);
  }
}

TEST_F(TemplateCheck, DirectSelfEmbeddingIsRefused) {
  EXPECT_TRUE(TemplateEmbedsItself(doc, test::MakeTemplate("TA", {{"EMB-A"}})));
  // EMB-B reaches TB and then TA, never TC, so TC is not self-embedding.
  EXPECT_FALSE(TemplateEmbedsItself(doc, test::MakeTemplate("TC", {{"EMB-B"}})));
}

}  // namespace
}  // namespace tarvo
