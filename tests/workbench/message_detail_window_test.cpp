// The message detail window over a list of decoded messages: what it shows,
// stepping through the list, raw data, changing fields (and not changing
// them), a message that leaves the list while shown, search, copy, print
// and the raw view's field tips.
#include "workbench/message_detail_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

#include <memory>
#include <vector>

#include "document/tarvo_doc.h"
#include "engine/message_decoder.h"
#include "engine/message_instance.h"
#include "model/notifier.h"
#include "raw_viewer/vistrel_ctrl.h"
#include "utils/hex.h"
#include "widget_app.h"

namespace tarvo {
namespace {

// Builds a fixed-length ASCII constant field definition; callers then change type, representation
// or numeric as they need.
FieldDef Ascii(std::string name, std::uint16_t length) {
  FieldDef d;
  d.name = std::move(name);
  d.type = FieldType::CONSTANT;
  d.representation = Representation::ASCII;
  d.length = length;
  return d;
}

// MTI, a primary bitmap, PROC-CODE (3), AUTH-CODE (38), AMOUNT (4, numeric).
void FillDocument(CTarvoDoc& doc) {
  // Field definitions are added before the template and the condition that name them.
  doc.AddField(Ascii("MTI", 4));
  FieldDef bitmap = Ascii("P", 8);
  bitmap.type = FieldType::PRIBITMAP;
  bitmap.representation = Representation::BINARY;
  doc.AddField(bitmap);
  doc.AddField(Ascii("PROC-CODE", 6));
  doc.AddField(Ascii("AUTH-CODE", 6));
  // AMOUNT is marked numeric, and the modify test relies on the engine refusing a non-digit value
  // for it.
  FieldDef amount = Ascii("AMOUNT", 6);
  amount.numeric = true;
  doc.AddField(amount);
  Template t("T");
  // Template order sets the order of both the bytes and the rows. The numbers are bit numbers; MTI
  // and the bitmap use 0 and show an empty bit column, as the first test's rows expect.
  const std::pair<const char*, std::uint16_t> entries[] = {
      {"MTI", 0}, {"P", 0}, {"PROC-CODE", 3}, {"AMOUNT", 4}, {"AUTH-CODE", 38}};
  for (const auto& [name, bit] : entries) {
    auto entry = std::make_unique<TemplateFieldEntry>(name);
    entry->bitNumber = bit;
    t.Append(std::move(entry));
  }
  doc.AddTemplate(std::move(t));
  // Message AUTH is recognised under condition C, which asks only that MTI exists.
  doc.AddCondition(Condition{"C", {{ConditionKind::COND_FLD_COMP, "MTI", ConditionOperator::OPER_FIELD_EXISTS, {}}}});
  MessageDef m;
  m.name = "AUTH";
  m.templateName = "T";
  m.condition = "C";
  doc.AddMessage(m);
}

// A list of messages as a session's log would give them.
class ListSource final : public MessageViewSource {
 public:
  // Keeps a reference to the document that every decoded instance is built against, so the
  // document must outlive the source.
  explicit ListSource(CTarvoDoc& doc) : doc_(doc) {}

  // Builds 30 bytes: "0100" (4), the 8 bytes of the 16-digit hex bitmap, PROC-CODE "000000" (6),
  // the amount (6) and the auth code (6). They are decoded against the document, and a failed
  // Recognise fails the calling test.
  void Add(std::string_view auth, std::string_view amount = "000100") {
    std::string data = "0100" + *FromHex("3000000004000000") + "000000";
    data += amount;
    data += auth;
    auto m = std::make_unique<MessageInstance>(&doc_);
    EXPECT_TRUE(Recognise(*m, data));
    m->source = "HOST";
    m->destination = "Simulator";
    messages_.push_back(std::move(m));
  }
  // A raw entry keeps a null instance. raws_ is grown to the same length so the bytes sit at the
  // entry's own index, and decoded positions are left with empty strings.
  void AddRaw(std::string bytes) {
    messages_.push_back(nullptr);
    raws_.resize(messages_.size());
    raws_.back() = std::move(bytes);
  }
  // Removing frees the instance and records the position, so Held turns false for it while later
  // positions keep their numbers.
  void Remove(long position) { removed_.push_back(position); messages_[static_cast<std::size_t>(position)].reset(); }
  // Dereferences without a check, so it is only for positions that are still held and decoded.
  [[nodiscard]] MessageInstance& At(long position) { return *messages_[static_cast<std::size_t>(position)]; }

