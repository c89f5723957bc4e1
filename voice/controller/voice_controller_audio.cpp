/*
 * Capture threads call push, which copies each buffer in pieces into the ring under the Shared
 * mutex and posts at most one drain at a time. The drain runs on the main thread, takes one slot
 * at a time into current_ and hands it to the consumer with the lock released. Shared is allocated
 * apart from the handoff so that a drain still queued at destruction has something to read.
 * Whichever side runs last, the destructor or that drain, deletes it.
 */
#include "voice/controller/voice_controller_audio.h"

#include <algorithm>
#include <mutex>

namespace padlark::voice {

// What a posted drain points at. It outlives the handoff while a drain is still queued, so a
// drain that runs late only frees it.
struct AudioHandoff::Shared {
    std::mutex mutex;
    AudioHandoff* owner = nullptr;
    bool posted = false;  // a drain is queued and has not emptied the ring yet
};

AudioHandoff::AudioHandoff(platform::MainQueue& queue, HandoffConsumer& consumer)
    : queue_(queue), consumer_(consumer), shared_(new Shared) {
    shared_->owner = this;
}

AudioHandoff::~AudioHandoff() {
    bool freeNow = false;
    {
        std::lock_guard<std::mutex> lock(shared_->mutex);
        shared_->owner = nullptr;
        // With a drain queued, that drain finds owner null and deletes Shared; deleting it here
        // would leave the drain with a dangling pointer.
        freeNow = !shared_->posted;
    }
    if (freeNow) delete shared_;
}

void AudioHandoff::push(const float* samples, int frames, int sampleRate, float level) {
    bool post = false;
    {
        std::lock_guard<std::mutex> lock(shared_->mutex);
        for (int at = 0; at < frames; at += kSlotFrames) {
            // Once the ring is full, every remaining piece of this buffer is dropped and each one
            // counts. For example, 3000 frames with one free slot store 1024 frames and add 2 to
            // dropped_.
            if (count_ == kSlots) {
                dropped_.fetch_add(1);
                continue;
            }
            Slot& slot = slots_[(head_ + count_) % kSlots];
            slot.frames = std::min(kSlotFrames, frames - at);
            std::copy(samples + at, samples + at + slot.frames, slot.samples.begin());
            slot.sampleRate = sampleRate;
            slot.level = level;
            ++count_;
        }
        // posted stays true until a drain empties the ring, so pushes made while a drain is queued
        // or running never post a second one.
        if (count_ > 0 && !shared_->posted) {
            shared_->posted = true;
            post = true;
        }
    }
    // The drain is given shared_ rather than this, so a drain that runs after destruction can see
    // that the owner is gone.
    if (post) queue_.post(platform::Task{&AudioHandoff::onDrain, shared_, 0});
}

void AudioHandoff::clear() {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    count_ = 0;
}

void AudioHandoff::onDrain(void* ctx, std::uint64_t) {
    auto* shared = static_cast<Shared*>(ctx);
    AudioHandoff* owner = nullptr;
    {
        std::lock_guard<std::mutex> lock(shared->mutex);
        owner = shared->owner;
        if (!owner) shared->posted = false;
    }
    if (!owner) {
        delete shared;
        return;
    }
    owner->drain();
}

void AudioHandoff::drain() {
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(shared_->mutex);
            if (count_ == 0) {
                shared_->posted = false;
                return;
            }
            const Slot& slot = slots_[head_];
            current_.frames = slot.frames;
            current_.sampleRate = slot.sampleRate;
            current_.level = slot.level;
            std::copy(slot.samples.begin(), slot.samples.begin() + slot.frames, current_.samples.begin());
            head_ = (head_ + 1) % kSlots;
            --count_;
        }
        // The consumer runs outside the lock, so capture threads can keep pushing. current_ lets
        // the slot be refilled during the call.
        consumer_.onHandoffAudio(PcmView{current_.samples.data(), current_.frames, current_.sampleRate},
                                 current_.level);
    }
}

}  // namespace padlark::voice
