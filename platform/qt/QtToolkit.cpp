/*
 * Builds the single fixed-size main window from a placement table indexed by ControlId, creating
 * one Qt widget per entry. Clicks, focus loss, Escape and posted messages reach the controller's
 * ToolkitEvents through Deliver, which runs each handler inside DispatchEvent. QtToolkit owns the
 * window and reads or writes each control according to its Kind. Edits and combo boxes answer from
 * their live widgets, while labels, buttons and check boxes answer from the text last set, which
 * is kept in the window's texts_. Until SetEvents gives it a controller, Deliver drops every
 * event.
 */
#include "platform/qt/QtToolkit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QFont>
#include <QFontInfo>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QTranslator>
#include <QWidget>
#include <algorithm>
#include <array>
#include <functional>
#include <utility>

#include "platform/FileSystem.h"
#include "platform/qt/QtDialogs.h"
#include "platform/qt/QtText.h"

namespace platform {
namespace {

// The kind decides which widget Create builds and how Text, SetText, Checked, Position and the
// other accessors treat a control; calls that don't fit the kind return neutral values or do
// nothing.
enum class Kind { kLabel, kRadioButton, kEdit, kButton, kComboBox, kCheckBox, kProgressBar };

// Where each control sits in the client area (291 x 351). The font is 11 px, as the classic
// 8-point dialog font at 96 dpi; the rows are those of the window's design.
struct Placement {
  ControlId control;
  Kind kind;
  // Geometry in client-area pixels, handed unchanged to setGeometry.
  int x, y, width, height;
};

constexpr int kRowFolder = 84;
constexpr int kRowColour = 118;
constexpr int kRowPerson = 274;

// Each row must sit at the index of its ControlId, which the static_assert below checks;
// kComboBox2 and kEdit1 have the same rectangle.
constexpr std::array<Placement, kControlCount> kPlacements = {{
    {ControlId::kLabel7, Kind::kLabel, 8, 7, 28, 19},
    {ControlId::kRadioButton1, Kind::kRadioButton, 38, 7, 248, 19},
    {ControlId::kRadioButton2, Kind::kRadioButton, 38, 26, 248, 19},
    {ControlId::kRadioButton3, Kind::kRadioButton, 38, 45, 248, 19},
    {ControlId::kLabel5, Kind::kLabel, 8, 68, 200, 15},
    {ControlId::kEdit3, Kind::kEdit, 8, kRowFolder, 198, 24},
    {ControlId::kButton4, Kind::kButton, 210, kRowFolder - 1, 74, 26},
    {ControlId::kLabel1, Kind::kLabel, 8, kRowColour, 50, 24},
    {ControlId::kComboBox1, Kind::kComboBox, 61, kRowColour, 97, 24},
    {ControlId::kLabel2, Kind::kLabel, 163, kRowColour, 45, 24},
    {ControlId::kComboBox2, Kind::kComboBox, 211, kRowColour, 54, 24},
    {ControlId::kEdit1, Kind::kEdit, 211, kRowColour, 54, 24},
    {ControlId::kLabel2a, Kind::kLabel, 268, kRowColour, 18, 24},
    {ControlId::kLabel9, Kind::kLabel, 8, 148, 276, 28},
    {ControlId::kCheckBox2, Kind::kCheckBox, 8, 180, 18, 18},
    {ControlId::kLabel11, Kind::kLabel, 28, 180, 100, 18},
    {ControlId::kButton1, Kind::kButton, 8, 204, 136, 27},
    {ControlId::kButton2, Kind::kButton, 148, 204, 136, 27},
    {ControlId::kLabel6, Kind::kLabel, 8, 238, 276, 28},
    {ControlId::kLabel3, Kind::kLabel, 8, kRowPerson, 22, 24},
    {ControlId::kEdit2, Kind::kEdit, 32, kRowPerson, 72, 24},
    {ControlId::kLabel4, Kind::kLabel, 110, kRowPerson, 50, 24},
    {ControlId::kCheckBox1, Kind::kCheckBox, 161, kRowPerson + 3, 18, 18},
    {ControlId::kButton3, Kind::kButton, 196, kRowPerson - 1, 88, 26},
    {ControlId::kProgressBar1, Kind::kProgressBar, 8, 308, 276, 16},
    {ControlId::kLabel8, Kind::kLabel, 8, 328, 276, 16},
}};

// The table is indexed by ControlId.
constexpr bool PlacementsInControlOrder() {
  // Runs at compile time, so a reordered or missing row stops the build; widget(), kind() and
  // stored_text() index their arrays by ControlId without any lookup.
  for (int i = 0; i < kControlCount; ++i) {
    if (kPlacements[static_cast<std::size_t>(i)].control != ControlId(i)) return false;
  }
  return true;
}
static_assert(PlacementsInControlOrder());

// Keyboard focus order of the window.
constexpr std::array kFocusOrder = {
    ControlId::kRadioButton1, ControlId::kRadioButton2, ControlId::kRadioButton3, ControlId::kEdit3,
    ControlId::kButton4,      ControlId::kComboBox1,    ControlId::kComboBox2,    ControlId::kEdit1,
    ControlId::kCheckBox2,    ControlId::kButton1,      ControlId::kButton2,      ControlId::kEdit2,
    ControlId::kCheckBox1,    ControlId::kButton3,
};

// The position of a control in kPlacements, widgets_ and texts_; relies on ControlId values
// running from 0 to kControlCount - 1.
constexpr std::size_t Index(ControlId control) { return static_cast<std::size_t>(control); }

// A message posted to the window's own queue.
class PostedMessageEvent : public QEvent {
 public:
  // Carries the number given to PostMessage to QtMainWindow::event, which passes it on to Message.
  explicit PostedMessageEvent(unsigned message) : QEvent(Type()), message_(message) {}
  static QEvent::Type Type() {
    // Registered once, on first use, through a function-local static, so every event of this class
    // shares the one type id that event() compares against.
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
  }
  unsigned message() const { return message_; }

