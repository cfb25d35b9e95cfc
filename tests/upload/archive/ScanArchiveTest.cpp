/*
 * Tests WriteScanArchive, which packs page files as a tar stream inside one gzip member (10-byte
 * header, 12-byte name field, raw deflate, 8-byte trailer). It reports progress, the status line
 * and message processing through the toolkit. The fixture writes pages into a temporary folder and
 * archives them into archive.tar.gz or a memory stream. The result is checked in-process by
 * walking the inflated tar, then with Python, GNU tar and gzip where a shell exists. Further tests
 * cover stopping, a list emptied while packing, cp1250 names, pages that fail to open, are too
 * large or change, and failing output.
 */
#include "upload/ScanArchive.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/Cp1250.h"
#include "tests/upload/archive/ArchiveTestSupport.h"
#include "upload/TarHeader.h"

namespace upload {
namespace {

// WriteScanArchive takes filesystem paths; this converts the test's strings one for one.
std::vector<std::filesystem::path> AsPaths(const std::vector<std::string>& pages) {
  return {pages.begin(), pages.end()};
}

using namespace text::literals;
using upload_test::ReadFile;
using upload_test::RunCommand;
using upload_test::WriteFile;

// The tar stream of a scan archive: the raw deflate data after the 10-byte header and the
// 12-byte name field, which must leave exactly the 8-byte trailer.
std::string TarStreamOf(const std::string& archive) {
  z_stream stream{};
  EXPECT_EQ(inflateInit2(&stream, -15), Z_OK);
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(archive.data() + 22));
  stream.avail_in = static_cast<uInt>(archive.size() - 22);
  // One inflate call with Z_FINISH into a 1 MiB buffer, so any archive here must unpack to at most
  // 1 MiB or the call does not reach Z_STREAM_END.
  std::string tar(1 << 20, '\0');
  stream.next_out = reinterpret_cast<Bytef*>(tar.data());
  stream.avail_out = static_cast<uInt>(tar.size());
  EXPECT_EQ(inflate(&stream, Z_FINISH), Z_STREAM_END);
  EXPECT_EQ(stream.avail_in, 8u);
  // total_out trims the buffer to the real length of the tar stream.
  tar.resize(stream.total_out);
  inflateEnd(&stream);
  return tar;
}

class ScanArchiveTest : public ::testing::Test {
 protected:
  // Writes a page of `size` bytes into the temporary folder and gives its path.
  std::string Page(const std::string& name, std::size_t size) {
    const std::string path = folder_.Path(name);
    // Seeding with the size gives each size its own content; for example, a 512-byte page uses
    // seed 512.
    WriteFile(path, upload_test::PageBytes(size, static_cast<std::uint32_t>(size)));
    return path;
  }

  // Writes the archive of `pages` into the file archive.tar.gz and gives the result.
  ArchiveResult WriteArchive(const std::vector<std::string>& pages) {
    platform::File file;
    EXPECT_TRUE(file.Open(ArchivePath(), platform::File::Mode::kCreate));
    // The path given here is what a kOutput fault reports as the failing file.
    FileOutputStream out(file, ArchivePath());
    const ArchiveResult result = WriteScanArchive(AsPaths(pages), out, toolkit_);
    // The file is closed even when packing failed, so a refused archive reads back as empty.
    EXPECT_TRUE(file.Close());
    return result;
  }

  std::string ArchivePath() const { return folder_.Path("archive.tar.gz"); }

