// The Qt toolkit with real widgets on the offscreen platform: layout, focus, texts, events,
// the posted message, and dialogs answered by the test.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <map>
#include <stdexcept>
#include <thread>

#include "platform/Cp1250.h"
#include "platform/FileSystem.h"
#include "platform/qt/QtDialogs.h"
#include "platform/qt/QtText.h"
#include "platform/qt/QtToolkit.h"
#include "tests/platform/qt/QtTestSupport.h"

namespace {

using namespace text::literals;
using platform::ControlId;
using qt_tests::DialogAnswerer;
using qt_tests::Pump;
using qt_tests::Recorder;

// The texts the window shows once created, and the longest texts it shows later.
const std::map<ControlId, std::string>& CreationTexts() {
  // Built once and shared by SetUp and the text-width test, so the layout checks measure the
  // longest texts the window shows.
  static const std::map<ControlId, std::string> texts = {
      {ControlId::kLabel7, std::string("Chci"_cp)},
      {ControlId::kRadioButton1, std::string("naskenovat stránky do souborů a odeslat je."_cp)},
      {ControlId::kRadioButton2, std::string("odeslat již naskenované soubory."_cp)},
      {ControlId::kRadioButton3, std::string("přidat k již naskenovaným další a odeslat."_cp)},
      {ControlId::kLabel5, std::string("Soubory k odeslání"_cp)},
      {ControlId::kButton4, std::string("Vyhledat..."_cp)},
      {ControlId::kLabel1, std::string("Barevnost"_cp)},
      {ControlId::kComboBox1, std::string("Stupně šedi"_cp)},
      {ControlId::kLabel2, std::string("Rozlišení"_cp)},
      {ControlId::kComboBox2, std::string("1200"_cp)},
      {ControlId::kEdit1, std::string("1200"_cp)},
      {ControlId::kLabel2a, std::string("dpi"_cp)},
      {ControlId::kLabel9,
       std::string("Pro rozpoznávání odpovědních listů je nutné ponechat\r\nbarevnost 'Stupně "
                   "šedi' a rozlišení 200."_cp)},
      {ControlId::kLabel11, std::string("Oboustranně"_cp)},
      {ControlId::kButton1, std::string("Skenovat z plochy"_cp)},
      {ControlId::kButton2, std::string("Skenovat z podavače"_cp)},
      {ControlId::kLabel6,
       std::string(
           "K odeslání připraveno 1234 stran ve složce\r\n.../dokumenty/Prelavka/sken_tmp12"_cp)},
      {ControlId::kLabel3, std::string("Učo"_cp)},
      {ControlId::kEdit2, std::string("1234567"_cp)},
      {ControlId::kLabel4, std::string("Průvodka"_cp)},
      {ControlId::kButton3, std::string("Odeslat"_cp)},
      {ControlId::kLabel8, std::string("Probíhá odesílání dat na server ZQ TRIMA ..."_cp)},
  };
  return texts;
}

class QtToolkitTest : public testing::Test {
 protected:
  void SetUp() override {
    // The recorder is attached before any text is set, so events from then on are recorded.
    toolkit_.SetEvents(&recorder_);
    for (const auto& [control, text] : CreationTexts()) toolkit_.SetText(control, text);
    toolkit_.SetCaption("Prelavka do ZQ TRIMA, verze 1.125"_cp);
  }

  // Shows the window and makes it the active one, so the keyboard focus moves for real.
  void ShowActive() {
    toolkit_.Show();
    QApplication::setActiveWindow(window());
    // A fatal assertion here returns only from this helper. The test goes on with a window that
    // may not be active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window(), 5000));
  }

  QWidget* window() { return toolkit_.window(); }
  QWidget* widget(ControlId control) { return toolkit_.widget(control); }
  // Clicks at the widget's centre, passing through Qt's real mouse event path.
  void ClickWidget(ControlId control) { QTest::mouseClick(widget(control), Qt::LeftButton); }

