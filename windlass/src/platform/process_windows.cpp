/*
 * Starts children with CreateProcessW, moves bytes through their pipes, and waits for or ends
 * them. For each redirected start, a child-side handle is made per stream and named in an explicit
 * inheritance list, while the launcher's pipe ends go into the Process. The child-side handles
 * close when the start returns, which lets a reader see the end of the output once the child is
 * gone. The exit code is stored by the first successful wait, and later waits and kills rely on
 * it.
 */
#include <windows.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/command_line.hpp"
#include "platform/process.hpp"
#include "platform/windows_text.hpp"

namespace windlass::platform {
namespace {

using windows::last_error;

// TerminateProcess sets the code freely: the one a POSIX kill leaves keeps callers alike.
constexpr UINT terminated_code = 128 + 9;

// Owns one kernel handle, with null as its single empty state. CreateFileW signals failure with
// INVALID_HANDLE_VALUE, which the constructor turns into null, so callers need only one test.
class Handle {
  public:
    Handle() = default;
    explicit Handle(HANDLE handle) : handle_(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
    Handle(Handle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
    Handle& operator=(Handle&& other) noexcept {
        if (this != &other) {
            reset();
            handle_ = std::exchange(other.handle_, nullptr);
        }
        return *this;
    }
    ~Handle() { reset(); }
    void reset() {
        if (handle_ != nullptr) CloseHandle(std::exchange(handle_, nullptr));
    }
    HANDLE get() const { return handle_; }
    HANDLE release() { return std::exchange(handle_, nullptr); }

  private:
    HANDLE handle_ = nullptr;
};

// The handle a child gets for one stream; the launcher's end goes to `parent_end`.
std::expected<Handle, std::error_code> child_stream(Stdio mode, DWORD std_handle, bool for_input,
                                                    PipeEnd& parent_end) {
    const HANDLE self = GetCurrentProcess();
    switch (mode) {
        case Stdio::Inherit: {
            // A GUI launcher may have no such stream at all; the child then has none either.
            const HANDLE own = GetStdHandle(std_handle);
            // The launcher's own handle may not be inheritable. An inheritable duplicate leaves
            // that handle's flags as they are, and can be closed after the start without closing
            // the launcher's stream.
            HANDLE copy = nullptr;
            if (own == nullptr || own == INVALID_HANDLE_VALUE ||
                !DuplicateHandle(self, own, self, &copy, 0, TRUE, DUPLICATE_SAME_ACCESS)) {
                return Handle();
            }
            return Handle(copy);
        }
        case Stdio::Null: {
            // The TRUE makes the handle inheritable from the start. Each null stream opens its
            // own, so the inheritance list holds no handle twice.
            SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
            Handle null_device(CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                                           OPEN_EXISTING, 0, nullptr));
            if (null_device.get() == nullptr) return std::unexpected(last_error());
            return null_device;
        }
        case Stdio::Pipe:
            break;
    }
    HANDLE read_end = nullptr;
    HANDLE write_end = nullptr;
    // Null attributes make both ends non-inheritable, and only the child's is switched on below. A
    // child that inherited the launcher's write end of its own stdin would keep that pipe open and
    // never see the end of its input.
    if (!CreatePipe(&read_end, &write_end, nullptr, 0)) return std::unexpected(last_error());
    Handle reader(read_end);
    Handle writer(write_end);
    Handle& child_end = for_input ? reader : writer;
    if (!SetHandleInformation(child_end.get(), HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT)) {
        return std::unexpected(last_error());
    }
    // For stdin the child reads and the launcher keeps the writer; for stdout and stderr it is the
    // other way round. On the earlier error returns both ends are still owned here and get closed.
    parent_end = PipeEnd(for_input ? writer.release() : reader.release());
    // child_end is a reference, so the move has to be spelled out: Handle cannot be copied.
    return std::move(child_end);
}

// Wraps the attribute list passed to CreateProcessW. The list keeps a pointer to the caller's
// handle array instead of copying it, so the vector given to init must outlive this object and
// must not be resized meanwhile.
class AttributeList {
  public:
    // Only the given handles are inherited, not every inheritable one the launcher holds.
    std::expected<void, std::error_code> init(std::vector<HANDLE>& handles) {
        SIZE_T size = 0;
        // This first call is expected to fail; it is made only to learn how many bytes the list
        // needs.
        InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        storage_.resize(size);
        auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
        if (!InitializeProcThreadAttributeList(list, 1, 0, &size)) {
            return std::unexpected(last_error());
        }
        // Set only once the list is initialized, so the destructor never deletes raw storage, and
        // set before the update, so a failed update is still cleaned up.
        list_ = list;
        if (!UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles.data(),
                                       handles.size() * sizeof(HANDLE), nullptr, nullptr)) {
            return std::unexpected(last_error());
        }
        return {};
    }
    ~AttributeList() {
        if (list_ != nullptr) DeleteProcThreadAttributeList(list_);
    }
    LPPROC_THREAD_ATTRIBUTE_LIST get() const { return list_; }

