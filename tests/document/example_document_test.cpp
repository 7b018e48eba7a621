// The bundled example document loads without a message, every field passes
// the editor's checks, every template names fields the document defines, and
// saving it loses nothing.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "document/tarvo_doc.h"
#include "model/notifier.h"

namespace tarvo {
namespace {

TEST(ExampleDocumentTest, Iso8583Base24LoadsValidatesAndIsCanonical) {
  const std::string path = std::string(TARVO_SOURCE_DIR) + "/examples/iso8583_base24.tarvo";
  CTarvoDoc doc;
  RecordingNotifier n;
  Status r = doc.Load(path, n);
  ASSERT_TRUE(r) << r.text();
  EXPECT_TRUE(n.messages.empty()) << n.messages.front();
  EXPECT_FALSE(doc.Fields().empty());
  for (const auto& [name, field] : doc.Fields()) {
    EXPECT_TRUE(field.Validate(doc.Options())) << name << ": " << field.Validate(doc.Options()).text();
  }
  for (const auto& [name, tmpl] : doc.Templates()) {
    for (const auto& entry : tmpl.entries()) {
      if (entry->kind() != TemplateEntryKind::Field) continue;
      const auto& fieldName = static_cast<const TemplateFieldEntry&>(*entry).fieldName;
      if (fieldName.starts_with("#")) continue;  // pseudo-fields
      EXPECT_NE(doc.FindField(fieldName), nullptr) << name << ": " << fieldName;
    }
  }
  CTarvoDoc again;
  ASSERT_TRUE(again.LoadFromBytes(doc.SaveToString(), n));
  EXPECT_EQ(again.Fields(), doc.Fields());
  EXPECT_EQ(again.Templates(), doc.Templates());
  EXPECT_EQ(again.Conditions(), doc.Conditions());
  EXPECT_EQ(again.Messages(), doc.Messages());
  EXPECT_EQ(again.FieldGroups(), doc.FieldGroups());
  EXPECT_EQ(again.DescriptionTables(), doc.DescriptionTables());
  EXPECT_EQ(again.Tokens(), doc.Tokens());
}

// The example frames with binary lengths, so saving it writes its Comms
// element exactly as the file has it (no element appears that it did not
// have), and what is saved loads and saves to the same bytes. The file lists
// some definitions in another order than the writer, which sorts them by
// name, so only the Comms element is compared with the file itself.
TEST(ExampleDocumentTest, SavedAgainByteForByte) {
  const std::string path = std::string(TARVO_SOURCE_DIR) + "/examples/iso8583_base24.tarvo";
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(bytes.empty());
  CTarvoDoc doc;
  RecordingNotifier n;
  ASSERT_TRUE(doc.LoadFromBytes(bytes, n));
  EXPECT_EQ(doc.Comms().msgLengthForm, 0);
  const std::string saved = doc.SaveToString();
  const auto comms = [](const std::string& xml) {
    const auto from = xml.find("    <Comms>");
    const auto to = xml.find("</Comms>\n");
    return from == std::string::npos || to == std::string::npos ? std::string() : xml.substr(from, to + 9 - from);
  };
  ASSERT_FALSE(comms(bytes).empty());
  EXPECT_EQ(comms(saved), comms(bytes));
  CTarvoDoc again;
  ASSERT_TRUE(again.LoadFromBytes(saved, n));
  EXPECT_EQ(again.SaveToString(), saved);
}

}  // namespace
}  // namespace tarvo