  platform::QtToolkit toolkit_;
  Recorder recorder_;
};

// --- Layout -------------------------------------------------------------------------------

TEST_F(QtToolkitTest, WindowIsFixedDialogOfTheDesignedSize) {
  EXPECT_EQ(window()->size(), QSize(platform::kClientWidth, platform::kClientHeight));
  // Equal minimum and maximum sizes make the window non-resizable.
  EXPECT_EQ(window()->minimumSize(), window()->maximumSize());
  const Qt::WindowFlags flags = window()->windowFlags();
  EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
  EXPECT_EQ(toolkit_.Caption(), "Prelavka do ZQ TRIMA, verze 1.125"_cp);
}

TEST_F(QtToolkitTest, EveryControlLiesInsideTheWindowAndNoneOverlaps) {
  const QRect client(0, 0, platform::kClientWidth, platform::kClientHeight);
  // The geometry is relative to the window, so it is checked against a client rectangle starting
  // at 0,0.
  for (const ControlId control : platform::AllControls()) {
    EXPECT_TRUE(client.contains(widget(control)->geometry()))
        << platform::ControlName(control) << " lies outside the window";
  }
  for (const ControlId a : platform::AllControls()) {
    for (const ControlId b : platform::AllControls()) {
      // Each unordered pair is visited once.
      if (a >= b) continue;
      // The two resolution controls share one place; only one of them is shown.
      if (a == ControlId::kComboBox2 && b == ControlId::kEdit1) {
        EXPECT_EQ(widget(a)->geometry(), widget(b)->geometry());
        continue;
      }
      // `QRect::intersects` is false for rectangles that only touch edge to edge, so neighbouring
      // controls may abut.
      EXPECT_FALSE(widget(a)->geometry().intersects(widget(b)->geometry()))
          << platform::ControlName(a) << " overlaps " << platform::ControlName(b);
    }
  }
}

TEST_F(QtToolkitTest, ControlsStandInTheirRowsFromLeftToRight) {
  const std::vector<std::vector<ControlId>> rows = {
      {ControlId::kLabel7, ControlId::kRadioButton1},
      {ControlId::kRadioButton2},
      {ControlId::kRadioButton3},
      {ControlId::kLabel5},
      {ControlId::kEdit3, ControlId::kButton4},
      {ControlId::kLabel1, ControlId::kComboBox1, ControlId::kLabel2, ControlId::kComboBox2,
       ControlId::kLabel2a},
      {ControlId::kLabel9},
      {ControlId::kCheckBox2, ControlId::kLabel11},
      {ControlId::kButton1, ControlId::kButton2},
      {ControlId::kLabel6},
      {ControlId::kLabel3, ControlId::kEdit2, ControlId::kLabel4, ControlId::kCheckBox1,
       ControlId::kButton3},
      {ControlId::kProgressBar1},
      {ControlId::kLabel8},
  };
  // Starts at -1, so the first row passes as long as its top is at 0 or below it.
  int previous_bottom = -1;
  for (const std::vector<ControlId>& row : rows) {
    int top = platform::kClientHeight;
    int bottom = 0;
    for (const ControlId control : row) {
      top = std::min(top, widget(control)->geometry().top());
      bottom = std::max(bottom, widget(control)->geometry().bottom());
    }
    // A row spans its tallest control. The next row's highest control must start strictly below
    // that span's last pixel row.
    EXPECT_GT(top, previous_bottom) << "row of " << platform::ControlName(row.front());
    previous_bottom = bottom;
    for (std::size_t i = 1; i < row.size(); ++i) {
      const QRect left = widget(row[i - 1])->geometry();
      const QRect right = widget(row[i])->geometry();
      // `right()` is the last pixel column, so controls in a row must not share a column.
      EXPECT_LT(left.right(), right.left()) << platform::ControlName(row[i]);
      // In one row: the vertical centres are within a few pixels of each other.
      EXPECT_LE(std::abs(left.center().y() - right.center().y()), 3)
          << platform::ControlName(row[i]);
    }
  }
}

// Width of the widest line of a text in the widget's font.
int TextWidth(QWidget* widget, const QString& text) {
  int widest = 0;
  // Display text uses LF line breaks, so each line is measured separately and the widest one
  // counts.
  for (const QString& line : text.split(QLatin1Char('\n'))) {
    widest = std::max(widest, widget->fontMetrics().horizontalAdvance(line));
  }
  return widest;
}

TEST_F(QtToolkitTest, TextsAreNotCutAtTheWindowFont) {
  // The window font must resolve to 11 pixels; the widths below are only meaningful at that size.
  EXPECT_EQ(QFontInfo(window()->font()).pixelSize(), 11);
  for (const auto& [control, text] : CreationTexts()) {
    QWidget* target = widget(control);
    const QString shown = platform::ToDisplayText(text);
    // For example, a text with one line break gives 2 lines, which must fit twice the font height.
    const int lines = static_cast<int>(shown.count(QLatin1Char('\n'))) + 1;
    const char* name = platform::ControlName(control).data();
    if (auto* label = qobject_cast<QLabel*>(target)) {
      EXPECT_LE(TextWidth(label, shown), label->contentsRect().width()) << name;
      EXPECT_LE(lines * label->fontMetrics().height(), label->contentsRect().height()) << name;
    } else if (qobject_cast<QRadioButton*>(target) != nullptr ||
               qobject_cast<QCheckBox*>(target) != nullptr) {
      // Radio buttons and check boxes include their indicator in sizeHint, so the whole hint must
      // fit.
      EXPECT_LE(target->sizeHint().width(), target->width()) << name;
      EXPECT_LE(target->sizeHint().height(), target->height()) << name;
    } else if (auto* button = qobject_cast<QPushButton*>(target)) {
      // Margin and frame apply on both sides, hence twice their sum.
      const int margins =
          2 * (button->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button) +
               button->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button));
      EXPECT_LE(TextWidth(button, shown) + margins, button->width()) << name;
      EXPECT_LE(button->minimumSizeHint().height(), button->height()) << name;
    } else if (auto* combo = qobject_cast<QComboBox*>(target)) {
      // An editable, framed option is built so the style reports the area where the text is
      // actually drawn, which excludes the arrow.
      QStyleOptionComboBox option;
      option.initFrom(combo);
      option.editable = true;
      option.frame = true;
      option.subControls = QStyle::SC_All;
      const QRect field = combo->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                         QStyle::SC_ComboBoxEditField, combo);
      for (const QString& item :
           {shown, QStringLiteral("Barevně"), QStringLiteral("Stupně šedi")}) {
        // kComboBox1 must also fit both items it can hold; kComboBox2 only its own number.
        if (control == ControlId::kComboBox2 && item != shown) continue;
        // The edit field draws its text with a margin of 2 pixels on each side.
        EXPECT_LE(TextWidth(combo, item) + 4, field.width()) << name << " " << item.toStdString();
      }
      EXPECT_LE(combo->minimumSizeHint().height(), combo->height()) << name;
    } else if (auto* edit = qobject_cast<QLineEdit*>(target)) {
      // A fixed 8-pixel allowance covers the line edit's frame and inner text margins.
      EXPECT_LE(TextWidth(edit, shown) + 8, edit->width()) << name;
      EXPECT_LE(edit->minimumSizeHint().height(), edit->height()) << name;
    }
  }
}

