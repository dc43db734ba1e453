// The payloads of a stream in decoding order, each held once per run: a
// payload equal to the one before it (the frames of a scene repeat theirs)
// costs an index, not a copy, so memory follows the changes of metadata
// rather than the number of frames.
#ifndef VELMORA_TOOLS_MEDIA_PAYLOAD_STORE_H
#define VELMORA_TOOLS_MEDIA_PAYLOAD_STORE_H

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <vector>

namespace velmora_media {

class PayloadStore {
 public:
  using Payload = std::vector<uint8_t>;

  size_t size() const { return run_of_.size(); }
  bool empty() const { return run_of_.empty(); }
  const Payload& operator[](size_t i) const { return runs_[run_of_[i]]; }
  void push_back(Payload payload) {
    if (runs_.empty() || payload != runs_.back()) runs_.push_back(std::move(payload));
    run_of_.push_back(static_cast<uint32_t>(runs_.size() - 1));
  }
  // Payloads i and j are one run's (equal without comparing bytes).
  bool same_run(size_t i, size_t j) const { return run_of_[i] == run_of_[j]; }

  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = Payload;
    using difference_type = std::ptrdiff_t;
    using pointer = const Payload*;
    using reference = const Payload&;
    const_iterator(const PayloadStore* store, size_t i) : store_(store), i_(i) {}
    reference operator*() const { return (*store_)[i_]; }
    const_iterator& operator++() {
      ++i_;
      return *this;
    }
    bool operator==(const const_iterator& o) const { return i_ == o.i_; }
    bool operator!=(const const_iterator& o) const { return i_ != o.i_; }

   private:
    const PayloadStore* store_;
    size_t i_;
  };
  const_iterator begin() const { return const_iterator(this, 0); }
  const_iterator end() const { return const_iterator(this, size()); }

  bool operator==(const PayloadStore& o) const {
    if (size() != o.size()) return false;
    for (size_t i = 0; i < size(); ++i)
      if ((*this)[i] != o[i]) return false;
    return true;
  }

 private:
  std::vector<Payload> runs_;
  std::vector<uint32_t> run_of_;
};

}  // namespace velmora_media

#endif  // VELMORA_TOOLS_MEDIA_PAYLOAD_STORE_H
