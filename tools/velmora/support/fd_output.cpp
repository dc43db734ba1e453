/*
 * Gathers stream output in one buffer and sends it to the descriptor through drain(), which the
 * other writing methods call. The first errno sticks in error_, and from then on drain() discards
 * what is buffered and reports failure, so nothing is written after a gap. write_error() recovers
 * that errno from a plain ostream.
 */
#include "support/fd_output.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace velmora_cli {

namespace {
constexpr size_t kBufferBytes = size_t{1} << 16;
}

FdOutputBuffer::FdOutputBuffer(int fd) : fd_(fd), buffer_(kBufferBytes) {
  setp(buffer_.data(), buffer_.data() + buffer_.size());
}

FdOutputBuffer::~FdOutputBuffer() { drain(); }

bool FdOutputBuffer::drain() {
  const char* next = pbase();
  while (next < pptr() && error_ == 0) {
    // A short write only advances next, and an interrupted one is tried again.
    const ssize_t n = write(fd_, next, static_cast<size_t>(pptr() - next));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error_ = errno;
    else next += n;
  }
  // After a failure the rest is dropped: the stream is bad from then on.
  setp(buffer_.data(), buffer_.data() + buffer_.size());
  return error_ == 0;
}

FdOutputBuffer::int_type FdOutputBuffer::overflow(int_type c) {
  if (!drain()) return traits_type::eof();
  // An eof argument asks for a flush alone; not_eof() turns it into a value that does not read as
  // failure.
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  *pptr() = traits_type::to_char_type(c);
  pbump(1);
  return c;
}

int FdOutputBuffer::sync() { return drain() ? 0 : -1; }

std::streamsize FdOutputBuffer::xsputn(const char* s, std::streamsize n) {
  std::streamsize done = 0;
  while (done < n) {
    // Drains only while more bytes wait: 100000 bytes into an empty buffer copy 65536, drain, then
    // leave 34464 buffered.
    if (pptr() == epptr() && !drain()) return done;
    const std::streamsize room = epptr() - pptr();
    const std::streamsize take = room < n - done ? room : n - done;
    std::memcpy(pptr(), s + done, static_cast<size_t>(take));
    pbump(static_cast<int>(take));
    done += take;
  }
  return done;
}

bool FdOutputBuffer::write_at(unsigned long long offset, const char* data, size_t size) {
  // Buffered bytes go out first; flushed later, they could land on top of the bytes placed here.
  if (!drain()) return false;
  size_t done = 0;
  while (done < size) {
    const ssize_t n = pwrite(fd_, data + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error_ = errno;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

bool FdOutputBuffer::close() {
  const bool drained = drain();
  if (fd_ >= 0 && ::close(fd_) != 0 && error_ == 0) error_ = errno;
  fd_ = -1;
  return drained && error_ == 0;
}

int write_error(const std::ostream& out) {
  // With another kind of buffer only errno is left, so ask before a further call changes it.
  const auto* fd_buffer = dynamic_cast<const FdOutputBuffer*>(out.rdbuf());
  return fd_buffer != nullptr ? fd_buffer->error() : errno;
}

}  // namespace velmora_cli
