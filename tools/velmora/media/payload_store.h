// The payloads of a stream in decoding order, each held once per run: a
// payload equal to the one before it (the frames of a scene repeat theirs)
// costs nothing but a count, so memory follows the changes of metadata
// rather than the number of frames.
#ifndef VELMORA_TOOLS_MEDIA_PAYLOAD_STORE_H
#define VELMORA_TOOLS_MEDIA_PAYLOAD_STORE_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <vector>

namespace velmora_media {

class PayloadStore {
 public:
  using Payload = std::vector<uint8_t>;

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const Payload& operator[](size_t i) const { return runs_[run_of(i)]; }
  void push_back(Payload payload) {
    if (runs_.empty() || payload != runs_.back()) {
      runs_.push_back(std::move(payload));
      run_start_.push_back(size_);
    }
    ++size_;
  }
  // The run payload i belongs to, counted from 0: equal payloads in a row
  // share one.
  size_t run_of(size_t i) const {
    return static_cast<size_t>(std::upper_bound(run_start_.begin(), run_start_.end(), i) - run_start_.begin()) - 1;
  }
  size_t run_count() const { return runs_.size(); }
  // The first payload of each run, and the payload all of a run repeat.
  const std::vector<size_t>& run_starts() const { return run_start_; }
  const Payload& run(size_t r) const { return runs_[r]; }
  // Payloads i and j are one run's (equal without comparing bytes).
  bool same_run(size_t i, size_t j) const { return run_of(i) == run_of(j); }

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
  std::vector<size_t> run_start_;  // the first payload of each run
  size_t size_ = 0;
};

}  // namespace velmora_media

#endif  // VELMORA_TOOLS_MEDIA_PAYLOAD_STORE_H