TEST_F(QtToolkitTest, KeyboardFocusFollowsTheDesignedOrder) {
  const std::vector<ControlId> expected = {
      ControlId::kRadioButton1, ControlId::kRadioButton2, ControlId::kRadioButton3,
      ControlId::kEdit3,        ControlId::kButton4,      ControlId::kComboBox1,
      ControlId::kComboBox2,    ControlId::kEdit1,        ControlId::kCheckBox2,
      ControlId::kButton1,      ControlId::kButton2,      ControlId::kEdit2,
      ControlId::kCheckBox1,    ControlId::kButton3};
  // Maps widgets back to control ids so that focus-chain entries that are not controls can be
  // skipped.
  std::map<QWidget*, ControlId> controls;
  for (const ControlId control : platform::AllControls()) controls[widget(control)] = control;

  std::vector<ControlId> order;
  QWidget* current = widget(ControlId::kRadioButton1);
  do {
    const auto found = controls.find(current);
    // Widgets that cannot take Tab focus stay in the chain but are skipped, as the Tab key would
    // skip them.
    if (found != controls.end() && (current->focusPolicy() & Qt::TabFocus)) {
      order.push_back(found->second);
    }
    current = current->nextInFocusChain();
  } while (current != widget(ControlId::kRadioButton1) && order.size() <= controls.size());
  EXPECT_EQ(order, expected);
  for (const ControlId control : platform::AllControls()) {
    // Labels must never take focus, or Tab would stop on them.
    if (qobject_cast<QLabel*>(widget(control)) != nullptr) {
      EXPECT_EQ(widget(control)->focusPolicy(), Qt::NoFocus) << platform::ControlName(control);
    }
  }
}

// --- Control state ------------------------------------------------------------------------

TEST_F(QtToolkitTest, TextsCrossInCp1250AndShowAsUnicode) {
  const std::string czech = std::string("Příliš žluťoučký kůň úpěl ďábelské ódy"_cp);
  for (const ControlId control :
       {ControlId::kEdit3, ControlId::kComboBox1, ControlId::kLabel6, ControlId::kButton3}) {
    // Covers an edit box, a drop-down, a label and a button, since each kind stores its text
    // differently.
    toolkit_.SetText(control, czech);
    EXPECT_EQ(toolkit_.Text(control), czech) << platform::ControlName(control);
  }
  EXPECT_EQ(static_cast<QLineEdit*>(widget(ControlId::kEdit3))->text(),
            QString::fromUtf8("Příliš žluťoučký kůň úpěl ďábelské ódy"));
  // Typed characters cp1250 lacks read as "?"; a label keeps the CR LF it was given.
  static_cast<QLineEdit*>(widget(ControlId::kEdit2))->setText(QString::fromUtf8("12€3ж"));
  // The literal is split so that "3" is not read as part of the `\x80` escape. The euro sign
  // arrives as that single cp1250 byte, and the Cyrillic letter arrives as "?".
  EXPECT_EQ(toolkit_.Text(ControlId::kEdit2),
            "12\x80"
            "3?");
  toolkit_.SetText(ControlId::kLabel6, "a\r\nb & c");
  EXPECT_EQ(toolkit_.Text(ControlId::kLabel6), "a\r\nb & c");
  // The widget shows a bare LF, while Text restores the CR LF it was given.
  EXPECT_EQ(static_cast<QLabel*>(widget(ControlId::kLabel6))->text(), QStringLiteral("a\nb & c"));
  toolkit_.SetText(ControlId::kButton3, "A & B");
  EXPECT_EQ(toolkit_.Text(ControlId::kButton3), "A & B");
  // The widget doubles '&' so that it displays literally rather than as a mnemonic; Text returns
  // the single '&'.
  EXPECT_EQ(static_cast<QPushButton*>(widget(ControlId::kButton3))->text(),
            QStringLiteral("A && B"));
}

