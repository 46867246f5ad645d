#include "crash/NativeCrashHandler.h"

#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>
#include <unwind.h>

#include <atomic>
#include <cstring>
#include <mutex>

#include "crash/internal/CrashFile.h"
#include "crash/internal/ModuleTable.h"
#include "crash/internal/SignalSafeText.h"

namespace {

using namespace CrashInternal;

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr std::size_t kAltStackBytes = 64 * 1024;
constexpr std::size_t kFolderBytes = 1024;

std::mutex gInstallMutex;
struct sigaction gPrevious[std::size(kSignals)];
char gFolder[kFolderBytes];
std::filesystem::path gFolderPath;
std::vector<std::filesystem::path> gSymbolFolders;

// The thread writing the crash file, 0 while none is.
std::atomic<long> gOwner{0};
std::atomic<bool> gWritten{false};

long ThreadId() noexcept {
    return static_cast<long>(::syscall(SYS_gettid));
}

std::uintptr_t FaultingInstruction(const void* context) noexcept {
    const auto* uc = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
    return static_cast<std::uintptr_t>(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
    return static_cast<std::uintptr_t>(uc->uc_mcontext.pc);
#else
    (void)uc;
    return 0;
#endif
}

struct Unwound {
    std::uintptr_t addresses[kMaxFrames + 8];
    int count = 0;
};

_Unwind_Reason_Code AddFrame(_Unwind_Context* context, void* data) {
    auto& unwound = *static_cast<Unwound*>(data);
    if (unwound.count == static_cast<int>(std::size(unwound.addresses))) return _URC_END_OF_STACK;
    unwound.addresses[unwound.count++] = static_cast<std::uintptr_t>(_Unwind_GetIP(context));
    return _URC_NO_REASON;
}

// The faulting instruction first, then the return addresses of its callers: the handler's own frames and
// the kernel's signal trampoline are left out. The unwinder reads the images' unwind tables; on current C
// libraries it finds them without the loader's lock (_dl_find_object), so it is safe here.
void CaptureFrames(CrashFacts& facts, const void* context) noexcept {
    Unwound unwound;
    _Unwind_Backtrace(AddFrame, &unwound);
    const auto pc = FaultingInstruction(context);
    int first = -1;
    for (int i = 0; i < unwound.count && first < 0; ++i)
        if (unwound.addresses[i] == pc) first = i;
    facts.frameCount = 0;
    if (first < 0) {
        if (pc) facts.frames[facts.frameCount++] = pc;
        first = unwound.count; // the unwinder did not get through the signal frame: the faulting instruction only
    }
    for (int i = first; i < unwound.count && facts.frameCount < kMaxFrames; ++i)
        facts.frames[facts.frameCount++] = unwound.addresses[i];
}

// "<folder>/<unix seconds>-<pid>.crash", built without the heap.
void CrashFilePath(char (&path)[kFolderBytes + 64], std::int64_t time) noexcept {
    std::size_t n = 0;
    const auto append = [&](const char* text) {
        while (*text && n + 1 < sizeof(path))
            path[n++] = *text++;
    };
    const auto number = [&](std::uint64_t value) {
        char digits[24];
        int d = 0;
        do {
            digits[d++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value);
        while (d && n + 1 < sizeof(path))
            path[n++] = digits[--d];
    };
    append(gFolder);
    append("/");
    number(static_cast<std::uint64_t>(time));
    append("-");
    number(static_cast<std::uint64_t>(::getpid()));
    append(kCrashFileSuffix);
    path[n] = '\0';
}

// The default action: a fault comes back when the instruction runs again; a signal sent by kill, raise
// or abort does not, so it is sent again (it arrives once the handler returns).
void EndByDefault(int signal, const siginfo_t* info) noexcept {
    struct sigaction action{};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
    if (info->si_code <= 0) ::raise(signal);
}

void Chain(int signal, siginfo_t* info, void* context) noexcept {
    std::size_t index = 0;
    while (kSignals[index] != signal)
        ++index;
    const struct sigaction& previous = gPrevious[index];
    if (previous.sa_flags & SA_SIGINFO) {
        previous.sa_sigaction(signal, info, context);
        return;
    }
    if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
        previous.sa_handler(signal);
        return;
    }
    EndByDefault(signal, info);
}

void OnFault(int signal, siginfo_t* info, void* context) {
    const int savedErrno = errno;
    const long self = ThreadId();
    long expected = 0;
    if (gOwner.compare_exchange_strong(expected, self)) {
        CrashFacts facts;
        facts.signal = signal;
        facts.code = info->si_code;
        facts.faultAddress = reinterpret_cast<std::uintptr_t>(info->si_addr);
        facts.thread = self;
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME, &now);
        facts.time = now.tv_sec;
        CrashRoleName().Read(facts.roleName);
        CrashAccount().Read(facts.account);
        CaptureFrames(facts, context);
        char path[kFolderBytes + 64];
        CrashFilePath(path, facts.time);
        WriteCrashFile(path, facts, CurrentModules());
        gWritten.store(true);
    } else if (expected == self) {
        // A fault inside this thread's crash handling (ours or an earlier handler's): no second file and
        // no second round, the process ends the default way.
        EndByDefault(signal, info);
        errno = savedErrno;
        return;
    } else {
        // Another thread crashed first; the process ends with its report. Wait a little for it.
        for (int i = 0; i < 200 && !gWritten.load(); ++i) {
            timespec pause{0, 10'000'000};
            ::nanosleep(&pause, nullptr);
        }
    }
    Chain(signal, info, context);
    errno = savedErrno;
}

struct ThreadAltStack {
    void* memory = nullptr;
    ~ThreadAltStack() {
        if (!memory) return;
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        ::sigaltstack(&off, nullptr);
        ::munmap(memory, kAltStackBytes);
    }
};

} // namespace