 private:
  unsigned message_;
};

// Buttons, radio buttons and check boxes draw "&" as a mnemonic underline; the core's "&" is a
// character.
QString WithoutMnemonics(std::string_view cp1250) {
  QString display = ToDisplayText(cp1250);
  // Doubling makes Qt draw a literal ampersand: "A & B" becomes "A && B", which shows as "A & B"
  // with no underline.
  display.replace(QLatin1Char('&'), QStringLiteral("&&"));
  return display;
}

// A label that reports a click (press and release of the left button inside it).
class ClickableLabel : public QLabel {
 public:
  ClickableLabel(QWidget* parent, std::function<void()> on_click)
      : QLabel(parent), on_click_(std::move(on_click)) {}

 protected:
  // Remembers whether the press was made with the left button; accepting the event keeps it from
  // reaching the parent window.
  void mousePressEvent(QMouseEvent* event) override {
    pressed_ = event->button() == Qt::LeftButton;
    event->accept();
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    // A click needs a left press first and then a left release inside the label's rectangle, so
    // pressing, dragging off the label and releasing outside it reports nothing.
    const bool click = pressed_ && event->button() == Qt::LeftButton &&
                       rect().contains(event->position().toPoint());
    pressed_ = false;
    event->accept();
    // Called last, after the press state has been cleared, so a handler starts from a clean state.
    if (click) on_click_();
  }

