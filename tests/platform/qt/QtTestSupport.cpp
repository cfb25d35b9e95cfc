/*
 * Helpers that let Qt tests drive modal dialogs and record toolkit callbacks without blocking.
 * DialogAnswerer polls every 10 ms from a QTimer for the active modal widget and hands each newly
 * visible one to the next queued answer. Because the timer fires inside whatever event loop is
 * running, answers also reach dialogs opened by nested `exec()` loops. When the deadline passes it
 * fails the test and closes every open modal widget, so the blocked call can return. FindButton
 * and PressRole locate buttons by text or role, Recorder turns callbacks into strings for
 * comparison, and Pump runs the event loop for a fixed time.
 */
#include "tests/platform/qt/QtTestSupport.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QWidget>

namespace qt_tests {

DialogAnswerer::DialogAnswerer(std::vector<Answer> answers, std::chrono::milliseconds limit)
    : answers_(answers.begin(), answers.end()),
      deadline_(std::chrono::steady_clock::now() + limit) {
  // Sets the polling period in milliseconds; the deadline is measured separately against
  // steady_clock.
  timer_.setInterval(10);
  QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
  timer_.start();
}

DialogAnswerer::~DialogAnswerer() {
  timer_.stop();
  // An answer still queued means a dialog the test expected never appeared.
  EXPECT_TRUE(answers_.empty()) << answers_.size() << " dialog(s) expected but never shown";
}

void DialogAnswerer::Poll() {
  QWidget* modal = QApplication::activeModalWidget();
  if (std::chrono::steady_clock::now() > deadline_) {
    timer_.stop();
    ADD_FAILURE() << "no dialog to answer within the time limit";
    // Keeps closing until no modal widget is active, because closing one can expose another
    // beneath it.
    while (QWidget* open = QApplication::activeModalWidget()) {
      if (auto* dialog = qobject_cast<QDialog*>(open)) {
        dialog->reject();
      } else {
        open->close();
      }
    }
    return;
  }
  // A modal that is still `last_` and still visible has already been answered. `last_` is a
  // QPointer, so it becomes null once that dialog is destroyed.
  if (modal == nullptr || answers_.empty() || (modal == last_ && modal->isVisible())) return;
  if (!modal->isVisible()) return;
  last_ = modal;
  // The answer is taken off the queue before it runs. An answer that pumps events re-enters Poll,
  // and that call must see the shortened queue and the updated `last_`.
  Answer answer = std::move(answers_.front());
  answers_.pop_front();
  ++answered_;
  answer(modal);
  // Stops polling once every answer is used, so the deadline can no longer fail the test.
  if (answers_.empty()) timer_.stop();
}

QAbstractButton* FindButton(QWidget* dialog, const QString& text) {
  for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>()) {
    // Mnemonic markers are stripped before comparing, so a button shown as "&OK" matches "OK". The
    // first match in `findChildren` order wins.
    if (button->text().remove(QLatin1Char('&')) == text) return button;
  }
  return nullptr;
}

namespace {

void PressRole(QWidget* dialog, QDialogButtonBox::ButtonRole role) {
  for (QDialogButtonBox* box : dialog->findChildren<QDialogButtonBox*>()) {
    for (QAbstractButton* button : box->buttons()) {
      if (box->buttonRole(button) == role) {
        button->click();
        return;
      }
    }
  }
  // The role is streamed as its integer enum value.
  ADD_FAILURE() << "the dialog has no button of role " << role;
  // Rejecting a QDialog that lacks the button still ends its nested loop, so the test does not
  // wait for the deadline.
  if (auto* plain = qobject_cast<QDialog*>(dialog)) plain->reject();
}

}  // namespace

void Accept(QWidget* dialog) { PressRole(dialog, QDialogButtonBox::AcceptRole); }
void Reject(QWidget* dialog) { PressRole(dialog, QDialogButtonBox::RejectRole); }

void Recorder::Click(platform::ControlId control) {
  events.push_back("Click " + std::string(platform::ControlName(control)));
  // The event is recorded before the handler runs, so entries the handler adds come after "Click
  // …".
  if (on_click) on_click(control);
}

void Recorder::FocusLeft(platform::ControlId control) {
  // Only the folder edit box is recorded; focus leaving any other control is ignored.
  if (control != platform::ControlId::kEdit3) return;
  events.push_back("FocusLeft " + std::string(platform::ControlName(control)));
}

void Recorder::Message(unsigned message) {
  events.push_back("Message " + std::to_string(message));
  if (on_message) on_message(message);
}

void Recorder::EscapePressed() { events.push_back("Escape"); }

void Pump(std::chrono::milliseconds duration) {
  QElapsedTimer clock;
  clock.start();
  // A do-while, so even a zero duration runs one pass; each pass processes events for at most 5
  // ms.
  do {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  } while (clock.elapsed() < duration.count());
}

}  // namespace qt_tests
