#pragma once
// The recorder's record writer: records handed over by the GUI thread are formatted and written to
// a data file on a thread of their own, so that a full frame (about a frame-clock tick of work)
// never holds the frame clock. Submitting never waits: a frame the queue has no room for is
// refused whole and counted, never dropped silently.

#include "acquisition/KyrRecord.h"
#include "kernel/Component.h"
#include "kernel/Thread.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class TKyrDataRecord;

class TKyrRecordWriter : public TComponent {
public:
    // The queued samples allowed: about a second of full frames (4 analog and 8 logic channels of
    // 12,288 samples) at 100 frames/s.
    static constexpr int64_t QueueBudget = int64_t{100} * 12 * 12288;

    explicit TKyrRecordWriter(TComponent* Owner) : TComponent(Owner) {}
    ~TKyrRecordWriter() override;

    // Appends to the file at Path or creates it, never truncating, and starts the thread; the
    // header of FieldOrder goes before the first record. 0, or the file error (1000 + n); 1107
    // when already open. Field names outside the vocabulary raise EPropertyError.
    int32_t Open(const std::string& Path, std::string_view FieldOrder);
    // Queues a copy of Record and returns at once; false when the record's frame is refused (no
    // room for it, a write error, or not open). A record starts a frame when its trigger differs
    // from the last one's or its channel and type are already in the frame. Open, Submit and
    // Close belong to one thread.
    bool Submit(const TKyrRecord& Record);
    // Writes what is queued, flushes, closes the file and joins the thread; the first error, or 0.
    // Once closed, does nothing more.
    int32_t Close();

    bool IsOpen() const { return Thread != nullptr; }
    // The first error of the file since Open, or 0; safe to poll from the submitting thread.
    int32_t GetError() const { return Error.load(std::memory_order_acquire); }
    // Frames whose every record reached the file, and frames refused.
    int64_t GetWritten() const { return Written.load(std::memory_order_acquire); }
    int64_t GetRefused() const { return Refused.load(std::memory_order_acquire); }

protected:
    void AfterConstruction() override;
    void BeforeDestruction() override;

private:
    struct TEntry {
        TKyrRecordData* Record = nullptr;
        int64_t Frame = 0;
    };

    void Run();
    void Format(TKyrRecordData* Record);
    void Flush();
    void Fail(int32_t Code);
    void UpdateWritten();
    void ReleasePool();

    // Used by the thread only while it runs.
    TKyrDataRecord* Data = nullptr;
    int Handle = -1;
    std::string Out;
    std::string Line;
    int64_t FileEnd = 0; // the end of the last complete line in the file
    bool Failed = false;
    int64_t LastFrame = -1; // the frame of the record taken off the queue last

    // The submitting side's view of the frame in progress.
    bool InFrame = false;
    bool FrameTaken = false;
    int32_t LastTrigger = 0;
    int64_t FrameSamples = 0;
    int64_t LastFrameSamples = 0;
    std::vector<std::pair<int32_t, uint8_t>> FrameMembers;

    // Shared, under Mutex.
    std::mutex Mutex;
    std::condition_variable Wake;
    std::deque<TEntry> Pending;
    std::vector<TKyrRecordData*> Spare;
    int64_t QueuedSamples = 0;
    int64_t TakenFrames = 0;   // frames taken since Open
    int64_t EndedFrames = 0;   // taken frames that will get no more records
    int64_t WrittenFrames = 0; // leading frames whose queued records are all in the file
    bool Closing = false;

    std::atomic<int32_t> Error{0};
    std::atomic<int64_t> Written{0};
    std::atomic<int64_t> Refused{0};
    std::unique_ptr<TThread> Thread;
};