 private:
  std::function<void()> on_click_;
  bool pressed_ = false;
};

}  // namespace

// The main window: fixed size, a close box and nothing else in its frame.
class QtMainWindow : public QWidget {
 public:
  // Every control is created before the tab order is set, because setTabOrder needs both widgets
  // of each pair to exist.
  explicit QtMainWindow(Toolkit& toolkit) : toolkit_(toolkit) {
    // The frame has only a title and a close button, and with setFixedSize the user cannot resize
    // the window.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(kClientWidth, kClientHeight);
    setFont(QtToolkit::WindowFont());
    radio_group_ = new QButtonGroup(this);
    radio_group_->setExclusive(true);
    for (const Placement& placement : kPlacements) Create(placement);
    // Chains consecutive pairs: the 14 controls of kFocusOrder give 13 setTabOrder calls, from
    // kRadioButton1 through to kButton3.
    for (std::size_t i = 0; i + 1 < kFocusOrder.size(); ++i) {
      setTabOrder(widget(kFocusOrder[i]), widget(kFocusOrder[i + 1]));
    }
    auto* progress = static_cast<QProgressBar*>(widget(ControlId::kProgressBar1));
    // The range 0 to kProgressMaximum is the same one SetPosition clamps to.
    progress->setRange(0, kProgressMaximum);
    progress->setValue(0);
    progress->setTextVisible(false);
    // Escape while the window is active, whichever control has the focus, also when the
    // controls are disabled (a send) and none has it; a modal box takes it for itself.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    // Holding Escape down gives a single EscapePressed rather than a stream of them.
    escape->setAutoRepeat(false);
    QObject::connect(escape, &QShortcut::activated, this,
                     [this] { Deliver([](ToolkitEvents& events) { events.EscapePressed(); }); });
  }

  // Null makes Deliver drop every event.
  void set_events(ToolkitEvents* events) { events_ = events; }
  QWidget* widget(ControlId control) const { return widgets_[Index(control)]; }
  Kind kind(ControlId control) const { return kPlacements[Index(control)].kind; }
  std::string& stored_text(ControlId control) { return texts_[Index(control)]; }
  const std::string& stored_text(ControlId control) const { return texts_[Index(control)]; }
  QButtonGroup* radio_group() const { return radio_group_; }

  // Runs a handler of the controller the way the event loop does.
  void Deliver(const std::function<void(ToolkitEvents&)>& handler) {
    // Events that arrive before SetEvents, or after it has been cleared with null, are ignored.
    if (events_ == nullptr) return;
    ToolkitEvents& events = *events_;
    // The handler runs inside DispatchEvent with the toolkit, so an error leaving it is dealt with
    // there and does not travel up into Qt's event loop.
    DispatchEvent(toolkit_, [&] { handler(events); });
  }

 protected:
  bool event(QEvent* event) override {
    // Only the custom type is consumed (returning true); every other event goes on to QWidget's
    // own handling.
    if (event->type() == PostedMessageEvent::Type()) {
      const unsigned message = static_cast<PostedMessageEvent*>(event)->message();
      Deliver([message](ToolkitEvents& events) { events.Message(message); });
      return true;
    }
    return QWidget::event(event);
  }