  private:
    std::vector<char> storage_;
    LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

}  // namespace

std::expected<std::size_t, std::error_code> PipeEnd::read(void* buffer, std::size_t size) {
    DWORD done = 0;
    // ReadFile takes a 32-bit size. A larger request is cut to 1 GiB, which callers must allow for
    // anyway, since a read may return less than was asked.
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    if (!ReadFile(handle_, buffer, chunk, &done, nullptr)) {
        // The child closing its end is the end of the data.
        if (GetLastError() == ERROR_BROKEN_PIPE) return 0;
        return std::unexpected(last_error());
    }
    return done;
}

std::expected<void, std::error_code> PipeEnd::write_all(const void* data, std::size_t size) {
    auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        DWORD done = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
        // A write may take only part of the chunk, so the position moves on by what was really
        // written. On failure the caller is not told how much went through.
        if (!WriteFile(handle_, bytes, chunk, &done, nullptr)) {
            return std::unexpected(last_error());
        }
        bytes += done;
        size -= done;
    }
    return {};
}

void PipeEnd::close() {
    // The field is emptied as the handle is closed, so a second call, such as the destructor's
    // after an explicit close, does nothing.
    if (handle_ != nullptr) CloseHandle(std::exchange(handle_, nullptr));
}

std::expected<Process, std::error_code> Process::start(const ProcessOptions& options) {
    // CreateProcessW may write into the command line it is given, so this must be a modifiable
    // string of its own.
    std::wstring command_line =
        windows::widen(build_windows_command_line(options.program, options.args));
    const wchar_t* directory =
        options.working_directory.empty() ? nullptr : options.working_directory.c_str();
    Process process;
    PROCESS_INFORMATION info{};

    // With no stream to redirect there is nothing to hand over, so this path needs neither handle
    // inheritance nor an attribute list.
    const bool plain = options.stdin_mode == Stdio::Inherit &&
                       options.stdout_mode == Stdio::Inherit &&
                       options.stderr_mode == Stdio::Inherit;
    if (plain) {
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        if (!CreateProcessW(options.program.c_str(), command_line.data(), nullptr, nullptr, FALSE,
                            0, nullptr, directory, &startup, &info)) {
            return std::unexpected(last_error());
        }
    } else {
        const Stdio modes[3] = {options.stdin_mode, options.stdout_mode, options.stderr_mode};
        const DWORD std_handles[3] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
        PipeEnd* parent_ends[3] = {&process.stdin_, &process.stdout_, &process.stderr_};
        Handle child_ends[3];
        std::vector<HANDLE> inherited;
        for (int i = 0; i < 3; ++i) {
            // If a later stream or the start itself fails, the pipe ends already made are closed
            // by the destructors of process and child_ends.
            auto end = child_stream(modes[i], std_handles[i], i == 0, *parent_ends[i]);
            if (!end) return std::unexpected(end.error());
            child_ends[i] = std::move(*end);
            // A stream the launcher lacks stays null in the startup data and is left out of the
            // list, which must hold real handles.
            if (child_ends[i].get() != nullptr) inherited.push_back(child_ends[i].get());
        }
        STARTUPINFOEXW startup{};
        startup.StartupInfo.cb = sizeof startup;
        startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
        startup.StartupInfo.hStdInput = child_ends[0].get();
        startup.StartupInfo.hStdOutput = child_ends[1].get();
        startup.StartupInfo.hStdError = child_ends[2].get();
        // Declared after inherited, and so destroyed before it, which keeps the array valid for as
        // long as the list points at it.
        AttributeList attributes;
        if (!inherited.empty()) {
            if (auto ready = attributes.init(inherited); !ready) {
                return std::unexpected(ready.error());
            }
            startup.lpAttributeList = attributes.get();
        }
        // The child's ends close with child_ends once it holds its own copies.
        if (!CreateProcessW(options.program.c_str(), command_line.data(), nullptr, nullptr,
                            inherited.empty() ? FALSE : TRUE,
                            inherited.empty() ? 0 : EXTENDED_STARTUPINFO_PRESENT, nullptr,
                            directory, &startup.StartupInfo, &info)) {
            return std::unexpected(last_error());
        }
    }
    // Both handles belong to the Process from here on, and release() closes them.
    process.process_ = info.hProcess;
    process.thread_ = info.hThread;
    return process;
}

bool Process::is_started() const {
    return process_ != nullptr;
}

std::uint32_t Process::id() const {
    return process_ != nullptr ? static_cast<std::uint32_t>(::GetProcessId(process_)) : 0;
}

std::expected<std::uint32_t, std::error_code> Process::wait() {
    // The stored code answers repeated calls without asking the system again.
    if (exit_code_) return *exit_code_;
    if (process_ == nullptr) {
        return std::unexpected(std::make_error_code(std::errc::no_child_process));
    }
    if (WaitForSingleObject(process_, INFINITE) != WAIT_OBJECT_0) {
        return std::unexpected(last_error());
    }
    DWORD code = 0;
    if (!GetExitCodeProcess(process_, &code)) return std::unexpected(last_error());
    exit_code_ = code;
    return code;
}

std::expected<std::optional<std::uint32_t>, std::error_code> Process::try_wait() {
    if (exit_code_) return exit_code_;
    if (process_ == nullptr) {
        return std::unexpected(std::make_error_code(std::errc::no_child_process));
    }
    // A wait of 0 ms tests for the end without blocking. The exit code alone could not tell: a
    // child may end with 259, the same value the system gives for one still running.
    const DWORD state = WaitForSingleObject(process_, 0);
    if (state == WAIT_TIMEOUT) return std::nullopt;
    if (state != WAIT_OBJECT_0) return std::unexpected(last_error());
    // The child has ended, so this returns at once; going through wait() also stores the code.
    auto code = wait();
    if (!code) return std::unexpected(code.error());
    return *code;
}

std::expected<void, std::error_code> Process::terminate() {
    if (process_ == nullptr) {
        return std::unexpected(std::make_error_code(std::errc::no_child_process));
    }
    if (exit_code_) return {};
    if (!TerminateProcess(process_, terminated_code)) {
        // The error is saved first because the wait below may overwrite the thread's last error.
        const std::error_code error = last_error();
        // A child that ended meanwhile cannot be terminated, which is no failure.
        if (WaitForSingleObject(process_, 0) == WAIT_OBJECT_0) return {};
        return std::unexpected(error);
    }
    // The kill is only requested here and no code is stored, so callers who need the child gone
    // must still call wait().
    return {};
}

// Returns the object to its empty state, for the destructor and before a move assignment. Closing
// the process handle does not end the child, but closing the pipes does reach it: its stdin ends,
// and writes to a captured output fail.
void Process::release() {
    if (thread_ != nullptr) CloseHandle(std::exchange(thread_, nullptr));
    if (process_ != nullptr) CloseHandle(std::exchange(process_, nullptr));
    exit_code_.reset();
    stdin_.close();
    stdout_.close();
    stderr_.close();
}

}  // namespace windlass::platform
