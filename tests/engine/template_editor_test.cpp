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
    return TemplateEditor::BuildEntry(in).status();
  };
  EXPECT_TRUE(with([](auto&) {}).ok());
  EXPECT_EQ(with([](auto& in) { in.bitNumber = "193"; }).text(), " Invalid Bit Number Value");
  EXPECT_EQ(with([](auto& in) { in.bitNumber = "x"; }).text(), " Invalid Bit Number Value");
  EXPECT_EQ(with([](auto& in) { in.occursFromField = true; }).text(),
            "Please Select A Field that will contain the Occurs Count ");
  EXPECT_EQ(with([](auto& in) { in.occurs = "0"; }).text(),
            "Invalid Occurs Value, Expecting a value between 1 and 99 ");
  EXPECT_EQ(with([](auto& in) { in.occurs = "100"; }).text(),
            "Invalid Occurs Value, Expecting a value between 1 and 99 ");
  EXPECT_EQ(with([](auto& in) { in.field.clear(); }).text(), "Please Select a Field from the list ");
  EXPECT_EQ(with([](auto& in) { in.delimiter = true; }).text(),
            "Please Select The Delimiter Representation from the list ");
  EXPECT_EQ(with([](auto& in) {
              in.delimiter = true;
              in.representation = DelimiterRepresentation::ASCII;
            }).text(),
            "Please Enter the Delimiter Value");
  EXPECT_EQ(with([](auto& in) {
              in.delimiter = true;
              in.representation = DelimiterRepresentation::HEX;
              in.delimiterText = "0D0";
            }).text(),
            "Invalid Hex. Value");
}

TEST(TemplateEditorEntry, RowsShowTheFiveColumns) {
  TemplateEntryInput in = FieldInput("PAN");
  in.bitNumber = "2";
  in.condition = "C";
  auto a = TemplateEditor::BuildEntry(in);
  ASSERT_TRUE(a) << a.text();
  EXPECT_EQ(TemplateEditor::Row(**a), (std::array<std::string, 5>{"002", "PAN", "1", "C", "False"}));
  in = FieldInput("ITEM");
  in.occursFromField = true;
  in.occursField = "COUNT";
  in.optional = true;
  auto b = TemplateEditor::BuildEntry(in);
  ASSERT_TRUE(b) << b.text();
  EXPECT_EQ(TemplateEditor::Row(**b), (std::array<std::string, 5>{" ", "ITEM", "COUNT", "", "True"}));
}

TEST(TemplateEditor, EditsAndStoresTemplates) {
  CTarvoDoc doc;
  doc.AddField(test::Ascii("A", 1));
  doc.AddField(test::Ascii("B", 1));
  RecordingNotifier notifier;
  TemplateEditor ed(doc, notifier);
  EXPECT_EQ(ed.InsertBeforeSelection(FieldInput("A")).text(),
            "Please Select An Entry in the ListBox to Insert Before It");
  ed.name = "T";
  EXPECT_EQ(ed.Add().error, "Template is empty, Add failed ");
  ASSERT_TRUE(ed.Append(FieldInput("A")).ok());
  ASSERT_TRUE(ed.Append(FieldInput("B")).ok());
  EXPECT_FALSE(ed.CanMoveDown());
  EXPECT_TRUE(ed.CanMoveUp());
  ed.MoveUp();
  EXPECT_EQ(ed.working().at(0).DisplayText(), "B");
  EXPECT_FALSE(ed.CanMoveUp());
  ASSERT_TRUE(ed.InsertBeforeSelection(FieldInput("MISSING")).ok());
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

// A refused input reports its message and leaves the list and the selection
// as they were, whether appended or inserted.
TEST(TemplateEditor, RefusedEntriesChangeNothing) {
  CTarvoDoc doc;
  RecordingNotifier notifier;
  TemplateEditor ed(doc, notifier);
  ASSERT_TRUE(ed.Append(FieldInput("A")).ok());
  ASSERT_TRUE(ed.Append(FieldInput("B")).ok());
  ed.selection = 0;
  TemplateEntryInput bad = FieldInput("C");
  bad.occurs = "0";
  const auto append = ed.Append(bad);
  const auto insert = ed.InsertBeforeSelection(bad);
  for (const Status& refused : {append, insert}) {
    EXPECT_FALSE(refused.ok());
    EXPECT_EQ(refused.text(), "Invalid Occurs Value, Expecting a value between 1 and 99 ");
  }
  ASSERT_EQ(ed.working().size(), 2u);
  EXPECT_EQ(ed.working().at(0).DisplayText(), "A");
  EXPECT_EQ(ed.working().at(1).DisplayText(), "B");
  EXPECT_EQ(ed.selection, std::optional<std::size_t>(0));
}

}  // namespace
}  // namespace tarvo