  // Returns nullopt for positions not held. A null instance gives an undecoded item with only its
  // raw bytes and the name "Unknown Message", which the window then shows.
  std::optional<MessageViewItem> Item(long position) override {
    if (!Held(position)) return std::nullopt;
    MessageViewItem item;
    item.changesAllowed = changesAllowed;
    if (MessageInstance* m = messages_[static_cast<std::size_t>(position)].get()) {
      item.decoded = true;
      item.lines = MakeFieldLines(*m);
      item.header = HeaderTextsOf(*m);
      item.raw = m->Bytes();
    } else {
      item.raw = raws_[static_cast<std::size_t>(position)];
      item.header.name = "Unknown Message";
    }
    return item;
  }
  bool Holds(long position) override { return Held(position); }
  // -1 at either end tells the window there is no neighbour; a removed neighbour also counts as
  // none and is not skipped over.
  long Previous(long position) override { return Held(position - 1) ? position - 1 : -1; }
  long Next(long position) override { return Held(position + 1) ? position + 1 : -1; }
  // Returns null both for positions not held and while changesAllowed is false, so the window then
  // has no instance to change.
  MessageInstance* Editable(long position) override {
    return Held(position) && changesAllowed ? messages_[static_cast<std::size_t>(position)].get() : nullptr;
  }
  // Records each position reported as changed, in order, for the tests to compare.
  void Changed(long position) override { changed.push_back(position); }

  bool changesAllowed = true;
  std::vector<long> changed;

 private:
  // Held means in range and not removed.
  bool Held(long position) const {
    return position >= 0 && position < static_cast<long>(messages_.size()) &&
           std::find(removed_.begin(), removed_.end(), position) == removed_.end();
  }
  CTarvoDoc& doc_;
  std::vector<std::unique_ptr<MessageInstance>> messages_;
  std::vector<std::string> raws_;
  std::vector<long> removed_;
};

class DetailWindow : public ::testing::Test {
 protected:
  // Positions 0 and 1 are decoded messages (AB1234 with amount 000100, and CD5678 with 000200);
  // position 2 is a 4-byte raw entry.
  void SetUp() override {
    testing::EnsureWidgetApp();
    FillDocument(doc);
    source.Add("AB1234");
    source.Add("CD5678", "000200");
    source.AddRaw(std::string("\x01raw", 4));
    // The settings file sits in the temporary directory, so the raw view's setting never touches
    // the user's own.
    settings = std::make_unique<QSettings>(dir.filePath(QStringLiteral("user.conf")), QSettings::IniFormat);
    window = std::make_unique<MessageDetailWindow>(source, notifier, settings.get());
    window->show();
  }
  // Reads the display text of the field model: column 0 is Off./Len/Bit, 1 the name and 2 the
  // bracketed value.
  QString Cell(int row, int column) const {
    return window->fieldView()->model()->index(row, column).data().toString();
  }
  int Rows() const { return window->fieldView()->model()->rowCount(); }
  // Returns -1 when no row has that name, for example while only raw data is shown.
  int RowOf(const QString& name) const {
    for (int row = 0; row < Rows(); ++row)
      if (Cell(row, 1) == name) return row;
    return -1;
  }

  CTarvoDoc doc;
  ListSource source{doc};
  RecordingNotifier notifier;
  QTemporaryDir dir;
  std::unique_ptr<QSettings> settings;  // the raw view's "ToolTip"
  // Declared last, so the window is destroyed before the source, notifier and settings it was
  // built with.
  std::unique_ptr<MessageDetailWindow> window;
};

TEST_F(DetailWindow, ShowsTheHeaderTheFieldLinesAndTheBytes) {
  ASSERT_TRUE(window->Open(0));
  EXPECT_EQ(window->windowTitle(), "Tarvo, Message Detail");
  EXPECT_EQ(window->sourceEdit()->text(), "HOST");
  EXPECT_EQ(window->destinationEdit()->text(), "Simulator");
  EXPECT_EQ(window->nameEdit()->text(), "AUTH");
  const QAbstractItemModel& model = *window->fieldView()->model();
  EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), "Off./Len/Bit");
  EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), "Field Name");
  EXPECT_EQ(model.headerData(2, Qt::Horizontal).toString(), "Field Value");
  // Offsets follow the byte layout built in Add: 0+4, 4+8, 12+6, 18+6 and 24+6, ending at 30,
  // which is also the raw view's size checked below. Bit numbers are right-aligned after the
  // offset and length.
  const std::vector<std::array<QString, 3>> want = {
      {"0000 0004   ", "MTI", "[0100]"},
      {"0004 0008   ", "P", "[3000000004000000]"},
      {"0012 0006  3", "PROC-CODE", "[000000]"},
      {"0018 0006  4", "AMOUNT", "[000100]"},
      {"0024 0006 38", "AUTH-CODE", "[AB1234]"},
  };
  ASSERT_EQ(Rows(), static_cast<int>(want.size()));
  for (int row = 0; row < Rows(); ++row)
    for (int column = 0; column < 3; ++column) EXPECT_EQ(Cell(row, column), want[row][column]) << row << column;
  EXPECT_EQ(window->rawView()->State().Data().size(), 30u);
}

