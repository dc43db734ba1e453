// Standard output as the tool writes it: a buffer over a file descriptor
// that keeps the reason of the first failed write, so that a full disk or
// a closed pipe is reported with its cause and never ignored.
#ifndef VELMORA_TOOLS_SUPPORT_FD_OUTPUT_H
#define VELMORA_TOOLS_SUPPORT_FD_OUTPUT_H

#include <cstddef>
#include <ostream>
#include <streambuf>
#include <vector>

namespace velmora_cli {

class FdOutputBuffer : public std::streambuf {
 public:
  explicit FdOutputBuffer(int fd);
  ~FdOutputBuffer() override;

  // The errno of the first write that failed, or 0.
  int error() const { return error_; }
  // Flushes and closes the descriptor; false (with error() set) when either
  // fails.
  bool close();
  // Flushes, then writes `size` bytes at `offset` of a seekable
  // descriptor, leaving the end where it was; false (with error() set)
  // when either fails.
  bool write_at(unsigned long long offset, const char* data, size_t size);

 protected:
  int_type overflow(int_type c) override;
  int sync() override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;

 private:
  bool drain();

  int fd_;
  int error_ = 0;
  std::vector<char> buffer_;
};

// Why a write to `out` failed: the error its FdOutputBuffer kept, else
// errno.
int write_error(const std::ostream& out);

}  // namespace velmora_cli

#endif  // VELMORA_TOOLS_SUPPORT_FD_OUTPUT_H
