// The whole program through its real window without a display: TForm1 over the Qt toolkit on the
// offscreen platform, the local depository server as the institution's endpoint, real clicks and
// typing, the verdict read from the real message box. Pictures of the window at each step go to
// the build's artifacts folder.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <array>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <thread>

#include "app/Shell.h"
#include "platform/Cp1250.h"
#include "platform/qt/QtDialogs.h"
#include "platform/qt/QtText.h"
#include "platform/qt/QtToolkit.h"
#include "scan/ScannerSession.h"
#include "tests/fakes/FakeSystem.h"
#include "tests/platform/qt/QtTestSupport.h"
#include "ui/Unit1.h"

namespace {

using namespace text::literals;
using platform::ControlId;
using qt_tests::DialogAnswerer;
using qt_tests::Pump;

// The depository server of tools/depository on a free port, stopped with the test.
class Depository {
 public:
  explicit Depository(const QString& folder) {
    server_.setProcessChannelMode(QProcess::MergedChannels);
    server_.start(
        QStringLiteral("/usr/bin/python3"),
        {QStringLiteral(PRELAVKA_SOURCE_DIR "/tools/depository/depository.py"),
         QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--folder"), folder});
    const QRegularExpression ready(QStringLiteral("listening on (127\\.0\\.0\\.1:\\d+)"));
    QString said;
    while (server_.waitForReadyRead(10000)) {
      said += QString::fromUtf8(server_.readAll());
      const QRegularExpressionMatch match = ready.match(said);
      if (match.hasMatch()) {
        host_ = match.captured(1);
        break;
      }
    }
    EXPECT_FALSE(host_.isEmpty()) << "the depository server did not start: " << said.toStdString();
  }
  ~Depository() {
    server_.kill();
    server_.waitForFinished(5000);
  }
  const QString& host() const { return host_; }

 private:
  QProcess server_;
  QString host_;
};

class QtEndToEndTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(work_.isValid());
    received_ = work_.path() + QStringLiteral("/received");
    documents_ = work_.path() + QStringLiteral("/Dokumenty");
    ASSERT_TRUE(QDir().mkpath(received_));
    ASSERT_TRUE(QDir().mkpath(documents_ + QStringLiteral("/Prelavka")));
    depository_ = std::make_unique<Depository>(received_);
    server_host_ = depository_->host();
  }

  // The program started as the shell starts it, with the depository (or server_host_) as its
  // server; with a scanner, the virtual scanner is the source manager and `answers` answer the
  // dialogs of the window's creation.
  void Start(bool scanner = false, std::vector<DialogAnswerer::Answer> answers = {}) {
    ASSERT_FALSE(server_host_.isEmpty());
    app::Identity identity;
    identity.short_name = "TRIMA";
    identity.system_name = "ZQ TRIMA";
    identity.program_heading = "Prelavka do ZQ TRIMA";
    identity.window_title = "Prelavka do ZQ TRIMA, verze 1.125";
    identity.server_host = platform::FromQString(server_host_);
    identity.support_address = "zq-podpora@trima.example.org";
    identity.contact_line = "\r\nKontaktujte prosím vývojový tým ZQ TRIMA."_cp;
    identity.documents_folder = platform::FromQString(documents_);
    identity.application_folder = platform::FromQString(documents_ + QStringLiteral("/Prelavka/"));
    identity.run_log_name = "log.txt";
    shell_ = std::make_unique<app::Shell>(system_, toolkit_);
    ASSERT_TRUE(shell_->StartWith(identity, identity.application_folder + "log.txt"));
    toolkit_.SetApplicationTitle("");
    form_ = std::make_unique<ui::TForm1>(*shell_, toolkit_);
    if (scanner) scan::InstallScannerSession(*form_, *shell_, toolkit_, PRELAVKA_VIRTUAL_SCANNER);
    {
      DialogAnswerer answerer(std::move(answers));
      platform::DispatchEvent(toolkit_, [&] { form_->FormCreate(); });
    }
    toolkit_.Show();
    QApplication::setActiveWindow(toolkit_.window());
    ASSERT_TRUE(QTest::qWaitForWindowActive(toolkit_.window(), 5000));
  }