TEST_F(DetailWindow, ArrowsStepThroughTheListKeepingTheRawDataChoice) {
  ASSERT_TRUE(window->Open(0));
  window->previousButton()->click();  // nothing before the first
  EXPECT_EQ(window->controller().position(), 0);
  window->rawDataBox()->setChecked(true);
  EXPECT_EQ(Rows(), 0);  // raw data only
  // The checked box survives the move to position 1, so the field model stays empty there too.
  window->nextButton()->click();
  EXPECT_EQ(window->controller().position(), 1);
  EXPECT_TRUE(window->rawDataBox()->isChecked());
  EXPECT_EQ(Rows(), 0);
  window->rawDataBox()->setChecked(false);
  EXPECT_EQ(Cell(RowOf("AUTH-CODE"), 2), "[CD5678]");
  window->nextButton()->click();  // a message that was not decoded: its bytes only
  EXPECT_EQ(window->nameEdit()->text(), "Unknown Message");
  EXPECT_EQ(Rows(), 0);
  // At position 2 Next finds no neighbour, so the position stays at 2.
  window->nextButton()->click();
  EXPECT_EQ(window->controller().position(), 2);
}

TEST_F(DetailWindow, ModifyFieldSetsTheValueOrShowsTheEnginesRefusal) {
  ASSERT_TRUE(window->Open(0));
  const int amount = RowOf("AMOUNT");
  // The hook replaces the modify dialog: it gets the row's field line and whether changes are
  // allowed, and returns the value to store.
  window->editHook = [](const FieldLine& line, bool allowed) -> std::optional<std::string> {
    EXPECT_EQ(line.name, "AMOUNT");
    EXPECT_TRUE(allowed);
    return "000999";
  };
  window->ActivateRow(amount);
  EXPECT_EQ(Cell(amount, 2), "[000999]");
  // The value reaches the source's instance, and the source is told that position 0 changed.
  EXPECT_EQ(source.At(0).FindFieldInstance("AMOUNT")->value, "000999");
  EXPECT_EQ(source.changed, std::vector<long>{0});

  // ApplyModify skips the dialog. The engine refuses the non-digit value for numeric AMOUNT, the
  // refusal arrives as one notifier message, and the earlier value stays.
  window->ApplyModify(amount, "12AB");  // not a number
  ASSERT_EQ(notifier.messages.size(), 1u);
  EXPECT_FALSE(notifier.messages[0].empty());
  EXPECT_EQ(source.At(0).FindFieldInstance("AMOUNT")->value, "000999");
}

TEST_F(DetailWindow, AWindowThatAllowsNoChangesNeverChangesTheMessage) {
  source.changesAllowed = false;
  ASSERT_TRUE(window->Open(0));
  const int auth = RowOf("AUTH-CODE");
  bool asked = false;
  // The hook is still asked, but with allowed set to false.
  window->editHook = [&](const FieldLine&, bool allowed) -> std::optional<std::string> {
    asked = true;
    EXPECT_FALSE(allowed);
    return "ZZZZZZ";
  };
  window->ActivateRow(auth);
  EXPECT_TRUE(asked);
  // Neither the hook's value nor a direct ApplyModify reaches the instance, because Editable gives
  // the window no instance to change.
  window->ApplyModify(auth, "ZZZZZZ");
  EXPECT_EQ(source.At(0).FindFieldInstance("AUTH-CODE")->value, "AB1234");
  EXPECT_TRUE(source.changed.empty());

  // Built directly to check what the user sees when changes are not allowed: a read-only box with
  // the value preselected, without its brackets.
  ModifyFieldDialog dialog(window->controller().lines()[static_cast<std::size_t>(auth)], false);
  EXPECT_TRUE(dialog.valueEdit()->isReadOnly());
  EXPECT_EQ(dialog.valueEdit()->selectedText(), "AB1234");
}

TEST_F(DetailWindow, DoubleClickOpensTheBitmapEditorForBitmapsAndNothingForRawBytes) {
  ASSERT_TRUE(window->Open(0));
  EXPECT_EQ(window->controller().ActionFor(RowOf("P")), FieldLineAction::Bitmap);
  EXPECT_EQ(window->controller().ActionFor(RowOf("MTI")), FieldLineAction::Modify);
  // Rows() is one past the last row, so no action applies there.
  EXPECT_EQ(window->controller().ActionFor(Rows()), FieldLineAction::None);
}