  // Focus leaving a control. A focus that only goes with the window to another window (a modal
  // box, a popup) stays with the control: that is not leaving it.
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Create installs this filter on every focusable control. Each FocusOut is matched to its
    // control by scanning kFocusOrder, so a focusable widget missing from that list reports
    // nothing.
    if (event->type() == QEvent::FocusOut) {
      const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
      if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
        for (const ControlId control : kFocusOrder) {
          if (widget(control) == watched) {
            Deliver([control](ToolkitEvents& events) { events.FocusLeft(control); });
            break;
          }
        }
      }
    }
    // The event is never swallowed, so the control still receives its own FocusOut.
    return QWidget::eventFilter(watched, event);
  }

 private:
  void Create(const Placement& placement) {
    const ControlId control = placement.control;
    QWidget* created = nullptr;
    // One handler per control, shared by labels, radio buttons, check boxes and buttons; it
    // captures the ControlId so that Click reports which control was clicked.
    auto click = [this, control] {
      Deliver([control](ToolkitEvents& events) { events.Click(control); });
    };
    switch (placement.kind) {
      case Kind::kLabel: {
        auto* label = new ClickableLabel(this, click);
        // Plain text format, so any markup-like characters in the core's text show literally.
        label->setTextFormat(Qt::PlainText);
        // The two status labels hold two lines from the top; the others sit on their row.
        label->setAlignment(control == ControlId::kLabel9 || control == ControlId::kLabel6
                                ? Qt::AlignLeft | Qt::AlignTop
                                : Qt::AlignLeft | Qt::AlignVCenter);
        created = label;
        break;
      }
      case Kind::kRadioButton: {
        auto* radio = new QRadioButton(this);
        // The button id is the ControlId value; because the group is exclusive, checking one radio
        // button unchecks the others.
        radio_group_->addButton(radio, static_cast<int>(control));
        // clicked fires on user clicks and keyboard activation but not on setChecked, so
        // SetChecked never raises a Click.
        QObject::connect(radio, &QAbstractButton::clicked, this, click);
        created = radio;
        break;
      }
      case Kind::kCheckBox: {
        auto* check = new QCheckBox(this);
        QObject::connect(check, &QAbstractButton::clicked, this, click);
        created = check;
        break;
      }
      case Kind::kButton: {
        auto* button = new QPushButton(this);
        // Not an auto-default button, so it does not become the default button when it takes the
        // focus.
        button->setAutoDefault(false);
        QObject::connect(button, &QAbstractButton::clicked, this, click);
        created = button;
        break;
      }
      case Kind::kEdit:
        created = new QLineEdit(this);
        break;
      case Kind::kComboBox: {
        auto* combo = new QComboBox(this);
        // Editable, so text can be typed freely; NoInsert keeps typed text out of the item list,
        // which only AddItem fills.
        combo->setEditable(true);
        combo->setInsertPolicy(QComboBox::NoInsert);
        created = combo;
        break;
      }
      case Kind::kProgressBar:
        created = new QProgressBar(this);
        break;
    }
    // Named with ControlName, so findChild can find each widget by that name.
    created->setObjectName(QString::fromLatin1(ControlName(control)));
    created->setGeometry(placement.x, placement.y, placement.width, placement.height);
    // Only focusable widgets are watched, since only they can send the FocusOut that eventFilter
    // turns into FocusLeft.
    if (created->focusPolicy() != Qt::NoFocus) created->installEventFilter(this);
    widgets_[Index(control)] = created;
  }

  Toolkit& toolkit_;
  ToolkitEvents* events_ = nullptr;
  QButtonGroup* radio_group_ = nullptr;
  std::array<QWidget*, kControlCount> widgets_{};
  // The texts as set, for the controls that only show them (labels, buttons, boxes).
  std::array<std::string, kControlCount> texts_{};
};

// The window is created together with the toolkit and stays hidden until Show is called.
QtToolkit::QtToolkit() : window_(std::make_unique<QtMainWindow>(*this)) {}

QtToolkit::~QtToolkit() = default;

void QtToolkit::Show() {
  window_->show();
  window_->raise();
  window_->activateWindow();
}

QWidget* QtToolkit::window() const { return window_.get(); }
QWidget* QtToolkit::widget(ControlId control) const { return window_->widget(control); }

// The layout is drawn for a font with the widths of the classic dialog font: an Arial-metric
// family at 11 px (Debian's fonts-liberation2), else a condensed sans of similar widths; without
// either, the default sans one pixel smaller keeps the texts within their controls.
QFont QtToolkit::WindowFont() {
  // Tries the families in order. QFontInfo reports the family that was actually matched, so equal
  // names mean the font is installed rather than substituted.
  for (const char* family : {"Liberation Sans", "Arimo", "Arial", "DejaVu Sans Condensed"}) {
    QFont font(QString::fromLatin1(family));
    font.setPixelSize(11);
    if (QFontInfo(font).family() == font.family()) return font;
  }
  // Fallback: the system's sans-serif style at 10 px.
  QFont font;
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(10);
  return font;
}

void QtToolkit::SetEvents(ToolkitEvents* events) { window_->set_events(events); }

// Edits and combo boxes read their live text, converted to cp1250 with "?" for missing characters.
// Other kinds return what SetText stored, so a label gives back the core's text with its CR LF
// breaks and "&" intact rather than the displayed form.
std::string QtToolkit::Text(ControlId control) const {
  switch (window_->kind(control)) {
    case Kind::kEdit:
      return FromQString(static_cast<QLineEdit*>(widget(control))->text());
    case Kind::kComboBox:
      return FromQString(static_cast<QComboBox*>(widget(control))->currentText());
    default:
      return window_->stored_text(control);
  }
}

// An edit's text goes straight through QStringToPath and keeps its full Unicode form; any other
// control goes through its cp1250 text and NativePath.
std::filesystem::path QtToolkit::PathText(ControlId control) const {
  if (window_->kind(control) == Kind::kEdit) {
    return QStringToPath(static_cast<QLineEdit*>(widget(control))->text());
  }
  return NativePath(Text(control));
}

