#pragma once
// A fixed-size single-producer single-consumer queue: no lock, no allocation after construction, so
// the audio callback can drain it.
#include <array>
#include <atomic>
#include <cstddef>
#include <optional>

namespace platform {

template <typename T, std::size_t Capacity>
class SpscQueue {
  static_assert((Capacity & (Capacity - 1)) == 0, "capacity must be a power of two");

 public:
  // Producer only. False when the queue is full.
  bool push(const T& value) {
    const std::size_t head = m_head.load(std::memory_order_relaxed);
    const std::size_t tail = m_tail.load(std::memory_order_acquire);
    if (head - tail == Capacity) return false;
    m_slots[head & (Capacity - 1)] = value;
    m_head.store(head + 1, std::memory_order_release);
    return true;
  }
  // Consumer only.
  std::optional<T> pop() {
    const std::size_t tail = m_tail.load(std::memory_order_relaxed);
    const std::size_t head = m_head.load(std::memory_order_acquire);
    if (head == tail) return std::nullopt;
    T value = m_slots[tail & (Capacity - 1)];
    m_tail.store(tail + 1, std::memory_order_release);
    return value;
  }
  // Consumer only: nothing waits.
  bool empty() const {
    return m_head.load(std::memory_order_acquire) == m_tail.load(std::memory_order_relaxed);
  }

 private:
  std::array<T, Capacity> m_slots{};
  alignas(64) std::atomic<std::size_t> m_head{0};  // written only by the producer
  alignas(64) std::atomic<std::size_t> m_tail{0};  // written only by the consumer
};

}  // namespace platform
