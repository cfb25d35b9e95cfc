// An output stream for the benchmarks: counts the bytes and drops them, so a benchmark measures
// packing and compression, not a disk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "upload/OutputStream.h"

namespace bench {

class CountingStream final : public upload::OutputStream {
 public:
  std::uint64_t count() const { return count_; }
  std::string Name() const override { return "<counter>"; }
  std::string ErrorText() const override { return {}; }

 private:
  bool DoWrite(const void*, std::size_t size) override {
    count_ += size;
    return true;
  }
  std::uint64_t count_ = 0;
};

}  // namespace bench