void QtToolkit::SetPathText(ControlId control, const std::filesystem::path& path) {
  if (window_->kind(control) == Kind::kEdit) {
    static_cast<QLineEdit*>(widget(control))->setText(PathToQString(path));
    return;
  }
  SetText(control, Cp1250Path(path));
}

// Edits and combo boxes return early because their text lives in the widget and texts_ is not
// updated for them; every other kind, the progress bar included, has its text stored.
void QtToolkit::SetText(ControlId control, std::string_view text) {
  QWidget* target = widget(control);
  switch (window_->kind(control)) {
    case Kind::kEdit:
      static_cast<QLineEdit*>(target)->setText(ToQString(text));
      return;
    case Kind::kComboBox:
      static_cast<QComboBox*>(target)->setEditText(ToQString(text));
      return;
    case Kind::kLabel:
      static_cast<QLabel*>(target)->setText(ToDisplayText(text));
      break;
    case Kind::kButton:
    case Kind::kRadioButton:
    case Kind::kCheckBox:
      static_cast<QAbstractButton*>(target)->setText(WithoutMnemonics(text));
      break;
    case Kind::kProgressBar:
      break;
  }
  window_->stored_text(control) = std::string(text);
}

bool QtToolkit::Enabled(ControlId control) const { return widget(control)->isEnabled(); }
void QtToolkit::SetEnabled(ControlId control, bool enabled) {
  widget(control)->setEnabled(enabled);
}

bool QtToolkit::Checked(ControlId control) const {
  const Kind kind = window_->kind(control);
  // A control that cannot be checked answers false.
  if (kind != Kind::kRadioButton && kind != Kind::kCheckBox) return false;
  return static_cast<QAbstractButton*>(widget(control))->isChecked();
}

void QtToolkit::SetChecked(ControlId control, bool checked) {
  const Kind kind = window_->kind(control);
  if (kind != Kind::kRadioButton && kind != Kind::kCheckBox) return;
  auto* button = static_cast<QAbstractButton*>(widget(control));
  if (kind == Kind::kRadioButton && !checked) {
    // An exclusive group never unchecks its checked button by itself.
    window_->radio_group()->setExclusive(false);
    button->setChecked(false);
    window_->radio_group()->setExclusive(true);
    return;
  }
  // Checking a radio button unchecks the rest of the group through its exclusivity.
  button->setChecked(checked);
}

bool QtToolkit::Visible(ControlId control) const {
  // isVisibleTo the window answers whether the control would show, even while the window itself is
  // hidden or minimized.
  return widget(control)->isVisibleTo(window_.get());
}
void QtToolkit::SetVisible(ControlId control, bool visible) {
  widget(control)->setVisible(visible);
}

void QtToolkit::AddItem(ControlId control, std::string_view item) {
  // Ignored for anything but a combo box.
  if (window_->kind(control) != Kind::kComboBox) return;
  auto* combo = static_cast<QComboBox*>(widget(control));
  // Adding the first item would put it into the edit field; the text stays as it is.
  const QString kept = combo->currentText();
  combo->addItem(ToQString(item));
  combo->setEditText(kept);
}

std::vector<std::string> QtToolkit::Items(ControlId control) const {
  std::vector<std::string> items;
  // Empty for a control that is not a combo box; otherwise the items come in list order, each
  // converted to cp1250.
  if (window_->kind(control) != Kind::kComboBox) return items;
  const auto* combo = static_cast<const QComboBox*>(widget(control));
  for (int i = 0; i < combo->count(); ++i) items.push_back(FromQString(combo->itemText(i)));
  return items;
}

// Focus moved with OtherFocusReason, which eventFilter does not exclude, so the control that loses
// the focus reports FocusLeft.
void QtToolkit::SetFocus(ControlId control) { widget(control)->setFocus(Qt::OtherFocusReason); }

int QtToolkit::Position(ControlId control) const {
  if (window_->kind(control) != Kind::kProgressBar) return 0;
  return static_cast<QProgressBar*>(widget(control))->value();
}