TEST_F(QtToolkitTest, TheFolderBoxCarriesPathsWithCharactersCp1250Lacks) {
  const std::filesystem::path folder(u8"/home/J\u00f8rgen/\u0441\u043a\u0430\u043d\u044b");
  // SetPathText bypasses cp1250, so the widget shows every character of the path.
  toolkit_.SetPathText(ControlId::kEdit3, folder);
  EXPECT_EQ(static_cast<QLineEdit*>(widget(ControlId::kEdit3))->text(),
            QString::fromUtf8("/home/Jørgen/сканы"));
  EXPECT_EQ(toolkit_.PathText(ControlId::kEdit3).native(), folder.native());
  // The cp1250 view of the same box replaces each character cp1250 lacks with '?': one for ø and
  // five for the five Cyrillic letters.
  EXPECT_EQ(toolkit_.Text(ControlId::kEdit3), "/home/J?rgen/?????");
  // Typed by the user: the same path comes back.
  static_cast<QLineEdit*>(widget(ControlId::kEdit3))->setText(QString::fromUtf8("/tmp/Prøve"));
  EXPECT_EQ(toolkit_.PathText(ControlId::kEdit3).native(),
            std::filesystem::path(u8"/tmp/Pr\u00f8ve").native());
}

TEST_F(QtToolkitTest, AddingItemsKeepsTheTextOfTheDropDownBox) {
  toolkit_.SetText(ControlId::kComboBox1, "Stupně šedi"_cp);
  toolkit_.AddItem(ControlId::kComboBox1, "Barevně"_cp);
  // A duplicate of the current text is added as a second item, yet the shown text does not change.
  toolkit_.AddItem(ControlId::kComboBox1, "Stupně šedi"_cp);
  EXPECT_EQ(toolkit_.Text(ControlId::kComboBox1), "Stupně šedi"_cp);
  EXPECT_EQ(toolkit_.Items(ControlId::kComboBox1),
            (std::vector<std::string>{std::string("Barevně"_cp), std::string("Stupně šedi"_cp)}));
  toolkit_.SetText(ControlId::kComboBox2, "");
  toolkit_.AddItem(ControlId::kComboBox2, "300");
  // Adding an item to a box with empty text leaves it empty rather than selecting the new item.
  EXPECT_EQ(toolkit_.Text(ControlId::kComboBox2), "");
}

TEST_F(QtToolkitTest, RadioButtonsAreExclusiveAndCanAllBeUnchecked) {
  toolkit_.SetChecked(ControlId::kRadioButton1, true);
  // Checking a second radio button clears the first, so the three form one exclusive group.
  toolkit_.SetChecked(ControlId::kRadioButton3, true);
  EXPECT_FALSE(toolkit_.Checked(ControlId::kRadioButton1));
  EXPECT_TRUE(toolkit_.Checked(ControlId::kRadioButton3));
  // Unchecking the only checked radio button is allowed and leaves none checked.
  toolkit_.SetChecked(ControlId::kRadioButton3, false);
  EXPECT_FALSE(toolkit_.Checked(ControlId::kRadioButton3));
  toolkit_.SetChecked(ControlId::kRadioButton2, true);
  EXPECT_TRUE(toolkit_.Checked(ControlId::kRadioButton2));
  // The check box is outside the radio group and does not disturb it.
  toolkit_.SetChecked(ControlId::kCheckBox1, true);
  EXPECT_TRUE(toolkit_.Checked(ControlId::kCheckBox1));
  EXPECT_TRUE(toolkit_.Checked(ControlId::kRadioButton2));
}

TEST_F(QtToolkitTest, VisibilityAndProgressAreTheControls) {
  toolkit_.SetVisible(ControlId::kComboBox2, false);
  EXPECT_FALSE(toolkit_.Visible(ControlId::kComboBox2));
  // Visible reports the control's own flag, not `isVisible()`, which is false while the window is
  // hidden.
  EXPECT_TRUE(toolkit_.Visible(ControlId::kEdit1));  // before the window is shown, too
  ShowActive();
  EXPECT_FALSE(widget(ControlId::kComboBox2)->isVisible());
  EXPECT_TRUE(widget(ControlId::kEdit1)->isVisible());
  toolkit_.SetPosition(ControlId::kProgressBar1, 40);
  EXPECT_EQ(toolkit_.Position(ControlId::kProgressBar1), 40);
  // A value above the range reads back as kProgressMaximum.
  toolkit_.SetPosition(ControlId::kProgressBar1, 250);
  EXPECT_EQ(toolkit_.Position(ControlId::kProgressBar1), platform::kProgressMaximum);
}