// The list lets the message go (the log was cleared): the window keeps its
// copy on screen and never reaches for the message again.
TEST_F(DetailWindow, AMessageThatLeavesTheListStaysShownAndCannotBeChanged) {
  ASSERT_TRUE(window->Open(0));
  source.Remove(0);  // the instance is freed
  // After SourceChanged the controller reports the message gone, but the window keeps the lines it
  // already shows.
  window->SourceChanged();
  EXPECT_TRUE(window->controller().gone());
  EXPECT_EQ(Cell(RowOf("AUTH-CODE"), 2), "[AB1234]");
  // With its own position gone there is no next message to step to, even though position 1 is
  // still held.
  EXPECT_FALSE(window->nextButton()->isEnabled());
  window->ApplyModify(RowOf("AUTH-CODE"), "XXXXXX");
  ASSERT_EQ(notifier.messages.size(), 1u);
  // The change is refused with kMessageGone instead of reaching the freed instance.
  EXPECT_EQ(notifier.messages[0], MessageDetailTexts::kMessageGone);
  window->CopyToClipboard();
  EXPECT_TRUE(QApplication::clipboard()->text().contains("[AB1234]"));
}

TEST_F(DetailWindow, CtrlFSearchesNamesAndValuesIgnoringCase) {
  ASSERT_TRUE(window->Open(0));
  // The search starts from the selected row.
  window->SelectRow(0);
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  // Ctrl+F has to reach the field view of the active window, hence the wait for activation above.
  QTest::keyClick(window->fieldView(), Qt::Key_F, Qt::ControlModifier);
  ASSERT_TRUE(window->searchDialog()->isVisible());
  EXPECT_EQ(window->searchDialog()->windowTitle(), "Search Message");
  // "auth" matches AUTH-CODE's name although the case differs; no other row's name or value holds
  // it.
  window->searchDialog()->findWhat()->setText("auth");
  window->searchDialog()->findNext()->click();
  EXPECT_EQ(window->selectedRow(), RowOf("AUTH-CODE"));
  window->searchDialog()->findWhat()->setText("0001");
  window->searchDialog()->findNext()->click();  // after the last hit, then from the top
  // Starting from AUTH-CODE, the last row, the search wraps to the top; the first value holding
  // "0001" is AMOUNT's [000100].
  EXPECT_EQ(window->selectedRow(), RowOf("AMOUNT"));
}

TEST_F(DetailWindow, CopyPutsTheTextOnTheClipboardAndSaysSo) {
  ASSERT_TRUE(window->Open(0));
  window->findChild<QPushButton*>(QStringLiteral("detailCopy"))->click();
  // item is the item the controller holds; the clipboard text must equal DetailCopyText over its
  // header and lines.
  const MessageViewItem& item = window->controller().item();
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), DetailCopyText(item.header, item.lines));
  EXPECT_EQ(notifier.messages, std::vector<std::string>{std::string(kCopiedToClipboardText)});

  window->nextButton()->click();
  window->nextButton()->click();  // not decoded: the bytes themselves
  window->CopyToClipboard();
  // The text is compared as Latin-1, so the leading control byte survives the round trip.
  EXPECT_EQ(QApplication::clipboard()->text().toLatin1(), QByteArray("\x01raw", 4));
}

TEST_F(DetailWindow, PrintGivesTheMessageAsShown) {
  ASSERT_TRUE(window->Open(0));
  std::vector<MessageViewItem> printed;
  // The hook receives the item that would be printed instead of a print dialog opening.
  window->printHook = [&](const MessageViewItem& item) { printed.push_back(item); };
  window->Print();
  window->rawDataBox()->setChecked(true);
  window->Print();
  ASSERT_EQ(printed.size(), 2u);
  EXPECT_TRUE(printed[0].decoded);
  EXPECT_FALSE(printed[1].decoded);  // raw data only prints the bytes
  // The item carries the same bytes either way.
  EXPECT_EQ(printed[1].raw, printed[0].raw);
}

TEST_F(DetailWindow, TheFieldUnderThePointerBecomesTheRawViewsTip) {
  ASSERT_TRUE(window->Open(0));
  // Offset 26 falls inside AUTH-CODE (bytes 24 to 29), so the tip names that field with its offset
  // and length.
  const auto tip = window->controller().TipAt(26);
  ASSERT_TRUE(tip);
  EXPECT_EQ(tip->text, "AUTH-CODE, length = 6");
  EXPECT_EQ(tip->offset, 24);
  EXPECT_EQ(tip->length, 6);
  // Offset 30 is one past the 30-byte message, so there is no tip.
  EXPECT_FALSE(window->controller().TipAt(30));
  // Emitting the raw view's own signal runs the same path as moving the pointer, and the view then
  // marks the field's span.
  emit window->rawView()->RbaChanged(26);
  EXPECT_EQ(window->rawView()->State().TipOffset(), 24);
  EXPECT_EQ(window->rawView()->State().TipLength(), 6);
}

}  // namespace
}  // namespace tarvo
