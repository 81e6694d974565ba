/*
 * Keeps a 64-bit counter in a small named object file in the run directory, mapped writable only
 * when MapObject grants write access (root's processes) and read-only otherwise. Open maps the
 * object; Refresh maps it again when the file under the name was replaced or damaged; Load and
 * Bump read and advance the counter.
 */
#include "platform/shared_word.h"

#include <atomic>

#include "platform/named_object_file.h"

namespace zen {

struct SharedWord::Shared {
    detail::ObjectHeader header;
    std::atomic<uint64_t> word;
};

static_assert(std::atomic<uint64_t>::is_always_lock_free,
              "the word is shared between processes, so it must not need a lock");

SharedWord::~SharedWord() {
    Close();
}

namespace {
// The size covers the header plus the 8-byte word, which the static_assert in Open ties to the
// layout of Shared.
constexpr detail::ObjectHeader kHeader{0x5A575701, sizeof(detail::ObjectHeader) + 8};  // "ZWW" v1
}  // namespace

bool SharedWord::Open(std::string_view name) {
    static_assert(sizeof(Shared) == kHeader.size);
    Close();
    const detail::ObjectMapping mapping =
        detail::MapObject(name, kHeader, ObjectAccess::RootSignals);
    shared_ = static_cast<Shared*>(mapping.address);
    writable_ = mapping.writable;
    name_ = name;
    device_ = mapping.device;
    inode_ = mapping.inode;
    return shared_ != nullptr;
}

bool SharedWord::Refresh(bool* replaced) {
    if (shared_ == nullptr) {
        return false;
    }
    // RefreshObject keeps the same address on success, since the new file is moved over the old
    // pages.
    detail::ObjectMapping mapping{shared_, writable_, static_cast<dev_t>(device_),
                                  static_cast<ino_t>(inode_)};
    if (!detail::RefreshObject(mapping, name_, kHeader, ObjectAccess::RootSignals)) {
        return false;
    }
    // Computed before device_ and inode_ are overwritten, because it compares against them.
    if (replaced != nullptr) {
        *replaced = mapping.device != device_ || mapping.inode != inode_;
    }
    device_ = mapping.device;
    inode_ = mapping.inode;
    return true;
}

void SharedWord::Close() {
    detail::UnmapObject(shared_, sizeof(Shared));
    shared_ = nullptr;
}

uint64_t SharedWord::Load() const {
    return shared_->word.load(std::memory_order_acquire);
}

// A read-only mapping returns the current value unchanged; otherwise the value after the
// increment, so 41 becomes 42 and 42 is returned.
uint64_t SharedWord::Bump() {
    if (!writable_) {
        return Load();
    }
    return shared_->word.fetch_add(1, std::memory_order_acq_rel) + 1;
}

}  // namespace zen