  // Python's gzip and tarfile, then GNU tar, read the archive; both must find exactly the pages.
  void ExpectReadersAccept(const std::vector<std::string>& pages) {
    ExpectMembers(pages);
    if (!upload_test::kRealReaders) return;
    std::vector<std::string> arguments = {"/usr/bin/python3", upload_test::ArchiveChecker(),
                                          ArchivePath()};
    // Each extra argument pairs an expected member name with its page file as name=path.
    for (const std::string& page : pages) arguments.push_back(TarMemberName(page) + "=" + page);
    const upload_test::CommandResult python = RunCommand(arguments);
    EXPECT_EQ(python.exit_code, 0) << python.output;

    const std::string extracted = folder_.Path("extracted");
    // GNU tar extracts into a subfolder that is removed afterwards, so the next batch in the same
    // fixture starts with it empty.
    std::filesystem::create_directory(extracted);
    const upload_test::CommandResult tar =
        RunCommand({"tar", "-x", "-z", "-v", "-f", ArchivePath(), "-C", extracted});
    EXPECT_EQ(tar.exit_code, 0) << tar.output;
    for (const std::string& page : pages) {
      EXPECT_EQ(ReadFile(extracted + "/" + TarMemberName(page)), ReadFile(page)) << page;
    }
    std::filesystem::remove_all(extracted);
    const upload_test::CommandResult gzip = RunCommand({"gzip", "-t", ArchivePath()});
    EXPECT_EQ(gzip.exit_code, 0) << gzip.output;
  }

  // Walks the tar stream itself: each header as BuildTarHeader makes it, the page's bytes, zero
  // padding, and one end block.
  void ExpectMembers(const std::vector<std::string>& pages) {
    const std::string tar = TarStreamOf(ReadFile(ArchivePath()));
    std::size_t at = 0;
    for (const std::string& page : pages) {
      const std::string bytes = ReadFile(page);
      const TarBlock header =
          BuildTarHeader(TarMemberName(page), static_cast<std::uint32_t>(bytes.size()));
      ASSERT_LE(at + 512, tar.size());
      EXPECT_EQ(tar.substr(at, 512), std::string(header.begin(), header.end())) << page;
      // Data is padded to whole 512-byte blocks: 513 bytes take 1024, 512 take 512, and 0 take
      // none.
      const std::size_t padded = (bytes.size() + 511) / 512 * 512;
      EXPECT_EQ(tar.substr(at + 512, padded), bytes + std::string(padded - bytes.size(), '\0'));
      at += 512 + padded;
    }
    // After the last member, exactly one zero block must remain.
    EXPECT_EQ(tar.substr(at), std::string(512, '\0'));
  }