void QtToolkit::SetPosition(ControlId control, int position) {
  if (window_->kind(control) != Kind::kProgressBar) return;
  // Clamped into the bar's range: -5 becomes 0, and any value above kProgressMaximum becomes
  // kProgressMaximum.
  static_cast<QProgressBar*>(widget(control))->setValue(std::clamp(position, 0, kProgressMaximum));
}

void QtToolkit::SetCaption(std::string_view caption) {
  window_->setWindowTitle(ToQString(caption));
}
std::string QtToolkit::Caption() const { return FromQString(window_->windowTitle()); }

void QtToolkit::Minimize() { window_->showMinimized(); }
void QtToolkit::Restore() { window_->showNormal(); }
void QtToolkit::Repaint() { window_->repaint(); }
// Returns 0 for normal, 1 for minimized and 2 for maximized; minimized wins when both states hold.
int QtToolkit::WindowState() const {
  if (window_->isMinimized()) return 1;
  return window_->isMaximized() ? 2 : 0;
}

void QtToolkit::BringToForeground() {
  window_->raise();
  window_->activateWindow();
}

// The window exists from creation on, as the source manager expects of the parent it is given:
// asking for the id creates the native window before it is shown.
void* QtToolkit::NativeHandle() { return reinterpret_cast<void*>(window_->winId()); }

// Kept in cp1250 and used as the title of every MessageBox and ErrorBox.
void QtToolkit::SetApplicationTitle(std::string_view title) { application_title_ = title; }

void QtToolkit::MessageBox(std::string_view text) {
  // The box text gets the same LF line breaks as a label, through ToDisplayText.
  ShowBox(BoxKind::kMessage, ToQString(application_title_), ToDisplayText(text));
}

void QtToolkit::ErrorBox(std::string_view text) {
  ShowBox(BoxKind::kError, ToQString(application_title_), ToDisplayText(text));
}

std::optional<std::filesystem::path> QtToolkit::BrowseForFolder(
    std::string_view title, const std::filesystem::path& start_folder) {
  const std::optional<QString> folder =
      ChooseExistingFolder(ToQString(title), PathToQString(start_folder));
  // A cancelled dialog gives nullopt.
  if (!folder) return std::nullopt;
  return QStringToPath(*folder);
}

std::optional<std::filesystem::path> QtToolkit::AskForNewFolder(
    const std::filesystem::path& start_folder) {
  const std::optional<QString> folder = ChooseNewFolder(PathToQString(start_folder));
  if (!folder) return std::nullopt;
  return QStringToPath(*folder);
}

std::optional<int> QtToolkit::ChooseFromList(std::string_view title,
                                             const std::vector<std::string>& items) {
  QStringList list;
  // Items are converted in order, so each position in the list matches the same position in items.
  for (const std::string& item : items) list.append(ToQString(item));
  return ChooseListItem(ToQString(title), list);
}

void QtToolkit::PostMessage(unsigned message) {
  // postEvent takes ownership of the event and queues it for the window's thread, where event()
  // turns it into a Message call.
  QCoreApplication::postEvent(window_.get(), new PostedMessageEvent(message));
}

// Handles the events that are already pending and returns without waiting for new ones.
void QtToolkit::ProcessMessages() { QCoreApplication::processEvents(); }

bool InstallQtTranslations(std::string_view language_code) {
  // An empty code or English loads nothing.
  if (language_code.empty() || language_code == "en") return false;
  // Parented to the application object, so after it is installed it lives as long as that object
  // does.
  auto translator = std::make_unique<QTranslator>(QCoreApplication::instance());
  const QString name =
      QStringLiteral("qtbase_") +
      QString::fromLatin1(language_code.data(), static_cast<qsizetype>(language_code.size()));
  // For "cs" this loads qtbase_cs from Qt's translations folder; when loading fails, the
  // unique_ptr deletes the unused translator.
  if (!translator->load(name, QLibraryInfo::path(QLibraryInfo::TranslationsPath))) return false;
  QCoreApplication::installTranslator(translator.release());
  return true;
}

}  // namespace platform