TEST_F(QtToolkitTest, MinimiseRestoreAndHandle) {
  // The native handle already exists before Show and must stay the same afterwards.
  void* const handle = toolkit_.NativeHandle();
  EXPECT_NE(handle, nullptr);
  ShowActive();
  EXPECT_EQ(toolkit_.NativeHandle(), handle);
  // WindowState reports 0 for normal and 1 for minimised.
  EXPECT_EQ(toolkit_.WindowState(), 0);
  toolkit_.Minimize();
  EXPECT_TRUE(window()->isMinimized());
  EXPECT_EQ(toolkit_.WindowState(), 1);
  toolkit_.Restore();
  EXPECT_FALSE(window()->isMinimized());
  EXPECT_EQ(toolkit_.WindowState(), 0);
  toolkit_.BringToForeground();
  toolkit_.Repaint();
  EXPECT_TRUE(window()->isVisible());
}

// --- Events -------------------------------------------------------------------------------

TEST_F(QtToolkitTest, ClicksOfEnabledControlsAndLabelsReachTheController) {
  ShowActive();
  // The handler records the check box state seen at click time, proving the toggle happens before
  // the controller is told.
  recorder_.on_click = [&](ControlId control) {
    // A check box has changed its state when its click arrives.
    if (control == ControlId::kCheckBox2) {
      recorder_.events.push_back(toolkit_.Checked(ControlId::kCheckBox2) ? "checked" : "clear");
    }
  };
  ClickWidget(ControlId::kLabel4);
  ClickWidget(ControlId::kLabel11);
  ClickWidget(ControlId::kCheckBox2);
  ClickWidget(ControlId::kRadioButton2);
  ClickWidget(ControlId::kButton3);
  // Disabled controls, labels included, must deliver no further clicks; the last two clicks add
  // nothing.
  toolkit_.SetEnabled(ControlId::kButton3, false);
  toolkit_.SetEnabled(ControlId::kLabel4, false);
  ClickWidget(ControlId::kButton3);
  ClickWidget(ControlId::kLabel4);
  EXPECT_EQ(recorder_.events,
            (std::vector<std::string>{"Click Label4", "Click Label11", "Click CheckBox2", "checked",
                                      "Click RadioButton2", "Click Button3"}));
  EXPECT_TRUE(toolkit_.Checked(ControlId::kRadioButton2));
  EXPECT_FALSE(toolkit_.Enabled(ControlId::kButton3));
}

TEST_F(QtToolkitTest, LeavingTheFolderBoxIsReportedButNotOpeningABox) {
  ShowActive();
  toolkit_.SetFocus(ControlId::kEdit3);
  // Pump lets the focus change settle before it is asserted.
  Pump();
  ASSERT_EQ(QApplication::focusWidget(), widget(ControlId::kEdit3));
  // A modal box takes the focus with its window: the folder box is not left.
  DialogAnswerer answerer({qt_tests::Accept});
  toolkit_.MessageBox("Zpráva"_cp);
  Pump();
  // Focus moving into the box's own window must not report that the folder box was left.
  EXPECT_EQ(recorder_.events, std::vector<std::string>{});
  // A click on the button moves the focus away from it.
  QApplication::setActiveWindow(window());
  ASSERT_TRUE(QTest::qWaitForWindowActive(window(), 5000));
  toolkit_.SetFocus(ControlId::kEdit3);
  Pump();
  ClickWidget(ControlId::kButton4);
  // The focus loss is reported before the click, so the controller can act on the folder text
  // first.
  EXPECT_EQ(recorder_.events, (std::vector<std::string>{"FocusLeft Edit3", "Click Button4"}));
}

TEST_F(QtToolkitTest, PostedMessageRunsAfterTheCurrentEvent) {
  ShowActive();
  recorder_.on_click = [&](ControlId) {
    // Posting from inside a handler must queue the message, not run it before the handler returns.
    toolkit_.PostMessage(platform::kFolderBoxCommitMessage);
    recorder_.events.push_back("handler ends");
  };
  ClickWidget(ControlId::kButton3);
  EXPECT_EQ(recorder_.events, (std::vector<std::string>{"Click Button3", "handler ends"}));
  Pump();
  // "Message 32769" is how kFolderBoxCommitMessage prints, so this test also fixes that constant's
  // value.
  EXPECT_EQ(recorder_.events,
            (std::vector<std::string>{"Click Button3", "handler ends", "Message 32769"}));
}

