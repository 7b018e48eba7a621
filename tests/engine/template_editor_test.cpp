#include "engine/template_editor.h"

#include <gtest/gtest.h>

#include "engine_test_support.h"

namespace tarvo {
namespace {

TemplateEntryInput FieldInput(std::string field) {
  TemplateEntryInput in;
  in.field = std::move(field);
  return in;
}

TEST(TemplateEditorEntry, InputsAreRefusedWithTheirMessages) {
  auto with = [](auto change) {
    TemplateEntryInput in = FieldInput("F");
    change(in);
    return TemplateEditor::BuildEntry(in).error;
  };
  EXPECT_EQ(with([](auto&) {}), "");
  EXPECT_EQ(with([](auto& in) { in.bitNumber = "193"; }), " Invalid Bit Number Value");
  EXPECT_EQ(with([](auto& in) { in.bitNumber = "x"; }), " Invalid Bit Number Value");
  EXPECT_EQ(with([](auto& in) { in.occursFromField = true; }), "Please Select A Field that will contain the Occurs Count ");
  EXPECT_EQ(with([](auto& in) { in.occurs = "0"; }), "Invalid Occurs Value, Expecting a value between 1 and 99 ");
  EXPECT_EQ(with([](auto& in) { in.occurs = "100"; }), "Invalid Occurs Value, Expecting a value between 1 and 99 ");
  EXPECT_EQ(with([](auto& in) { in.field.clear(); }), "Please Select a Field from the list ");
  EXPECT_EQ(with([](auto& in) { in.delimiter = true; }), "Please Select The Delimiter Representation from the list ");
  EXPECT_EQ(with([](auto& in) {
              in.delimiter = true;
              in.representation = DelimiterRepresentation::ASCII;
            }),
            "Please Enter the Delimiter Value");
  EXPECT_EQ(with([](auto& in) {
              in.delimiter = true;
              in.representation = DelimiterRepresentation::HEX;
              in.delimiterText = "0D0";
            }),
            "Invalid Hex. Value");
}

TEST(TemplateEditorEntry, RowsShowTheFiveColumns) {
  TemplateEntryInput in = FieldInput("PAN");
  in.bitNumber = "2";
  in.condition = "C";
  auto a = TemplateEditor::BuildEntry(in);
  EXPECT_EQ(TemplateEditor::Row(*a.entry), (std::array<std::string, 5>{"002", "PAN", "1", "C", "False"}));
  in = FieldInput("ITEM");
  in.occursFromField = true;
  in.occursField = "COUNT";
  in.optional = true;
  auto b = TemplateEditor::BuildEntry(in);
  EXPECT_EQ(TemplateEditor::Row(*b.entry), (std::array<std::string, 5>{" ", "ITEM", "COUNT", "", "True"}));
}

TEST(TemplateEditor, EditsAndStoresTemplates) {
  CTarvoDoc doc;
  doc.AddField(test::Ascii("A", 1));
  doc.AddField(test::Ascii("B", 1));
  RecordingNotifier notifier;
  TemplateEditor ed(doc, notifier);
  EXPECT_EQ(ed.InsertBeforeSelection(FieldInput("A")), "Please Select An Entry in the ListBox to Insert Before It");
  ed.name = "T";
  EXPECT_EQ(ed.Add().error, "Template is empty, Add failed ");
  ASSERT_EQ(ed.Append(FieldInput("A")), "");
  ASSERT_EQ(ed.Append(FieldInput("B")), "");
  EXPECT_FALSE(ed.CanMoveDown());
  EXPECT_TRUE(ed.CanMoveUp());
  ed.MoveUp();
  EXPECT_EQ(ed.working().at(0).DisplayText(), "B");
  EXPECT_FALSE(ed.CanMoveUp());
  ASSERT_EQ(ed.InsertBeforeSelection(FieldInput("MISSING")), "");
  auto refused = ed.Add();
  EXPECT_EQ(refused.error, "Field MISSING not found.");
  EXPECT_EQ(refused.status, "Template was not Added ");
  ed.selection = 0;
  ed.RemoveSelected();
  EXPECT_EQ(ed.Add().status, "Template was Added Successfully");
  EXPECT_EQ(ed.Add().error, "Template Already exist  s, Add Failed !  ");
  ed.name = "OTHER";
  EXPECT_EQ(ed.Update().error, "Template does not exist  , Update Failed !  ");
  ed.name.clear();
  EXPECT_EQ(ed.Add().error, "Fill in the Template name ");
  EXPECT_EQ(ed.Read("NONE").error, "Template does not exist  , Read Failed !");
  ASSERT_TRUE(ed.Read("T").ok);
  EXPECT_EQ(ed.working().size(), 2u);
  EXPECT_EQ(ed.Update().status, "Template was Updated Successfully");
  EXPECT_EQ(ed.Delete().status, "Template was Deleted Successfully");
  EXPECT_EQ(ed.Delete().status, "Template was not Deleted");
}

}  // namespace
}  // namespace tarvo