void NativeCrashHandler::Install(const std::filesystem::path& folder) {
    std::lock_guard lock(gInstallMutex);
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    const std::string text = folder.string();
    std::strncpy(gFolder, text.c_str(), sizeof(gFolder) - 1);
    gFolderPath = folder;
    ProtectThisThread();
    RefreshModules();
    // The unwinder sets itself up on first use; that must not happen inside the handler.
    Unwound warm;
    _Unwind_Backtrace(AddFrame, &warm);
    for (std::size_t i = 0; i < std::size(kSignals); ++i) {
        struct sigaction current{};
        ::sigaction(kSignals[i], nullptr, &current);
        // Already ours: installing again would make our handler its own predecessor.
        if ((current.sa_flags & SA_SIGINFO) && current.sa_sigaction == OnFault) continue;
        struct sigaction action{};
        action.sa_sigaction = OnFault;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        ::sigaction(kSignals[i], &action, &gPrevious[i]);
    }
}

void NativeCrashHandler::ProtectThisThread() {
    thread_local ThreadAltStack own;
    if (own.memory) return;
    stack_t current{};
    // Keep a stack someone else gave this thread (a sanitizer's, a platform's).
    if (::sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE)) return;
    void* memory = ::mmap(nullptr, kAltStackBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) return;
    stack_t stack{};
    stack.ss_sp = memory;
    stack.ss_size = kAltStackBytes;
    if (::sigaltstack(&stack, nullptr) != 0) {
        ::munmap(memory, kAltStackBytes);
        return;
    }
    own.memory = memory;
}

void NativeCrashHandler::RefreshModules() {
    CrashInternal::RefreshModules();
}

std::filesystem::path NativeCrashHandler::Folder() {
    std::lock_guard lock(gInstallMutex);
    return gFolderPath;
}

std::vector<std::filesystem::path> NativeCrashHandler::SymbolFolders() {
    std::lock_guard lock(gInstallMutex);
    return gSymbolFolders;
}

void NativeCrashHandler::SetSymbolFolders(std::vector<std::filesystem::path> folders) {
    std::lock_guard lock(gInstallMutex);
    gSymbolFolders = std::move(folders);
}