  void TearDown() override {
    form_.reset();
    shell_.reset();
    depository_.reset();
  }

  QWidget* widget(ControlId control) { return toolkit_.widget(control); }
  void ClickOn(ControlId control) { QTest::mouseClick(widget(control), Qt::LeftButton); }
  void TypeInto(ControlId control, const QString& text) {
    ClickOn(control);
    static_cast<QLineEdit*>(widget(control))->selectAll();
    QTest::keyClicks(widget(control), text);
  }
  QString LabelText(ControlId control) { return static_cast<QLabel*>(widget(control))->text(); }

  // The uploads the depository kept, oldest first.
  std::vector<QJsonObject> Uploads() {
    std::vector<QJsonObject> uploads;
    const QStringList names =
        QDir(received_).entryList({QStringLiteral("upload-*")}, QDir::Dirs, QDir::Name);
    for (const QString& name : names) {
      QFile request(received_ + QLatin1Char('/') + name + QStringLiteral("/request.json"));
      if (!request.open(QIODevice::ReadOnly)) continue;
      uploads.push_back(QJsonDocument::fromJson(request.readAll()).object());
    }
    return uploads;
  }

  // The run log as text.
  QString RunLog() {
    QFile log(documents_ + QStringLiteral("/Prelavka/log.txt"));
    if (!log.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = log.readAll();
    return platform::ToQString(std::string_view(bytes.constData(), bytes.size()));
  }

  QTemporaryDir work_;
  QString received_;
  QString documents_;
  std::unique_ptr<Depository> depository_;
  QString server_host_;
  fakes::FakeSystem system_;
  platform::QtToolkit toolkit_;
  std::unique_ptr<app::Shell> shell_;
  std::unique_ptr<ui::TForm1> form_;
};

// Saves a picture of a widget into the artifacts folder of the build.
void SavePicture(QWidget* widget, const QString& name) {
  QString folder = qEnvironmentVariable("PRELAVKA_ARTIFACTS");
  if (folder.isEmpty()) folder = QDir::currentPath() + QStringLiteral("/artifacts");
  QDir().mkpath(folder);
  EXPECT_TRUE(widget->grab().save(folder + QLatin1Char('/') + name, "PNG"));
}

// Writes a small grey page as a BMP file.
void WritePage(const QString& path, int number) {
  QImage page(120, 160, QImage::Format_Grayscale8);
  page.fill(200 - number * 20);
  ASSERT_TRUE(page.save(path, "BMP")) << path.toStdString();
}

TEST_F(QtEndToEndTest, SendsAFolderScannedEarlierAndShowsTheVerdict) {
  Start();
  const QString folder = documents_ + QStringLiteral("/Prelavka/sken_tmp1");
  ASSERT_TRUE(QDir().mkpath(folder));
  WritePage(folder + QStringLiteral("/1001.bmp"), 1);
  WritePage(folder + QStringLiteral("/1002.bmp"), 2);

  TypeInto(ControlId::kEdit3, folder);
  TypeInto(ControlId::kEdit2, QStringLiteral("123456"));  // leaving Edit3 loads the folder
  Pump();
  EXPECT_TRUE(
      LabelText(ControlId::kLabel6).startsWith(QString::fromUtf8("K odeslání připraveny 2")))
      << LabelText(ControlId::kLabel6).toStdString();
  SavePicture(toolkit_.window(), QStringLiteral("window_folder_loaded.png"));

  QStringList notices;
  DialogAnswerer answerer({[&](QWidget* dialog) {
    notices.append(static_cast<QMessageBox*>(dialog)->text());
    SavePicture(dialog, QStringLiteral("verdict_box.png"));
    // While the verdict is shown the window stays disabled.
    EXPECT_FALSE(widget(ControlId::kButton3)->isEnabled());
    qt_tests::Accept(dialog);
  }});
  ClickOn(ControlId::kButton3);
  ASSERT_EQ(notices.size(), 1);
  EXPECT_TRUE(notices.front().contains(QStringLiteral("ZQ TRIMA")))
      << notices.front().toStdString();

  const std::vector<QJsonObject> uploads = Uploads();
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_EQ(uploads[0].value(QStringLiteral("verdict")).toString(), QStringLiteral("ok"));
  const QJsonArray pages = uploads[0].value(QStringLiteral("pages")).toArray();
  ASSERT_EQ(pages.size(), 2);
  EXPECT_TRUE(pages[0].toString().endsWith(QStringLiteral("1001.bmp")));
  // The window is ready for the next batch; the log holds the notice.
  EXPECT_TRUE(widget(ControlId::kButton3)->isEnabled());
  EXPECT_EQ(LabelText(ControlId::kLabel6),
            QString::fromUtf8("Připraveno ke zpracování další dávky dokumentů."));
  EXPECT_TRUE(RunLog().contains(QString::fromUtf8("Hlášeno uživateli:"))) << RunLog().toStdString();
}

// Waits until the condition holds, letting the event loop run; false after `limit`.
bool WaitFor(const std::function<bool()>& condition,
             std::chrono::milliseconds limit = std::chrono::seconds(30)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    Pump(std::chrono::milliseconds(10));
  }
  return true;
}

TEST_F(QtEndToEndTest, ScansBothSidesFromTheFeederOfTheDemoScannerAndSendsThem) {
  // The demo's two scanners; the list of sources is answered with the feeder.
  ASSERT_EQ(
      setenv("PRELAVKA_VIRTUAL_SCANNER_SCRIPT", PRELAVKA_SOURCE_DIR "/scripts/demo-scanner.txt", 1),
      0);
  QStringList sources;
  Start(true, {[&](QWidget* dialog) {
          auto* list = dialog->findChild<QListWidget*>(QLatin1String(platform::kListName));
          ASSERT_NE(list, nullptr);
          for (int i = 0; i < list->count(); ++i) sources.append(list->item(i)->text());
          list->setCurrentRow(0);
          qt_tests::Accept(dialog);
        }});
  unsetenv("PRELAVKA_VIRTUAL_SCANNER_SCRIPT");
  EXPECT_EQ(sources, (QStringList{QStringLiteral("Prelavka Demo Feeder"),
                                  QStringLiteral("Prelavka Demo Flatbed")}));
  ASSERT_TRUE(static_cast<QAbstractButton*>(widget(ControlId::kRadioButton1))->isChecked());
  ASSERT_TRUE(widget(ControlId::kButton2)->isEnabled());
  ASSERT_TRUE(widget(ControlId::kCheckBox2)->isEnabled());

  ClickOn(ControlId::kCheckBox2);  // both sides: only the feeder scans them
  EXPECT_FALSE(widget(ControlId::kButton1)->isEnabled());
  ClickOn(ControlId::kButton2);
  // Three sheets, both sides: six pages arrive through the source manager's callbacks.
  ASSERT_TRUE(WaitFor([&] {
    return LabelText(ControlId::kLabel6).startsWith(QString::fromUtf8("K odeslání připraveno 6"));
  })) << LabelText(ControlId::kLabel6).toStdString();
  ASSERT_TRUE(WaitFor([&] { return widget(ControlId::kButton3)->isEnabled(); }));
  EXPECT_FALSE(toolkit_.window()->isMinimized());
  EXPECT_EQ(form_->scan_folder().pages.size(), 6u);
  EXPECT_EQ(form_->scan_folder().duplex_pages.size(), 3u);
  SavePicture(toolkit_.window(), QStringLiteral("window_scanned.png"));

  TypeInto(ControlId::kEdit2, QStringLiteral("123456"));
  QStringList notices;
  DialogAnswerer answerer({[&](QWidget* dialog) {
    notices.append(static_cast<QMessageBox*>(dialog)->text());
    qt_tests::Accept(dialog);
  }});
  ClickOn(ControlId::kButton3);
  ASSERT_EQ(notices.size(), 1);
  EXPECT_TRUE(notices.front().contains(QString::fromUtf8("v pořádku přijata")))
      << notices.front().toStdString();

  const std::vector<QJsonObject> uploads = Uploads();
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_EQ(uploads[0].value(QStringLiteral("verdict")).toString(), QStringLiteral("ok"));
  EXPECT_EQ(uploads[0].value(QStringLiteral("pages")).toArray().size(), 3);  // the pairs
  EXPECT_TRUE(RunLog().contains(QStringLiteral("ProductName: Prelavka Demo Feeder")));
}

// A server on 127.0.0.1 that takes connections and never reads from them: an upload fills the
// socket buffers and then waits, and a small body is taken whole but never answered.
class SilentServer {
 public:
  SilentServer() {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        listen(listener_, 4) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
      ADD_FAILURE() << "the silent server cannot listen";
      return;
    }
    host_ = QStringLiteral("127.0.0.1:%1").arg(ntohs(address.sin_port));
    accepter_ = std::thread([this] {
      while (!stop_) {
        pollfd waiting{listener_, POLLIN, 0};
        if (poll(&waiting, 1, 50) <= 0) continue;
        const int connection = accept(listener_, nullptr, nullptr);
        if (connection < 0) continue;
        const std::lock_guard lock(mutex_);
        connections_.push_back(connection);
      }
    });
  }
  ~SilentServer() {
    stop_ = true;
    if (accepter_.joinable()) accepter_.join();
    for (const int connection : connections_) close(connection);
    if (listener_ >= 0) close(listener_);
  }
  SilentServer(const SilentServer&) = delete;
  SilentServer& operator=(const SilentServer&) = delete;

