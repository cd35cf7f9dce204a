/*
 * Probes a loopback port, then either uses the service that answers there or forks one and keeps
 * it running from a supervisor thread. The constructor makes the first start itself and hands the
 * child to supervise, which alternates between finish, where follow relays output until both pipes
 * close and the child is reaped, and start_child for the next run. m_mutex guards the child's id
 * and the settled result shared with the destructor and waiters, and m_signal wakes them. settle
 * records the outcome of the first start once; later changes go out through status.
 */
#include "linux/local_service.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <system_error>
#include <utility>

namespace neugeut::host::linux_system {

namespace {

using Clock = std::chrono::steady_clock;

// Clamped because poll takes a negative timeout as no limit: a deadline 5 ms in the past gives 0,
// an immediate check, not an endless wait.
int remaining_ms(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

std::string exit_text(int status) {
    if (WIFEXITED(status))
        return "종료 코드 " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return "신호 " + std::to_string(WTERMSIG(status));
    return "알 수 없는 종료";
}

} // namespace

// One deadline is shared by the connect and read waits, so they do not add up to several timeouts.
// Only a refused connection means Nobody; a missing socket, a timeout or an unfitting answer all
// end as OtherProgram, which makes the constructor look for another port.
local_service::PortHolder probe(int port, std::chrono::milliseconds timeout) {
    using local_service::PortHolder;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return PortHolder::OtherProgram;
    const auto deadline = Clock::now() + timeout;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    auto holder = PortHolder::OtherProgram;
    int error = 0;
    // A non-blocking connect normally stops at EINPROGRESS. The socket turns writable once the
    // attempt has ended either way, and SO_ERROR then tells success (0) from refusal.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 && errno != EINPROGRESS) {
        error = errno;
    } else {
        pollfd wait{fd, POLLOUT, 0};
        socklen_t length = sizeof error;
        if (::poll(&wait, 1, remaining_ms(deadline)) != 1 ||
            ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
            error = ETIMEDOUT;
    }
    if (error == ECONNREFUSED) {
        holder = PortHolder::Nobody;
    } else if (error == 0) {
        // The service names itself on its health address; whatever answers otherwise (or not at all) is
        // someone else's.
        constexpr std::string_view request =
            "GET /auth/v1/health HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
        std::string answer;
        if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
            static_cast<ssize_t>(request.size())) {
            for (;;) {
                pollfd readable{fd, POLLIN, 0};
                if (::poll(&readable, 1, remaining_ms(deadline)) != 1)
                    break;
                char buffer[4096];
                const auto read = ::recv(fd, buffer, sizeof buffer, 0);
                // Reading ends when the peer closes, as the request asks it to, or once more than
                // 64 KiB has gathered. The answer is then judged on what came so far.
                if (read <= 0 || answer.size() > 65536)
                    break;
                answer.append(buffer, static_cast<size_t>(read));
            }
        }
        const auto body = answer.find("\r\n\r\n");
        if (answer.starts_with("HTTP/1.1 200") && body != std::string::npos &&
            local_service::names_the_local_service(std::string_view(answer).substr(body + 4)))
            holder = PortHolder::LocalService;
    }
    ::close(fd);
    return holder;
}

// The zeroed address leaves sin_port at 0, so the kernel picks the port and getsockname reads it
// back. Closing the socket frees the number for the child to bind.
std::optional<int> free_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return std::nullopt;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    std::optional<int> port;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

// Each early return leaves m_supervisor without a thread, which is how the destructor knows that
// there is no child of its own to stop.
LocalService::LocalService(local_service::Plan plan, std::function<void(std::string)> on_failure,
                           std::chrono::milliseconds ready_within, Supervision supervision)
    : m_on_failure(std::move(on_failure)), m_supervision(std::move(supervision)), m_port(plan.port) {
    const std::string failure_prefix = std::string(local_service::START_FAILURE) + ": ";
    switch (probe(plan.port, std::chrono::seconds(2))) {
    case local_service::PortHolder::LocalService:
        // Someone else's service (the run command's, another copy's): used, watched by its owner.
        settle(true, {});
        return;
    case local_service::PortHolder::OtherProgram:
        // The screens learn the address from the host, so the service can live anywhere else.
        if (auto other = free_port()) {
            plan = plan.on_port(*other);
            m_port = *other;
            break;
        }
        settle(false, failure_prefix + "쓸 수 있는 포트가 없어요");
        return;
    case local_service::PortHolder::Nobody:
        break;
    }
    if (::access(plan.program.c_str(), X_OK) != 0) {
        settle(false, failure_prefix + "서비스 프로그램이 없어요 (" + plan.program.string() + ")");
        return;
    }
    // The first start happens here, so the child exists once the constructor returns.
    std::string failure;
    auto first = start_child(plan, failure);
    if (!first) {
        settle(false, failure_prefix + failure);
        return;
    }
    // The thread gets the plan with the port settled above, so restarts use the same number that
    // port() already reports.
    m_supervisor = std::jthread([this, plan = std::move(plan), ready_within, first = *first](
                                    std::stop_token stop) { supervise(stop, plan, ready_within, first); });
}

// Each pass runs one child to its end: the first takes the child forked by the constructor, later
// ones fork their own.
void LocalService::supervise(std::stop_token stop, local_service::Plan plan,
                             std::chrono::milliseconds ready_within, Child first) {
    const std::string failure_prefix = std::string(local_service::START_FAILURE) + ": ";
    std::optional<Child> current = first;
    for (;;) {
        const auto started = Clock::now();
        std::string failure;
        if (!current)
            current = start_child(plan, failure);
        // A restart that cannot fork leaves `ended` empty. It still goes through the restart
        // schedule like a crash, with `failure` as the reason in the final message.
        const auto ended = current ? finish(*current, ready_within, failure) : std::nullopt;
        current.reset();
        bool up_once = false;
        {
            std::lock_guard lock(m_mutex);
            up_once = m_up_once;
        }
        // Checked before anything is reported, so an end caused by the destructor is not taken for
        // a crash.
        if (m_stopping || stop.stop_requested())
            break;
        if (!up_once) {
            // A service that never came up is a failed start, said once; it is not started again.
            settle(false, failure_prefix + failure);
            break;
        }
        status({local_service::ServiceState::Away, {}});
        const auto lasted = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
        const auto pause = m_supervision.restarts.after_end(lasted);
        if (!pause) {
            const std::string how = ended ? exit_text(*ended) : failure;
            status({local_service::ServiceState::Stopped, local_service::crash_loop_message(how)});
            break;
        }
        // Waiting on the signal lets the destructor cut the pause short. It sets m_stopping under
        // this same mutex, so the wake-up cannot slip in between the check and the wait.
        std::unique_lock lock(m_mutex);
        if (m_signal.wait_for(lock, *pause, [&] { return m_stopping.load(); }))
            break;
    }
    {
        // By now the last child has been reaped, so the destructor's timed wait may end without
        // signalling again.
        std::lock_guard lock(m_mutex);
        m_finished = true;
    }
    m_signal.notify_all();
}

std::optional<LocalService::Child> LocalService::start_child(const local_service::Plan& plan,
                                                             std::string& failure) {
    // Close-on-exec keeps these descriptors out of programs started elsewhere in the application:
    // a stray copy of a write end would stop follow from seeing end of file. dup2 gives the
    // service its stdout and stderr without that flag.
    int out[2], err[2];
    if (::pipe2(out, O_CLOEXEC) != 0) {
        failure = std::system_category().message(errno);
        return std::nullopt;
    }
    if (::pipe2(err, O_CLOEXEC) != 0) {
        failure = std::system_category().message(errno);
        ::close(out[0]);
        ::close(out[1]);
        return std::nullopt;
    }
    // Built before the fork, since allocating in the child of a threaded process can hang on a
    // lock another thread held. argv points into these strings, so `arguments` must not change
    // afterwards.
    std::vector<std::string> arguments{plan.program.string()};
    arguments.insert(arguments.end(), plan.arguments.begin(), plan.arguments.end());
    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    const pid_t parent = ::getpid();
    pid_t child = 0;
    {
        // Under the lock, so a stop in between finds the child to signal.
        std::lock_guard lock(m_mutex);
        // No reason is set here: supervise sees m_stopping itself and leaves without reporting.
        if (m_stopping) {
            for (int fd : {out[0], out[1], err[0], err[1]})
                ::close(fd);
            return std::nullopt;
        }
        // Linux sends the death signal set below when the forking thread ends, not just the
        // process, so the thread that constructs this object must outlive the first child.
        child = ::fork();
        if (child == 0) {
            // Only async-signal-safe calls until exec. The service ends with the application, also when the
            // application itself is killed.
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            // Had the parent died before prctl took effect, no signal would ever come. A changed
            // parent id reveals that case.
            if (::getppid() != parent)
                ::_exit(127);
            ::dup2(out[1], STDOUT_FILENO);
            ::dup2(err[1], STDERR_FILENO);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        if (child > 0)
            m_child = child;
    }
    // Saved before the closes, which may overwrite errno. The parent must drop its write ends, or
    // its own copies would keep the pipes open after the child has ended.
    const int fork_error = errno;
    ::close(out[1]);
    ::close(err[1]);
    if (child < 0) {
        ::close(out[0]);
        ::close(err[0]);
        failure = std::system_category().message(fork_error);
        return std::nullopt;
    }
    return Child{child, out[0], err[0]};
}

std::optional<int> LocalService::finish(Child running, std::chrono::milliseconds ready_within,
                                        std::string& failure) {
    const pid_t child = running.pid;
    std::string last_error;
    follow(running.out, running.err, ready_within, last_error);
    // Waited for without collecting it first, so that the process id stays this child's while a stop may
    // still signal it.
    siginfo_t info{};
    while (::waitid(P_PID, child, &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
    }
    int status = 0;
    {
        // waitid has already seen the child end, so waitpid collects it at once and the lock is
        // held only briefly.
        std::lock_guard lock(m_mutex);
        ::waitpid(child, &status, 0);
        m_child = 0;
    }
    // Filled in on every end, but supervise shows it only for a service that never came up; the
    // crash-loop message is made from the returned status.
    failure = "서비스가 바로 끝났어요 (" + exit_text(status) + ")";
    if (!last_error.empty())
        failure += ": " + last_error;
    return status;
}

void LocalService::follow(int out, int err, std::chrono::milliseconds ready_within, std::string& last_error) {
    bool first_run = false;
    {
        std::lock_guard lock(m_mutex);
        first_run = !m_up_once;
    }
    const auto deadline = Clock::now() + ready_within;
    std::string lines[2];
    bool ready = false;
    bool waited_out = false;
    bool open[2] = {true, true};
    const int fds[2] = {out, err};
    while (open[0] || open[1]) {
        // poll ignores an entry with a negative descriptor and clears its revents, so a closed
        // pipe drops out while the other keeps its index.
        pollfd wait[2] = {{open[0] ? out : -1, POLLIN, 0}, {open[1] ? err : -1, POLLIN, 0}};
        // Only the first start has a deadline; later ones are the restart schedule's to judge.
        const int timeout = ready || waited_out || !first_run ? -1 : remaining_ms(deadline);
        const int count = ::poll(wait, 2, timeout);
        if (count < 0 && errno == EINTR)
            continue;
        if (count == 0 && !ready) {
            settle(false, std::string(local_service::START_FAILURE) + ": 서비스가 " +
                              std::to_string(
                                  std::chrono::duration_cast<std::chrono::seconds>(ready_within).count()) +
                              "초 안에 준비되지 않았어요");
            waited_out = true; // reported; keep passing its output on until it ends
            continue;
        }
        for (int i = 0; i < 2; ++i) {
            if (!open[i] || wait[i].revents == 0)
                continue;
            char buffer[4096];
            const auto read = ::read(fds[i], buffer, sizeof buffer);
            if (read <= 0) {
                open[i] = false;
                continue;
            }
            // A read may stop in the middle of a line, so the rest waits in the buffer: "listen"
            // followed by "ing on 1\n" becomes one line at the second read.
            lines[i].append(buffer, static_cast<size_t>(read));
            for (auto end = lines[i].find('\n'); end != std::string::npos; end = lines[i].find('\n')) {
                const auto line = lines[i].substr(0, end);
                lines[i].erase(0, end + 1);
                (i == 0 ? std::cout : std::cerr) << line << std::endl;
                if (i == 1 && !line.empty())
                    last_error = line;
                // After the deadline this line is passed on but changes nothing. m_up_once stays
                // false, so supervise does not restart the child when it ends.
                if (i == 0 && !ready && !waited_out && line.starts_with("listening on ")) {
                    ready = true;
                    bool again = false;
                    {
                        std::lock_guard lock(m_mutex);
                        // The old value tells the first start, which settles the waiters, from a
                        // restart, which reports Up.
                        again = std::exchange(m_up_once, true);
                    }
                    if (again)
                        status({local_service::ServiceState::Up, {}});
                    else
                        settle(true, {});
                }
            }
        }
    }
    ::close(out);
    ::close(err);
}

// The first call wins, so a failure reported at the deadline is not reported again when the child
// ends. The callback runs after the lock is released and may therefore call child(), which takes
// the same mutex.
void LocalService::settle(bool ready, std::string failure) {
    {
        std::lock_guard lock(m_mutex);
        if (m_ready)
            return;
        m_ready = ready;
    }
    m_signal.notify_all();
    if (!ready && m_on_failure && !m_stopping)
        m_on_failure(std::move(failure));
}

// m_stopping is read here without the mutex, which is why it is atomic.
void LocalService::status(local_service::ServiceStatus status) {
    if (m_supervision.on_status && !m_stopping)
        m_supervision.on_status(std::move(status));
}

int LocalService::child() const {
    std::lock_guard lock(m_mutex);
    return m_child;
}

// A failed start and a timeout with nothing settled both answer false.
bool LocalService::wait_until_settled(std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_mutex);
    m_signal.wait_for(lock, timeout, [&] { return m_ready.has_value(); });
    return m_ready.value_or(false);
}

LocalService::~LocalService() {
    if (!m_supervisor.joinable())
        return;
    // The timed wait below releases this lock, which finish needs to reap the child and supervise
    // needs to set m_finished. m_child is looked at again after the wait, because the child may
    // have been reaped by then.
    std::unique_lock lock(m_mutex);
    m_stopping = true;
    m_signal.notify_all();
    if (m_child > 0)
        ::kill(m_child, SIGTERM);
    // The service finishes its writes on SIGTERM; give it a moment, then end it.
    if (!m_signal.wait_for(lock, std::chrono::seconds(5), [&] { return m_finished; }) && m_child > 0)
        ::kill(m_child, SIGKILL);
    // supervise takes the mutex on its way out, so joining with it held would deadlock.
    lock.unlock();
    m_supervisor.join();
}

} // namespace neugeut::host::linux_system
