#include "acquisition/KyrRecordWriter.h"

#include "acquisition/KyrDataRecord.h"
#include "kernel/IoError.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <new>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Lines are gathered into writes of about this size.
constexpr size_t FlushSize = size_t{1} << 20;

// A write into a FIFO nobody reads any more, or past the size limit, raises a signal that would
// end the program; on the writer thread it is blocked, and the write's error reports it.
sigset_t WriteSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGPIPE);
    sigaddset(&signals, SIGXFSZ);
    return signals;
}

void DiscardWriteSignals() {
    const sigset_t signals = WriteSignals();
    const timespec now{};
    while (sigtimedwait(&signals, nullptr, &now) > 0) {
    }
}

// False when the regular file at Path holds bytes and the last is no line end, so that a header
// appended to it would join its last line.
bool EndsOnLine(const std::string& Path, off_t Size) {
    if (Size <= 0) return true;
    const int handle = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC);
    if (handle < 0) return true;
    char last = '\n';
    const bool read = ::pread(handle, &last, 1, Size - 1) == 1;
    ::close(handle);
    return !read || last == '\n' || last == '\r';
}

} // namespace

TKyrRecordWriter::~TKyrRecordWriter() {
    Close();
}

void TKyrRecordWriter::AfterConstruction() {
    Data = Make<TKyrDataRecord>(this, 0);
    // Called on the writer thread by the first SetRecord after Open.
    Data->SetOnChange([this](TKyrActor*) {
        Out += Data->GetFieldList();
        Out += '\n';
    });
}

void TKyrRecordWriter::BeforeDestruction() {
    Close();
}

int32_t TKyrRecordWriter::Open(const std::string& Path, std::string_view FieldOrder) {
    if (Thread) return ErrorAlreadyOpen;
    Data->Reset();
    Data->SetFieldOrder(FieldOrder);
    Error.store(0, std::memory_order_release);
    Written.store(0, std::memory_order_release);
    Refused.store(0, std::memory_order_release);
    Out.clear();
    Failed = false;
    LastFrame = -1;
    InFrame = false;
    FrameSamples = 0;
    LastFrameSamples = 0;
    FrameMembers.clear();
    QueuedSamples = 0;
    TakenFrames = 0;
    EndedFrames = 0;
    WrittenFrames = 0;
    Closing = false;

    // Non-blocking only while opening: a FIFO without a reader fails instead of hanging.
    const int handle =
        ::open(Path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666);
    if (handle < 0) {
        const int32_t code = IoErrorCode(errno);
        Error.store(code, std::memory_order_release);
        return code;
    }
    const int flags = ::fcntl(handle, F_GETFL);
    struct stat status {};
    if (flags < 0 || ::fcntl(handle, F_SETFL, flags & ~O_NONBLOCK) != 0 ||
        ::fstat(handle, &status) != 0) {
        const int32_t code = IoErrorCode(errno);
        ::close(handle);
        Error.store(code, std::memory_order_release);
        return code;
    }
    FileEnd = S_ISREG(status.st_mode) ? status.st_size : 0;
    if (S_ISREG(status.st_mode) && !EndsOnLine(Path, status.st_size)) Out.push_back('\n');
    Handle = handle;
    try {
        Thread = std::make_unique<TThread>([this] { Run(); });
    } catch (...) {
        ::close(Handle);
        Handle = -1;
        throw;
    }
    return 0;
}

bool TKyrRecordWriter::Submit(const TKyrRecord& Record) {
    if (!Thread) return false;
    const std::pair<int32_t, uint8_t> member{Record.Channel, Record.Type};
    const bool starts =
        !InFrame || Record.Trigger != LastTrigger ||
        std::find(FrameMembers.begin(), FrameMembers.end(), member) != FrameMembers.end();
    LastTrigger = Record.Trigger;
    const int64_t count = Record.GetCount();
    TKyrRecordData* slot = nullptr;
    {
        const std::lock_guard lock(Mutex);
        if (starts) {
            if (InFrame) {
                LastFrameSamples = FrameSamples;
                if (FrameTaken) ++EndedFrames;
            }
            InFrame = true;
            FrameSamples = 0;
            FrameMembers.clear();
            // Room for a frame the size of the last one (or of this record, if larger), so that
            // the frame is taken whole or not at all.
            FrameTaken =
                GetError() == 0 && QueuedSamples + std::max(LastFrameSamples, count) <= QueueBudget;
            if (FrameTaken)
                ++TakenFrames;
            else
                Refused.fetch_add(1, std::memory_order_acq_rel);
            UpdateWritten();
        }
        FrameMembers.push_back(member);
        FrameSamples += count;
        if (!FrameTaken || GetError() != 0) return false;
        if (!Spare.empty()) {
            slot = Spare.back();
            Spare.pop_back();
        }
    }
    if (!slot) slot = Make<TKyrRecordData>(this);
    // A source without data would otherwise leave the slot's last samples in place.
    slot->Data.clear();
    slot->Assign(&Record);
    slot->Device = Record.Device;
    {
        const std::lock_guard lock(Mutex);
        Pending.push_back({slot, TakenFrames - 1});
        QueuedSamples += slot->GetCount();
        WrittenFrames = std::min(WrittenFrames, TakenFrames - 1);
    }
    Wake.notify_one();
    return true;
}