  const QString& host() const { return host_; }
  std::size_t connections() {
    const std::lock_guard lock(mutex_);
    return connections_.size();
  }
  // Reads what the client sent until it closed the connection (the end of the stream or a
  // reset); false when it is still open after `limit`.
  bool ClosedByClient(std::size_t index, std::chrono::milliseconds limit) {
    int connection = -1;
    {
      const std::lock_guard lock(mutex_);
      if (index >= connections_.size()) return false;
      connection = connections_[index];
    }
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::array<char, 65536> buffer{};
    while (std::chrono::steady_clock::now() < deadline) {
      pollfd waiting{connection, POLLIN, 0};
      if (poll(&waiting, 1, 50) <= 0) continue;
      if (recv(connection, buffer.data(), buffer.size(), 0) <= 0) return true;
    }
    return false;
  }

 private:
  int listener_ = -1;
  QString host_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<int> connections_;
  std::thread accepter_;
};

// Writes a grey page of noise (it does not shrink in the archive) as a BMP file.
void WriteNoisePage(const QString& path, int side, unsigned seed) {
  QImage page(side, side, QImage::Format_Grayscale8);
  std::mt19937 random(seed);
  for (int y = 0; y < side; ++y) {
    uchar* row = page.scanLine(y);
    for (int x = 0; x < side; ++x) row[x] = static_cast<uchar>(random());
  }
  ASSERT_TRUE(page.save(path, "BMP")) << path.toStdString();
}

