/*
 * Tests the document object that holds named definitions: fields, templates, field groups,
 * conditions, messages, description tables and tokens. Keys compare as exact strings. Adding an
 * existing key fails, and so does updating or deleting an absent one. Only field changes that
 * succeed mark the document modified, call the change listener and raise the revision. Storing a
 * counter value has none of these effects.
 */
#include "document/tarvo_doc.h"

#include <gtest/gtest.h>

namespace tarvo {
namespace {

// Builds a minimal constant ASCII field; the tests use its default value to tell one stored copy
// from another.
FieldDef Field(std::string name, std::string value = "") {
  FieldDef f;
  f.name = std::move(name);
  f.type = FieldType::CONSTANT;
  f.representation = Representation::ASCII;
  f.defaultValue = std::move(value);
  return f;
}

TEST(CTarvoDocTest, NewDocumentHasTheDocumentedDefaults) {
  CTarvoDoc doc;
  EXPECT_EQ(doc.VersionText(), "Tarvo  Version  3.11");
  EXPECT_TRUE(doc.PpdName().empty());
  EXPECT_TRUE(doc.DestSymProcess().empty());
  EXPECT_FALSE(doc.SimulateStation());
  // Options and comms settings compare equal to value-initialised structs, and the message length
  // prefix defaults to 2.
  EXPECT_EQ(doc.Options(), DocumentOptions{});
  EXPECT_EQ(doc.Comms(), CommsSettings{});
  EXPECT_EQ(doc.Comms().msgLengthLength, 2);
  EXPECT_TRUE(doc.Fields().empty());
  EXPECT_FALSE(doc.IsModified());
}

TEST(CTarvoDocTest, AddUpdateDeleteFollowTheirRules) {
  CTarvoDoc doc;
  int refreshes = 0;
  // The listener counts refreshes, so the test can see which calls triggered one.
  doc.SetChangeListener([&] { ++refreshes; });

  EXPECT_TRUE(doc.AddField(Field("PAN", "1")));
  EXPECT_TRUE(doc.IsModified());
  EXPECT_EQ(refreshes, 1);
  EXPECT_FALSE(doc.AddField(Field("PAN", "2")));  // exists
  EXPECT_EQ(doc.FindField("PAN")->defaultValue, "1");

  EXPECT_TRUE(doc.UpdateField(Field("PAN", "3")));
  EXPECT_EQ(doc.FindField("PAN")->defaultValue, "3");
  EXPECT_FALSE(doc.UpdateField(Field("STAN")));  // absent
  EXPECT_EQ(doc.FindField("STAN"), nullptr);

  EXPECT_FALSE(doc.DeleteField("STAN"));
  EXPECT_TRUE(doc.DeleteField("PAN"));
  EXPECT_EQ(doc.FindField("PAN"), nullptr);
  // Only the add, the update and the delete that succeeded are counted: 1 + 1 + 1 = 3.
  EXPECT_EQ(refreshes, 3);  // failures neither mark nor refresh
}

TEST(CTarvoDocTest, KeysCompareExactly) {
  CTarvoDoc doc;
  ASSERT_TRUE(doc.AddField(Field("PAN")));
  // Lookup is case sensitive and keeps trailing blanks, so PAN, pan and "PAN " are three distinct
  // keys.
  EXPECT_EQ(doc.FindField("pan"), nullptr);
  EXPECT_EQ(doc.FindField("PAN "), nullptr);
  EXPECT_TRUE(doc.AddField(Field("pan")));
  EXPECT_TRUE(doc.AddField(Field("PAN ")));
  EXPECT_EQ(doc.Fields().size(), 3u);
}

TEST(CTarvoDocTest, EveryCollectionAddsFindsAndDeletesByItsKey) {
  CTarvoDoc doc;
  Template t("T1");
  t.Append(std::make_unique<TemplateFieldEntry>("F"));
  EXPECT_TRUE(doc.AddTemplate(t));
  EXPECT_FALSE(doc.AddTemplate(t));
  ASSERT_NE(doc.FindTemplate("T1"), nullptr);
  EXPECT_EQ(*doc.FindTemplate("T1"), t);

  EXPECT_TRUE(doc.AddFieldGroup(FieldGroup{"G", "", true, false, {}}));
  EXPECT_TRUE(doc.AddCondition(Condition{"C", {}}));
  EXPECT_TRUE(doc.AddMessage(MessageDef{"M", "T1", "C", "", {}, {}}));
  EXPECT_TRUE(doc.AddDescriptionTable(DescriptionTable{"D", {{"00", "Approved"}}}));
  EXPECT_NE(doc.FindFieldGroup("G"), nullptr);
  EXPECT_NE(doc.FindCondition("C"), nullptr);
  EXPECT_NE(doc.FindMessage("M"), nullptr);
  EXPECT_NE(doc.FindDescriptionTable("D"), nullptr);

  // Tokens are keyed by buffer field, one blank, and ID.
  EXPECT_TRUE(doc.AddToken(TokenDef{"TKN", "B2", "EMV", "T1"}));
  EXPECT_TRUE(doc.AddToken(TokenDef{"TKN2", "B2", "EMV", "T1"}));
  // This token has the same buffer field and ID as the first one, so the key TKN B2 already exists
  // even though the name differs.
  EXPECT_FALSE(doc.AddToken(TokenDef{"TKN", "B2", "OTHER", "T1"}));
  ASSERT_NE(doc.FindToken("TKN B2"), nullptr);
  // The two-argument form builds the same key as the joined string.
  EXPECT_EQ(doc.FindToken("TKN", "B2")->name, "EMV");
  EXPECT_TRUE(doc.UpdateToken(TokenDef{"TKN", "B2", "CHANGED", "T1"}));
  EXPECT_EQ(doc.FindToken("TKN B2")->name, "CHANGED");
  EXPECT_TRUE(doc.DeleteToken("TKN B2"));
  EXPECT_EQ(doc.Tokens().size(), 1u);

  EXPECT_TRUE(doc.DeleteTemplate("T1"));
  EXPECT_TRUE(doc.DeleteFieldGroup("G"));
  EXPECT_TRUE(doc.DeleteCondition("C"));
  EXPECT_TRUE(doc.DeleteMessage("M"));
  EXPECT_TRUE(doc.DeleteDescriptionTable("D"));
  EXPECT_FALSE(doc.DeleteDescriptionTable("D"));
}

TEST(CTarvoDocTest, StoredDefinitionIsACopy) {
  CTarvoDoc doc;
  FieldDef f = Field("PAN", "1");
  ASSERT_TRUE(doc.AddField(f));
  // Changing the caller's copy after adding leaves the stored definition untouched.
  f.defaultValue = "changed";
  EXPECT_EQ(doc.FindField("PAN")->defaultValue, "1");
}

TEST(CTarvoDocTest, CounterValueIsStoredWithoutMarkingModified) {
  CTarvoDoc doc;
  ASSERT_TRUE(doc.AddField(Field("STAN", "7")));
  // Clearing the flag first lets the test see that StoreCounterValue does not set it again.
  doc.SetModified(false);
  EXPECT_TRUE(doc.StoreCounterValue("STAN", "8"));
  EXPECT_EQ(doc.FindField("STAN")->defaultValue, "8");
  EXPECT_FALSE(doc.IsModified());
  EXPECT_FALSE(doc.StoreCounterValue("NONE", "1"));
}

TEST(CTarvoDocTest, TokenBufferFieldIsTheLastOneInNameOrder) {
  CTarvoDoc doc;
  // With no token buffer field at all, the name is empty.
  doc.RefreshTokenBufferFieldName();
  EXPECT_EQ(doc.TokenBufferFieldName(), "");
  FieldDef a = Field("A-TKN");
  a.type = FieldType::TOKENBUFFER;
  FieldDef b = Field("B-TKN");
  b.type = FieldType::TOKENBUFFER;
  ASSERT_TRUE(doc.AddField(b));
  ASSERT_TRUE(doc.AddField(a));
  ASSERT_TRUE(doc.AddField(Field("C")));
  doc.RefreshTokenBufferFieldName();
  // B-TKN wins even though it was added first, because the choice follows name order rather than
  // insertion order; fields of other types, such as C, are ignored.
  EXPECT_EQ(doc.TokenBufferFieldName(), "B-TKN");
}

}  // namespace
}  // namespace tarvo