int32_t TKyrRecordWriter::Close() {
    if (!Thread) return GetError();
    {
        const std::lock_guard lock(Mutex);
        Closing = true;
        if (InFrame && FrameTaken) ++EndedFrames;
        InFrame = false;
        UpdateWritten();
    }
    Wake.notify_one();
    Thread->WaitFor();
    Thread.reset();
    ReleasePool();
    return GetError();
}

void TKyrRecordWriter::Run() {
    const sigset_t signals = WriteSignals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::unique_lock lock(Mutex);
    for (;;) {
        if (Pending.empty()) {
            if (!Out.empty()) {
                lock.unlock();
                Flush();
                lock.lock();
                // Everything taken off the queue is in the file now.
                if (!Failed)
                    WrittenFrames = Pending.empty() ? LastFrame + 1 : Pending.front().Frame;
                UpdateWritten();
                continue;
            }
            if (Closing) break;
            Wake.wait(lock, [this] { return !Pending.empty() || Closing; });
            continue;
        }
        const TEntry entry = Pending.front();
        Pending.pop_front();
        lock.unlock();
        LastFrame = entry.Frame;
        Format(entry.Record);
        const bool flushed = Out.size() >= FlushSize;
        if (flushed) Flush();
        lock.lock();
        QueuedSamples -= entry.Record->GetCount();
        Spare.push_back(entry.Record);
        if (flushed && !Failed) {
            WrittenFrames = Pending.empty() ? LastFrame + 1 : Pending.front().Frame;
            UpdateWritten();
        }
    }
    lock.unlock();
    if (::close(Handle) != 0) Fail(IoErrorCode(errno));
    Handle = -1;
    DiscardWriteSignals();
}

void TKyrRecordWriter::Format(TKyrRecordData* Record) {
    if (Failed) return;
    try {
        Data->SetRecord(Record);
        // Assign leaves "device" out; the file holds the record's own.
        Data->GetCurrent()->Device = Record->Device;
        Data->WriteRecordLine(Line);
        if (!Line.empty()) {
            Out += Line;
            Out += '\n';
        }
    } catch (const std::bad_alloc&) {
        Fail(IoErrorCode(ENOMEM));
    } catch (...) {
        Fail(IoErrorCode(0));
    }
}

void TKyrRecordWriter::Flush() {
    size_t done = 0;
    while (done < Out.size()) {
        const ssize_t n = ::write(Handle, Out.data() + done, Out.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        const int error = n < 0 ? errno : EIO;
        DiscardWriteSignals();
        // The file ends on its last complete line: the reader would take a cut line for a
        // shorter record.
        const size_t end = done == 0 ? std::string::npos : Out.rfind('\n', done - 1);
        const size_t complete = end == std::string::npos ? 0 : end + 1;
        FileEnd += static_cast<int64_t>(complete);
        if (complete < done) (void)::ftruncate(Handle, FileEnd);
        Fail(IoErrorCode(error));
        return;
    }
    FileEnd += static_cast<int64_t>(Out.size());
    Out.clear();
}

void TKyrRecordWriter::Fail(int32_t Code) {
    int32_t none = 0;
    Error.compare_exchange_strong(none, Code, std::memory_order_acq_rel);
    Failed = true;
    Out.clear();
}

// Under Mutex: a frame counts as written once it is ended and all of it is in the file.
void TKyrRecordWriter::UpdateWritten() {
    Written.store(std::min(EndedFrames, WrittenFrames), std::memory_order_release);
}

void TKyrRecordWriter::ReleasePool() {
    Spare.clear();
    const std::vector<TComponent*> owned = GetComponents();
    for (TComponent* component : owned)
        if (dynamic_cast<TKyrRecordData*>(component)) TComponent::Free(component);
}