TEST_F(QtToolkitTest, PostedMessageRunsInsideAModalBox) {
  ShowActive();
  recorder_.on_click = [&](ControlId) {
    toolkit_.PostMessage(platform::kFolderBoxCommitMessage);
    toolkit_.MessageBox("Zpráva"_cp);
    recorder_.events.push_back("box closed");
  };
  // The box is answered only once the message has run in its nested loop.
  DialogAnswerer answerer({[&](QWidget* box) {
    Pump(std::chrono::milliseconds(50));
    recorder_.events.push_back("answering");
    qt_tests::Accept(box);
  }});
  ClickWidget(ControlId::kButton3);
  EXPECT_EQ(recorder_.events, (std::vector<std::string>{"Click Button3", "Message 32769",
                                                        "answering", "box closed"}));
}

TEST_F(QtToolkitTest, MessagesPostedFromAnotherThreadRunOnTheWindowsThread) {
  // A source manager that calls back may do so on a thread of its own.
  std::thread::id handled_on;
  recorder_.on_message = [&](unsigned) { handled_on = std::this_thread::get_id(); };
  // The thread is joined before checking, so the message is certainly posted but not yet handled.
  std::thread poster([&] { toolkit_.PostMessage(platform::kFolderBoxCommitMessage + 0xFF); });
  poster.join();
  // Posting from another thread must only queue; nothing runs until the window's thread processes
  // messages.
  EXPECT_TRUE(recorder_.events.empty());
  toolkit_.ProcessMessages();
  // 32769 + 0xFF gives 33024, so the full value crosses threads unchanged.
  EXPECT_EQ(recorder_.events, std::vector<std::string>{"Message 33024"});
  EXPECT_EQ(handled_on, std::this_thread::get_id());
}

TEST_F(QtToolkitTest, ProcessMessagesRunsPostedMessages) {
  // The window is never shown, so ProcessMessages must deliver messages on its own.
  toolkit_.PostMessage(7);
  toolkit_.ProcessMessages();
  EXPECT_EQ(recorder_.events, std::vector<std::string>{"Message 7"});
}