namespace tarvo {
namespace {

// Field lookups go through an index that must follow every change of the
// field collection, and the revision must grow with every change so that
// derived data kept elsewhere can tell that it is stale.
TEST(CTarvoDocTest, FieldLookupAndRevisionFollowEveryChange) {
  CTarvoDoc doc;
  // grew compares against the last snapshot and then takes a new one, so each call checks only the
  // changes since the previous call.
  std::uint64_t rev = doc.Revision();
  auto grew = [&] {
    const bool g = doc.Revision() > rev;
    rev = doc.Revision();
    return g;
  };
  for (int i = 0; i < 200; ++i) {
    ASSERT_TRUE(doc.AddField(Field("F" + std::to_string(i), std::to_string(i))));
    // A lookup right after each add shows that the index never lags behind the collection.
    ASSERT_NE(doc.FindField("F" + std::to_string(i)), nullptr);  // found right after each add
  }
  EXPECT_TRUE(grew());
  // Deleting every even name tests the index after removals from the middle.
  for (int i = 0; i < 200; i += 2) ASSERT_TRUE(doc.DeleteField("F" + std::to_string(i)));
  EXPECT_TRUE(grew());
  for (int i = 0; i < 200; ++i) {
    const FieldDef* f = doc.FindField("F" + std::to_string(i));
    if (i % 2 == 0) {
      EXPECT_EQ(f, nullptr) << i;
    } else {
      ASSERT_NE(f, nullptr) << i;
      EXPECT_EQ(f->defaultValue, std::to_string(i));
    }
  }
  EXPECT_TRUE(doc.UpdateField(Field("F1", "x")));
  EXPECT_TRUE(grew());
  EXPECT_EQ(doc.FindField("F1")->defaultValue, "x");
  EXPECT_TRUE(doc.StoreCounterValue("F1", "y"));
  EXPECT_FALSE(grew());  // a counter's value is state, not a definition
  EXPECT_EQ(doc.FindField("F1")->defaultValue, "y");
  EXPECT_FALSE(doc.DeleteField("F0"));
  EXPECT_FALSE(grew());  // a failed change is no change
  // Reset empties the fields and raises the revision; afterwards a name can be added again with a
  // new value.
  doc.Reset();
  EXPECT_TRUE(grew());
  EXPECT_EQ(doc.FindField("F1"), nullptr);
  EXPECT_TRUE(doc.AddField(Field("F1", "z")));
  EXPECT_EQ(doc.FindField("F1")->defaultValue, "z");
}

}  // namespace
}  // namespace tarvo