// How the user stops the send, and when.
struct CancelCase {
  const char* name;
  int page_side;       // three pages of noise of this size
  const char* during;  // Label8 begins with this text when the user acts
  bool escape;         // Escape; otherwise a click on Button3 ("Zrušit")
  bool body_sent;      // the whole body had gone out: the notice says so
};

class QtCancelTest : public QtEndToEndTest, public testing::WithParamInterface<CancelCase> {};

TEST_P(QtCancelTest, StopsTheSendAndPutsTheWindowBackWithTheBatch) {
  const CancelCase& param = GetParam();
  SilentServer server;
  ASSERT_FALSE(server.host().isEmpty());
  server_host_ = server.host();
  Start();
  // A send that is not stopped ends with the client's time-out, not with the test's watchdog.
  form_->send_state().client_timeout_ms = 20000;
  const QString folder = documents_ + QStringLiteral("/Prelavka/sken_tmp1");
  ASSERT_TRUE(QDir().mkpath(folder));
  for (int i = 1; i <= 3; ++i) {
    WriteNoisePage(folder + QStringLiteral("/100%1.bmp").arg(i), param.page_side,
                   static_cast<unsigned>(i));
  }
  TypeInto(ControlId::kEdit3, folder);
  TypeInto(ControlId::kEdit2, QStringLiteral("123456"));
  Pump();
  const QString label6 = LabelText(ControlId::kLabel6);
  ASSERT_TRUE(label6.startsWith(QString::fromUtf8("K odeslání připraveny 3")))
      << label6.toStdString();
  std::array<bool, platform::kControlCount> enabled_before{};
  for (const ControlId control : platform::AllControls()) {
    enabled_before[static_cast<std::size_t>(control)] = widget(control)->isEnabled();
  }

  // The user acts inside the send's loop, once the send has come as far as the case says.
  auto* button3 = static_cast<QAbstractButton*>(widget(ControlId::kButton3));
  bool acted = false;
  QTimer user;
  user.setInterval(10);
  QObject::connect(&user, &QTimer::timeout, [&] {
    // Some of the body has gone out, and the status line tells the step.
    if (acted || toolkit_.Position(ControlId::kProgressBar1) == 0 ||
        !LabelText(ControlId::kLabel8).startsWith(QString::fromUtf8(param.during))) {
      return;
    }
    acted = true;
    user.stop();
    EXPECT_EQ(button3->text(), QString::fromUtf8("Zrušit"));
    EXPECT_TRUE(button3->isEnabled());
    EXPECT_FALSE(widget(ControlId::kEdit2)->isEnabled());
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/zq_sken.tmp")));
    SavePicture(toolkit_.window(), QStringLiteral("window_sending_%1.png").arg(param.name));
    if (param.escape) {
      QTest::keyClick(toolkit_.window(), Qt::Key_Escape);
    } else {
      QTest::mouseClick(button3, Qt::LeftButton);
    }
  });
  user.start();
  QStringList notices;
  {
    DialogAnswerer answerer({[&](QWidget* dialog) {
                              notices.append(static_cast<QMessageBox*>(dialog)->text());
                              qt_tests::Accept(dialog);
                            }},
                            std::chrono::seconds(40));
    ClickOn(ControlId::kButton3);
  }
  user.stop();
  ASSERT_TRUE(acted) << "the send ended before the user could stop it";
  ASSERT_EQ(notices.size(), 1);
  const QStringList lines = notices.front().split(QLatin1Char('\n'));
  EXPECT_EQ(lines.front(), QString::fromUtf8("Odesílání bylo zrušeno."))
      << notices.front().toStdString();
  EXPECT_EQ(notices.front().contains(QString::fromUtf8("celá odeslána")), param.body_sent)
      << notices.front().toStdString();

  // The window is back as it was, with the batch still loaded; the body file is gone and the
  // connection closed.
  EXPECT_EQ(button3->text(), QStringLiteral("Odeslat"));
  for (const ControlId control : platform::AllControls()) {
    EXPECT_EQ(widget(control)->isEnabled(), enabled_before[static_cast<std::size_t>(control)])
        << platform::ControlName(control);
  }
  EXPECT_EQ(LabelText(ControlId::kLabel6), label6);
  EXPECT_EQ(form_->scan_folder().pages.size(), 3u);
  EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/zq_sken.tmp")));
  EXPECT_EQ(server.connections(), 1u);
  EXPECT_TRUE(server.ClosedByClient(0, std::chrono::seconds(10)));
  EXPECT_TRUE(RunLog().contains(QString::fromUtf8("Odesílání bylo zrušeno.")))
      << RunLog().toStdString();
  SavePicture(toolkit_.window(), QStringLiteral("window_cancelled_%1.png").arg(param.name));
}

INSTANTIATE_TEST_SUITE_P(
    Cancel, QtCancelTest,
    testing::Values(
        // About 10 MB that a server which never reads cannot take: the upload itself waits.
        CancelCase{"button_during_upload", 1800, "Probíhá odesílání dat na server", false, false},
        // A small body that the server takes whole and never answers.
        CancelCase{"escape_awaiting_answer", 100, "Čekání na odpověď serveru", true, true}),
    [](const testing::TestParamInfo<CancelCase>& test) { return std::string(test.param.name); });

}  // namespace