TEST_F(QtToolkitTest, EscapeReachesTheControllerFromAnyControlAndWithEveryControlDisabled) {
  ShowActive();
  // The keyboard focus in a box that edits text, then on a button.
  for (const ControlId control : {ControlId::kEdit2, ControlId::kComboBox1, ControlId::kButton3}) {
    toolkit_.SetFocus(control);
    Pump();
    ASSERT_EQ(QApplication::focusWidget(), widget(control)) << platform::ControlName(control);
    // Each Escape goes to the focused widget; line edits and combo boxes must not swallow it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  }
  EXPECT_EQ(recorder_.events, (std::vector<std::string>{"Escape", "Escape", "Escape"}));
  // A send disables the controls: no control keeps the focus, the window still hears Escape.
  recorder_.events.clear();
  for (const ControlId control : platform::AllControls()) toolkit_.SetEnabled(control, false);
  // Pump gives Qt time to move focus off the disabled controls before the receiver is picked.
  Pump();
  QWidget* receiver =
      QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : window();
  EXPECT_FALSE(receiver->isEnabled() && receiver != window())
      << "a disabled control kept the focus";
  QTest::keyClick(receiver, Qt::Key_Escape);
  // Other keys are not Escape.
  QTest::keyClick(receiver, Qt::Key_Return);
  QTest::keyClick(receiver, Qt::Key_Escape, Qt::ShiftModifier);
  EXPECT_EQ(recorder_.events, std::vector<std::string>{"Escape"});
  EXPECT_TRUE(window()->isVisible());
}

TEST_F(QtToolkitTest, EscapeRunsInsideTheNestedLoopOfAClickHandler) {
  ShowActive();
  // The send's nested loop: its handler disables the window and processes messages until the
  // controller hears Escape (or gives up).
  bool heard_in_loop = false;
  recorder_.on_click = [&](ControlId) {
    for (const ControlId control : platform::AllControls()) toolkit_.SetEnabled(control, false);
    toolkit_.SetEnabled(ControlId::kButton3, true);
    // The outer event loop is blocked by this handler, so the single-shot timer can fire only
    // through ProcessMessages.
    QTimer::singleShot(30, [&] { QTest::keyClick(window(), Qt::Key_Escape); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
      toolkit_.ProcessMessages();
      // `events` is not empty here, because Click records "Click Button3" before calling this
      // handler.
      if (recorder_.events.back() == "Escape") {
        heard_in_loop = true;
        break;
      }
      // Sleeping between passes keeps the loop from spinning; the 5-second deadline stops it if
      // Escape never arrives.
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  };
  ClickWidget(ControlId::kButton3);
  EXPECT_TRUE(heard_in_loop);
  EXPECT_EQ(recorder_.events, (std::vector<std::string>{"Click Button3", "Escape"}));
}

TEST_F(QtToolkitTest, EscapeInAModalBoxClosesTheBoxAndNotTheWindowsSend) {
  ShowActive();
  // Escape alone must close the box, so the answer presses no button.
  DialogAnswerer answerer({[&](QWidget* box) { QTest::keyClick(box, Qt::Key_Escape); }});
  toolkit_.MessageBox("Odesílání bylo zrušeno."_cp);
  Pump();
  // The box consumes the Escape; the controller must not hear it as a cancel of the send.
  EXPECT_EQ(recorder_.events, std::vector<std::string>{});
  EXPECT_TRUE(window()->isVisible());
}

TEST_F(QtToolkitTest, AnErrorLeavingAHandlerShowsTheErrorBoxAndTheProgramGoesOn) {
  ShowActive();
  toolkit_.SetApplicationTitle("");
  recorder_.on_click = [](ControlId) {
    // The exception leaves the handler; the toolkit must catch it and show it rather than end the
    // program.
    throw platform::IoError(std::string("Chyba zápisu do souboru"_cp));
  };
  QString shown;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  DialogAnswerer answerer({[&](QWidget* dialog) {
    auto* box = qobject_cast<QMessageBox*>(dialog);
    // If this fails, the answer returns without closing the box, and the answerer's deadline
    // rejects it.
    ASSERT_NE(box, nullptr);
    shown = box->text();
    icon = box->icon();
    qt_tests::Accept(box);
  }});
  ClickWidget(ControlId::kButton3);
  EXPECT_EQ(shown, QString::fromUtf8("Chyba zápisu do souboru"));
  EXPECT_EQ(icon, QMessageBox::Critical);
  // Clearing the handler checks that clicks still reach the controller after the error box.
  recorder_.on_click = nullptr;
  ClickWidget(ControlId::kButton1);
  EXPECT_EQ(recorder_.events.back(), "Click Button1");
}

// --- Dialogs ------------------------------------------------------------------------------

TEST_F(QtToolkitTest, MessageBoxHasOneOkButtonNoIconAndTheApplicationTitle) {
  toolkit_.SetApplicationTitle("Prelavka do ZQ TRIMA, verze 1.125"_cp);
  struct Seen {
    QString caption, text;
    // Starts as Critical so that the NoIcon expectation proves the box set its icon.
    QMessageBox::Icon icon = QMessageBox::Critical;
    qsizetype buttons = 0;
    bool application_modal = false;
  } seen;
  DialogAnswerer answerer({[&](QWidget* dialog) {
    auto* box = qobject_cast<QMessageBox*>(dialog);
    ASSERT_NE(box, nullptr);
    seen = {box->windowTitle(), box->text(), box->icon(), box->buttons().size(),
            box->windowModality() == Qt::ApplicationModal};
    qt_tests::Accept(box);
  }});
  // CR LF in the text must reach the box as a single LF.
  toolkit_.MessageBox("Zatím nic k odeslání.\r\nDruhý řádek"_cp);
  EXPECT_EQ(seen.caption, QString::fromUtf8("Prelavka do ZQ TRIMA, verze 1.125"));
  EXPECT_EQ(seen.text, QString::fromUtf8("Zatím nic k odeslání.\nDruhý řádek"));
  EXPECT_EQ(seen.icon, QMessageBox::NoIcon);
  EXPECT_EQ(seen.buttons, 1);
  EXPECT_TRUE(seen.application_modal);
}

class QtFolderDialogTest : public QtToolkitTest {
 protected:
  void SetUp() override {
    QtToolkitTest::SetUp();
    // QTemporaryDir removes the folder and everything in it when the fixture is destroyed.
    ASSERT_TRUE(folder_.isValid());
    // Creates a nested folder with non-ASCII characters so that paths cross the dialogs with every
    // character kept.
    ASSERT_TRUE(QDir(folder_.path()).mkpath(QString::fromUtf8("skeny/žlutý")));
  }
  // A path as the dialogs give it: every character kept.
  std::filesystem::path Cp(const QString& path) { return platform::QStringToPath(path); }
  QTemporaryDir folder_;
};

TEST_F(QtFolderDialogTest, NewFolderDialogAcceptsAFolderThatDoesNotExistYet) {
  // The trailing slash is part of what the box must offer unchanged.
  const QString start = folder_.path() + QStringLiteral("/");
  const QString wanted = folder_.path() + QString::fromUtf8("/nová složka/");
  QString offered;
  DialogAnswerer answerer({[&](QWidget* dialog) {
    // The path box is found by its object name, so that name must stay in step with the dialog.
    auto* path = dialog->findChild<QLineEdit*>(QLatin1String(platform::kFolderPathBoxName));
    ASSERT_NE(path, nullptr);
    // The folder tree loads in the background meanwhile; the box keeps the start folder.
    Pump(std::chrono::milliseconds(300));
    offered = path->text();
    path->setText(wanted);
    qt_tests::Accept(dialog);
  }});
  const std::optional<std::filesystem::path> chosen = toolkit_.AskForNewFolder(Cp(start));
  EXPECT_EQ(offered, start);
  ASSERT_TRUE(chosen.has_value());
  // The trailing slash is stripped from the result.
  EXPECT_EQ(*chosen, Cp(folder_.path() + QString::fromUtf8("/nová složka")));
  // The dialog only names the folder; it must not create it.
  EXPECT_FALSE(QDir(folder_.path() + QString::fromUtf8("/nová složka")).exists());
}

TEST_F(QtFolderDialogTest, NewFolderDialogGivesAnExistingFolderAndNothingWhenCancelled) {
  const QString existing = folder_.path() + QString::fromUtf8("/skeny/žlutý");
  // Three answers for three calls in order: accept an existing folder, cancel, then accept an
  // empty box.
  DialogAnswerer answerer(
      {[&](QWidget* dialog) {
         dialog->findChild<QLineEdit*>(QLatin1String(platform::kFolderPathBoxName))
             ->setText(existing);
         qt_tests::Accept(dialog);
       },
       qt_tests::Reject,
       [&](QWidget* dialog) {
         dialog->findChild<QLineEdit*>(QLatin1String(platform::kFolderPathBoxName))->clear();
         qt_tests::Accept(dialog);
       }});
  EXPECT_EQ(toolkit_.AskForNewFolder(Cp(folder_.path())), Cp(existing));
  EXPECT_EQ(toolkit_.AskForNewFolder(Cp(folder_.path())), std::nullopt);
  // Accepting with an empty path box gives no folder, the same as cancelling.
  EXPECT_EQ(toolkit_.AskForNewFolder(Cp(folder_.path())), std::nullopt);
}

TEST_F(QtFolderDialogTest, FolderBrowserOpensAtTheStartFolderAndGivesTheChosenOne) {
  const QString start = folder_.path() + QStringLiteral("/skeny");
  const QString chosen_folder = start + QString::fromUtf8("/žlutý");
  QString title;
  QString opened_at;
  DialogAnswerer answerer({[&](QWidget* dialog) {
                             auto* files = qobject_cast<QFileDialog*>(dialog);
                             ASSERT_NE(files, nullptr);
                             title = files->windowTitle();
                             opened_at = files->directory().absolutePath();
                             files->setDirectory(chosen_folder);
                             // Accepting goes through QFileDialog's accept slot by name, with the
                             // directory already set.
                             QMetaObject::invokeMethod(files, "accept");
                           },
                           qt_tests::Reject});
  const std::optional<std::filesystem::path> chosen = toolkit_.BrowseForFolder(
      "Vyberte složku s naskenovanými soubory"_cp, Cp(start + QStringLiteral("/")));
  EXPECT_EQ(title, QString::fromUtf8("Vyberte složku s naskenovanými soubory"));
  // The start path's trailing slash is gone in `absolutePath()`, so the dialog opens at the folder
  // itself.
  EXPECT_EQ(opened_at, start);
  EXPECT_EQ(chosen, Cp(chosen_folder));
  // The second queued answer cancels, so no folder is returned.
  EXPECT_EQ(toolkit_.BrowseForFolder("x", Cp(start)), std::nullopt);
}

TEST_F(QtToolkitTest, ListDialogGivesTheChosenIndexOrNothing) {
  const std::vector<std::string> sources = {"Skener A", "Skener B"};
  QStringList shown;
  DialogAnswerer answerer({[&](QWidget* dialog) {
                             auto* list = dialog->findChild<QListWidget*>(
                                 QLatin1String(platform::kListName));
                             ASSERT_NE(list, nullptr);
                             for (int i = 0; i < list->count(); ++i) {
                               shown.append(list->item(i)->text());
                             }
                             // Row 1 is chosen, and its zero-based index is the result.
                             list->setCurrentRow(1);
                             qt_tests::Accept(dialog);
                           },
                           qt_tests::Reject});
  EXPECT_EQ(toolkit_.ChooseFromList("Zdroj"_cp, sources), 1);
  EXPECT_EQ(shown, (QStringList{QStringLiteral("Skener A"), QStringLiteral("Skener B")}));
  EXPECT_EQ(toolkit_.ChooseFromList("Zdroj"_cp, sources), std::nullopt);
}

TEST(QtTranslationsTest, CzechButtonsComeFromQtsOwnTranslations) {
  // English needs no translation, so installing it reports false; Czech must be found among Qt's
  // own translations.
  EXPECT_FALSE(platform::InstallQtTranslations("en"));
  ASSERT_TRUE(platform::InstallQtTranslations("cs"));
  QString cancel;
  DialogAnswerer answerer({[&](QWidget* dialog) {
    for (QDialogButtonBox* box : dialog->findChildren<QDialogButtonBox*>()) {
      if (QPushButton* button = box->button(QDialogButtonBox::Cancel)) cancel = button->text();
    }
    qt_tests::Reject(dialog);
  }});
  platform::ChooseNewFolder(QDir::tempPath());
  // Mnemonic markers are removed before the text is compared.
  EXPECT_EQ(cancel.remove(QLatin1Char('&')), QString::fromUtf8("Zrušit"));
}

}  // namespace