  upload_test::TempFolder folder_;
  upload_test::RecordingToolkit toolkit_;
};

TEST_F(ScanArchiveTest, EmptyListGivesOneZeroBlock) {
  ASSERT_TRUE(WriteArchive({}).ok());
  const std::string bytes = ReadFile(ArchivePath());
  const std::string zeros(512, '\0');
  const std::string tar = TarStreamOf(bytes);
  EXPECT_EQ(tar, zeros);
  // The member's length is 512, so after the four CRC bytes its little-endian trailer bytes are 00
  // 02 00 00.
  const std::uint32_t crc = crc32(0, reinterpret_cast<const Bytef*>(zeros.data()), 512);
  const std::string trailer = bytes.substr(bytes.size() - 8);
  EXPECT_EQ(trailer, std::string({static_cast<char>(crc), static_cast<char>(crc >> 8),
                                  static_cast<char>(crc >> 16), static_cast<char>(crc >> 24), '\0',
                                  '\2', '\0', '\0'}));
  // An empty list still sets the bar to 0 and 100, but shows no status line and processes no
  // messages.
  EXPECT_EQ(toolkit_.calls(), (std::vector<std::string>{"progress 0", "progress 100"}));
  ExpectReadersAccept({});
}

TEST_F(ScanArchiveTest, ReadersAcceptEveryPageSize) {
  // Sizes straddle the 512-byte tar block (511, 512, 513) and the 64 KiB read (65535..65537), and
  // the last page is 246360 bytes. The names include upper- and lower-case DIB and a 124-character
  // one.
  const std::vector<std::vector<std::string>> batches = {
      {Page("1001.bmp", 0)},
      {Page("1002.bmp", 1), Page("1003.bmp", 511), Page("1004.bmp", 512), Page("1005.bmp", 513)},
      {Page("1006.bmp", 65535), Page("1007.bmp", 65536), Page("1008.bmp", 65537),
       Page("1009.bmp", 65536 + 512), Page("1010.bmp", 3 * 65536 + 32768 + 16384 + 600)},
      {Page("1001-1002.DIB", 3000), Page("1003-1004.dib", 1024)},
      {Page(std::string(120, 'p') + ".bmp", 700), Page("1011.bmp", 5)},
  };
  for (const std::vector<std::string>& pages : batches) {
    SCOPED_TRACE(pages.front());
    // Each batch rewrites archive.tar.gz, so the readers see only that batch.
    ASSERT_TRUE(WriteArchive(pages).ok());
    ExpectReadersAccept(pages);
  }
}

TEST_F(ScanArchiveTest, EmptyPageHasHeaderWithoutDataBlock) {
  ASSERT_TRUE(WriteArchive({Page("1001.bmp", 0)}).ok());
  const std::string tar = TarStreamOf(ReadFile(ArchivePath()));
  ASSERT_EQ(tar.size(), 1024u);  // the header and the end block
  const TarBlock header = BuildTarHeader("1001.bmp", 0);
  EXPECT_EQ(tar.substr(0, 512), std::string(header.begin(), header.end()));
  // Offset 124 holds the size field: eleven octal zeros for an empty page.
  EXPECT_EQ(tar.substr(124, 11), "00000000000");
}

TEST_F(ScanArchiveTest, ProgressAfterEveryFullReadAndStatusLinePerPage) {
  const std::vector<std::string> pages = {Page("1001.bmp", 70000), Page("1001-1002.DIB", 1000),
                                          Page("1003.bmp", 3 * 65536 + 10)};
  ASSERT_TRUE(WriteArchive(pages).ok());
  // 70000 bytes: one step after 65536 bytes, trunc((65536/70000 + 0) * 100 / 3) = 31; the small
  // page none; the last page one step after each full 64 KiB. The window handles its messages
  // after each step and after each page (so a cancel is heard between small pages too).
  EXPECT_EQ(
      toolkit_.calls(),
      (std::vector<std::string>{"progress 0", "label Komprese 1001.bmp", "progress 31", "process",
                                "process", "label Komprese 1001-1002.DIB", "process",
                                "label Komprese 1003.bmp", "progress 77", "process", "progress 88",
                                "process", "progress 99", "process", "process", "progress 100"}));
  EXPECT_EQ(toolkit_.Text(platform::ControlId::kLabel8), "Komprese 1003.bmp");
  EXPECT_EQ(toolkit_.Position(platform::ControlId::kProgressBar1), platform::kProgressMaximum);
}

// A stop asked for while the window handles its messages ends the packing there: within a large
// page after its next 64 KiB, and between small pages.
TEST_F(ScanArchiveTest, AStopEndsThePackingAtTheNextBlockOrPage) {
  const std::vector<std::string> pages = {Page("1001.bmp", 5 * 65536), Page("1002.bmp", 100),
                                          Page("1003.bmp", 100)};
  // With 1, the stop lands inside the 327680-byte page after its first 64 KiB. With 6, it comes
  // only after all five 64 KiB steps of that page, so it lands between pages.
  for (const int stop_at : {1, 6}) {
    SCOPED_TRACE(stop_at);
    int processed = 0;
    toolkit_.SetOnProcessMessages([&] { ++processed; });
    StringOutputStream out;
    const ArchiveResult result =
        WriteScanArchive(AsPaths(pages), out, toolkit_, [&] { return processed >= stop_at; });
    EXPECT_EQ(result.fault, ArchiveResult::Fault::kCancelled);
    EXPECT_EQ(result.Message(), "Odesílání bylo zrušeno."_cp);
    EXPECT_EQ(processed, stop_at) << "nothing packed after the stop";
  }
  toolkit_.SetOnProcessMessages({});
}

TEST_F(ScanArchiveTest, PackedListIsASnapshot) {
  // A folder-box commit processed while packing empties the window's page list.
  std::vector<std::string> page_list = {Page("1001.bmp", 200000), Page("1002.bmp", 100)};
  const std::vector<std::string> expected = page_list;
  // The hook empties the caller's list and frees its storage at every message pass during packing,
  // yet the archive must still hold both pages.
  toolkit_.SetOnProcessMessages([&page_list] {
    page_list.clear();
    page_list.shrink_to_fit();
  });
  ASSERT_TRUE(WriteArchive(page_list).ok());
  EXPECT_TRUE(page_list.empty());
  ExpectReadersAccept(expected);
}

TEST_F(ScanArchiveTest, CzechFolderAndPageNames) {
  // The member name and Label8 carry the page name's cp1250 bytes.
  const std::filesystem::path folder = platform::NativePath(folder_.Path("Skenování"_cp));
  ASSERT_TRUE(platform::CreateFolder(folder));
  const std::filesystem::path page =
      platform::FileInFolder(folder, platform::NativePath("1001 příloha.bmp"_cp));
  const std::string bytes = upload_test::PageBytes(1500, 9);
  platform::File file;
  ASSERT_TRUE(file.Open(page, platform::File::Mode::kCreate));
  ASSERT_TRUE(file.Write(bytes));
  ASSERT_TRUE(file.Close());

  StringOutputStream out;
  ASSERT_TRUE(WriteScanArchive({page}, out, toolkit_).ok());
  const std::string tar = TarStreamOf(out.bytes());
  // Only the page's own name, not the folder, is the member name: 16 cp1250 bytes, one per
  // character, then a NUL.
  EXPECT_EQ(tar.substr(0, 17), std::string("1001 příloha.bmp"_cp) + '\0');
  EXPECT_EQ(tar.substr(512, bytes.size()), bytes);
  EXPECT_EQ(toolkit_.Text(platform::ControlId::kLabel8),
            std::string("Komprese 1001 příloha.bmp"_cp));
}

TEST_F(ScanArchiveTest, PageThatCannotBeOpenedStopsBeforeAnythingIsWritten) {
  // The second path is never created, so opening it fails with ENOENT.
  const std::vector<std::string> pages = {Page("1001.bmp", 1000), folder_.Path("1002.bmp")};
  const ArchiveResult result = WriteArchive(pages);
  EXPECT_EQ(result.fault, ArchiveResult::Fault::kPageOpen);
  EXPECT_EQ(result.file, pages[1]);
  EXPECT_EQ(result.Message(), "Soubor \"" + pages[1] + std::string("\" nelze otevřít: "_cp) +
                                  platform::ErrorText(ENOENT) + ".");
  // The archive file stays empty: the missing page stops the packing before any byte is written,
  // even though the first page is fine.
  EXPECT_EQ(ReadFile(ArchivePath()), "");
  EXPECT_TRUE(platform::FileExists(pages[0]));
}

TEST_F(ScanArchiveTest, PageOf2GiBIsRefusedBeforeAnythingIsWritten) {
#ifdef _WIN32
  GTEST_SKIP() << "needs a sparse 2 GiB file";
#endif
  const std::string big = folder_.Path("1002.bmp");
  WriteFile(big, "");
  std::filesystem::resize_file(big, kPageSizeLimit);  // sparse: takes no disk space
  const std::string below = folder_.Path("1003.bmp");
  WriteFile(below, "");
  // A size of exactly kPageSizeLimit is refused while one byte less is not, since the fault names
  // only big.
  std::filesystem::resize_file(below, kPageSizeLimit - 1);

  // The small page and the one just under the limit come first, yet nothing reaches the archive.
  const ArchiveResult result = WriteArchive({Page("1001.bmp", 10), below, big});
  EXPECT_EQ(result.fault, ArchiveResult::Fault::kPageTooLarge);
  EXPECT_EQ(result.file, big);
  EXPECT_NE(result.Message().find(big), std::string::npos);
  EXPECT_EQ(ReadFile(ArchivePath()), "");
  EXPECT_TRUE(platform::FileExists(big));
}

TEST_F(ScanArchiveTest, PageThatShrinksWhilePackedIsReported) {
#ifdef _WIN32
  GTEST_SKIP() << "a file open for reading cannot be cut on Windows";
#endif
  const std::string page = Page("1001.bmp", 200000);
  // At the first message pass, after the first 64 KiB read, the page is cut from 200000 to 70000
  // bytes. Reading fewer bytes than the size found before packing gives kPageChanged.
  toolkit_.SetOnProcessMessages([&page] { std::filesystem::resize_file(page, 70000); });
  const ArchiveResult result = WriteArchive({page});
  EXPECT_EQ(result.fault, ArchiveResult::Fault::kPageChanged);
  EXPECT_EQ(result.file, page);
  EXPECT_EQ(result.Message(), "Soubor \"" + page + std::string("\" se během komprese změnil."_cp));
}

TEST_F(ScanArchiveTest, PageRemovedAfterTheCheckIsReported) {
  const std::vector<std::string> pages = {Page("1001.bmp", 70000), Page("1002.bmp", 10)};
  // The second page is removed during the first page's message passes, so opening it fails later.
  // The fault is then kPageOpen for that page, even though it existed at the start.
  toolkit_.SetOnProcessMessages([&pages] { std::filesystem::remove(pages[1]); });
  const ArchiveResult result = WriteArchive(pages);
  EXPECT_EQ(result.fault, ArchiveResult::Fault::kPageOpen);
  EXPECT_EQ(result.file, pages[1]);
}

TEST_F(ScanArchiveTest, FailedOutputWriteIsReportedWherever) {
  const std::vector<std::string> pages = {Page("1001.bmp", 150000), Page("1002.bmp", 900)};
  StringOutputStream complete;
  ASSERT_TRUE(WriteScanArchive(AsPaths(pages), complete, toolkit_).ok());
  const std::size_t total = complete.bytes().size();
  for (const std::size_t limit :
       {std::size_t{0}, std::size_t{5}, std::size_t{10}, std::size_t{15}, std::size_t{22},
        std::size_t{16384 + 22}, total / 2, total - 8, total - 1}) {
    SCOPED_TRACE(limit);
    StringOutputStream out(limit);
    const ArchiveResult result = WriteScanArchive(AsPaths(pages), out, toolkit_);
    EXPECT_EQ(result.fault, ArchiveResult::Fault::kOutput);
    // StringOutputStream names itself <memory> with this reason, and the fault carries both
    // through.
    EXPECT_EQ(result.file, "<memory>");
    EXPECT_EQ(result.reason, "write limit reached");
  }
  StringOutputStream exact(total);
  EXPECT_TRUE(WriteScanArchive(AsPaths(pages), exact, toolkit_).ok());
  // None of the failed runs removed the page files.
  for (const std::string& page : pages) EXPECT_TRUE(platform::FileExists(page));
}

TEST_F(ScanArchiveTest, FullDiskIsReportedWithTheFileAndReason) {
#ifdef _WIN32
  GTEST_SKIP() << "no /dev/full";
#endif
  // /dev/full accepts the open but fails every write with ENOSPC, which the reason must name.
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  platform::File file;
  ASSERT_TRUE(file.Open("/dev/full", platform::File::Mode::kCreate));
  FileOutputStream out(file, "/dev/full");
  const ArchiveResult result = WriteScanArchive({Page("1001.bmp", 300000)}, out, toolkit_);
  EXPECT_EQ(result.fault, ArchiveResult::Fault::kOutput);
  EXPECT_EQ(result.file, "/dev/full");
  EXPECT_EQ(result.reason, platform::ErrorText(ENOSPC));
}

}  // namespace
}  // namespace upload
