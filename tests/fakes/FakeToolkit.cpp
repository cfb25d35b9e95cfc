/*
 * Keeps a state record for every control and plays the user's side of the window. Click, Type and
 * MoveFocus change that state and then deliver the matching event through platform::DispatchEvent
 * to the registered events object, when one is set. Every dialog goes through ShowDialog, which
 * records it and answers it from the script, the answerer or not at all. Posted messages wait in a
 * queue until RunPostedMessages drains it, either from ProcessMessages or, by default, from inside
 * each answered dialog.
 */
#include "tests/fakes/FakeToolkit.h"

#include <cstdio>

#include "platform/FileSystem.h"

namespace fakes {

using platform::ControlId;

namespace {

bool IsRadioButton(ControlId control) {
  return control == ControlId::kRadioButton1 || control == ControlId::kRadioButton2 ||
         control == ControlId::kRadioButton3;
}

bool IsCheckBox(ControlId control) {
  return control == ControlId::kCheckBox1 || control == ControlId::kCheckBox2;
}

// Controls that take the keyboard focus when clicked (labels and the progress bar do not).
bool TakesFocus(ControlId control) {
  switch (control) {
    case ControlId::kRadioButton1:
    case ControlId::kRadioButton2:
    case ControlId::kRadioButton3:
    case ControlId::kEdit3:
    case ControlId::kButton4:
    case ControlId::kComboBox1:
    case ControlId::kComboBox2:
    case ControlId::kEdit1:
    case ControlId::kCheckBox2:
    case ControlId::kButton1:
    case ControlId::kButton2:
    case ControlId::kEdit2:
    case ControlId::kCheckBox1:
    case ControlId::kButton3:
      return true;
    default:
      return false;
  }
}

// Names a dialog kind for the stderr line about an unexpected dialog; the final return covers a
// value outside the enum.
const char* KindName(FakeToolkit::Answer::Kind kind) {
  switch (kind) {
    case FakeToolkit::Answer::Kind::kMessageBox:
      return "message box";
    case FakeToolkit::Answer::Kind::kErrorBox:
      return "error box";
    case FakeToolkit::Answer::Kind::kBrowseForFolder:
      return "folder browser";
    case FakeToolkit::Answer::Kind::kAskForNewFolder:
      return "new-folder dialog";
    case FakeToolkit::Answer::Kind::kChooseFromList:
      return "list dialog";
  }
  return "dialog";
}

}  // namespace

// Every control in platform::AllControls gets a default state here, so State's at() throws only
// for an id outside that list.
FakeToolkit::FakeToolkit() {
  for (const ControlId control : platform::AllControls()) controls_[control] = ControlState{};
}

const FakeToolkit::ControlState& FakeToolkit::State(ControlId control) const {
  return controls_.at(control);
}
FakeToolkit::ControlState& FakeToolkit::State(ControlId control) { return controls_.at(control); }

std::string FakeToolkit::Text(ControlId control) const { return State(control).text; }
void FakeToolkit::SetText(ControlId control, std::string_view text) {
  State(control).text = text;
  // Plain text drops any stored path, so a later PathText converts this text instead of returning
  // an older path.
  State(control).path.reset();
}

std::filesystem::path FakeToolkit::PathText(ControlId control) const {
  const ControlState& state = State(control);
  // A stored path comes back exactly as set; otherwise the cp1250 text is converted by NativePath.
  return state.path ? *state.path : platform::NativePath(state.text);
}

void FakeToolkit::SetPathText(ControlId control, const std::filesystem::path& path) {
  // Both forms are kept: the cp1250 rendering for Text and the exact path for PathText.
  State(control).text = platform::Cp1250Path(path);
  State(control).path = path;
}
bool FakeToolkit::Enabled(ControlId control) const { return State(control).enabled; }
void FakeToolkit::SetEnabled(ControlId control, bool enabled) { State(control).enabled = enabled; }
bool FakeToolkit::Checked(ControlId control) const { return State(control).checked; }

void FakeToolkit::SetChecked(ControlId control, bool checked) {
  // Checking a radio button first clears all three, as one group; unchecking touches only the
  // given control.
  if (checked && IsRadioButton(control)) {
    for (const ControlId radio :
         {ControlId::kRadioButton1, ControlId::kRadioButton2, ControlId::kRadioButton3}) {
      State(radio).checked = false;
    }
  }
  State(control).checked = checked;
}

bool FakeToolkit::Visible(ControlId control) const { return State(control).visible; }
void FakeToolkit::SetVisible(ControlId control, bool visible) { State(control).visible = visible; }
void FakeToolkit::AddItem(ControlId control, std::string_view item) {
  State(control).items.emplace_back(item);
}
std::vector<std::string> FakeToolkit::Items(ControlId control) const {
  return State(control).items;
}
void FakeToolkit::SetFocus(ControlId control) { focus_ = control; }
int FakeToolkit::Position(ControlId control) const { return State(control).position; }
void FakeToolkit::SetPosition(ControlId control, int position) {
  State(control).position = position;
}

std::vector<std::string> FakeToolkit::MessageTexts() const {
  std::vector<std::string> texts;
  for (const Dialog& dialog : dialogs_) {
    if (dialog.kind == Answer::Kind::kMessageBox) texts.push_back(dialog.text);
  }
  return texts;
}

std::vector<FakeToolkit::Dialog> FakeToolkit::UnexpectedDialogs() const {
  std::vector<Dialog> unexpected;
  for (const Dialog& dialog : dialogs_) {
    if (!dialog.expected) unexpected.push_back(dialog);
  }
  return unexpected;
}

std::optional<FakeToolkit::Answer> FakeToolkit::ShowDialog(Dialog dialog) {
  // Each recorded dialog carries the application title current when it is shown, whatever caption
  // the caller passed.
  dialog.caption = application_title_;
  std::optional<Answer> answer;
  // The script's front answer is taken only when its kind matches; on a mismatch the script is
  // left untouched and the answerer is asked, so one stray dialog does not use up answers meant
  // for later ones.
  if (!script_.empty() && script_.front().kind == dialog.kind) {
    answer = script_.front();
    script_.pop_front();
  } else if (answerer_) {
    answer = answerer_(dialog);
    // An answerer that returns nothing marks the dialog unexpected.
    dialog.expected = answer.has_value();
  } else {
    dialog.expected = false;
  }
  dialogs_.push_back(dialog);
  // An unexpected dialog is recorded, reported and returns nothing, which the folder and list
  // wrappers pass on as cancel.
  if (!dialog.expected) {
    if (unexpected_handler_) {
      unexpected_handler_(dialog);
    } else {
      std::fprintf(stderr, "FakeToolkit: unexpected %s: %s\n", KindName(dialog.kind),
                   dialog.text.c_str());
    }
    return std::nullopt;
  }
  // The dialog's nested loop: posted messages may run while it is open.
  ++dialog_depth_;
  // Posted messages run first, then the during-dialog hook, both before the answer is returned.
  if (run_posted_in_dialogs_) RunPostedMessages();
  if (during_dialog_) during_dialog_(dialog);
  --dialog_depth_;
  return answer;
}

void FakeToolkit::MessageBox(std::string_view text) {
  ShowDialog({Answer::Kind::kMessageBox, std::string(text), {}, {}});
}

void FakeToolkit::ErrorBox(std::string_view text) {
  ShowDialog({Answer::Kind::kErrorBox, std::string(text), {}, {}});
}

std::optional<std::filesystem::path> FakeToolkit::BrowseForFolder(
    std::string_view title, const std::filesystem::path& start_folder) {
  auto answer = ShowDialog({Answer::Kind::kBrowseForFolder, std::string(title), {}, start_folder});
  return answer ? answer->folder : std::nullopt;
}

std::optional<std::filesystem::path> FakeToolkit::AskForNewFolder(
    const std::filesystem::path& start_folder) {
  auto answer = ShowDialog({Answer::Kind::kAskForNewFolder, {}, {}, start_folder});
  return answer ? answer->folder : std::nullopt;
}

std::optional<int> FakeToolkit::ChooseFromList(std::string_view title,
                                               const std::vector<std::string>& items) {
  auto answer = ShowDialog({Answer::Kind::kChooseFromList, std::string(title), {}, {}});
  // An index outside the items is treated as cancel: for a three-item list, 3 or -1 gives nothing.
  if (!answer || !answer->index) return std::nullopt;
  if (*answer->index < 0 || static_cast<size_t>(*answer->index) >= items.size()) {
    return std::nullopt;
  }
  return answer->index;
}

bool FakeToolkit::Click(ControlId control) {
  // A disabled control does nothing and returns false. Focus moves before the toggle, so the
  // previous control's FocusLeft is dispatched before the click.
  if (!Enabled(control)) return false;
  if (TakesFocus(control)) MoveFocus(control);
  if (IsCheckBox(control)) State(control).checked = !State(control).checked;
  // SetChecked is used here so that the other radio buttons are cleared.
  if (IsRadioButton(control)) SetChecked(control, true);
  if (events_ != nullptr) {
    platform::DispatchEvent(*this, [&] { events_->Click(control); });
  }
  return true;
}

void FakeToolkit::Type(ControlId control, std::string_view text) {
  // Typing into an unfocused control moves the focus first, so the control that had it gets
  // FocusLeft before the text changes; typing dispatches no text event.
  if (focus_ != control) MoveFocus(control);
  SetText(control, text);
}

void FakeToolkit::TypePath(ControlId control, const std::filesystem::path& path) {
  if (focus_ != control) MoveFocus(control);
  SetPathText(control, path);
}

void FakeToolkit::MoveFocus(ControlId control) {
  const std::optional<ControlId> previous = focus_;
  // Focus is updated before the dispatch, so FocusLeft handlers already see the new control
  // focused. The first focus ever, or a move to the control that already has it, dispatches
  // nothing.
  focus_ = control;
  if (previous && *previous != control && events_ != nullptr) {
    platform::DispatchEvent(*this, [&] { events_->FocusLeft(*previous); });
  }
}

void FakeToolkit::PressEscape() {
  if (events_ != nullptr) {
    platform::DispatchEvent(*this, [&] { events_->EscapePressed(); });
  }
}

int FakeToolkit::RunPostedMessages() {
  int count = 0;
  // The queue is checked again on each pass, so messages posted by a handler run in the same call.
  // A message is still removed and counted when no events object is set.
  while (!posted_.empty()) {
    const unsigned message = posted_.front();
    posted_.pop_front();
    ++count;
    if (events_ != nullptr) {
      platform::DispatchEvent(*this, [&] { events_->Message(message); });
    }
  }
  return count;
}

void FakeToolkit::ProcessMessages() {
  // The call is counted, then the queue runs, then the hook; messages the hook posts wait for the
  // next call.
  ++process_messages_count_;
  RunPostedMessages();
  if (on_process_messages_) on_process_messages_();
}

}  // namespace fakes
